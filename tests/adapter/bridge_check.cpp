// The bridge test: every scenario runs twice, through `vantor scenario` (our
// headless host) and through vantor_bridge (the real framework's client
// library driving the real module), and the commands the module queued in the
// real framework must be, line by line, the accepted orders our host printed;
// the printed texts likewise.
//
// Only what both can run is compared: the scenario's order policy and the
// bot's starting memory are our host's own (the real module's members cannot
// be preset), and nothing simulates the game past the first step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct Output {
  std::vector<std::string> lines;
  int status = -1;
};

Output runProgram(const std::string& command) {
  Output out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  std::string text;
  while (std::fgets(buffer.data(), int(buffer.size()), pipe) != nullptr) text += buffer.data();
  out.status = pclose(pipe);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.lines.push_back(text.substr(start, end - start));
  return out;
}

// What both hosts can run: no order policy, no preset memory, no steps.
json comparable(json scenario) {
  scenario.erase("orders");
  scenario.erase("module");
  json run = json::array();
  for (const json& e : scenario["run"]) {
    if (e["event"] == "step") break;
    run.push_back(e);
  }
  scenario["run"] = run;
  return scenario;
}

struct Figures {
  int scenarios = 0, orders = 0, prints = 0, refused = 0, differences = 0;
  std::set<int> orderedUnits;    // unit ids of the last scenario that got an accepted order
  std::vector<json> lastOrders;  // the commands of the last scenario, through the real framework
};

bool isPrint(const std::string& line) { return line.find("\"print\": ") != std::string::npos; }

// Runs one scenario through both hosts and compares what they report.
void compare(const json& scenario, const std::string& name, Figures& figures) {
  SCOPED_TRACE(name);
  const fs::path file = fs::temp_directory_path() / ("vantor_bridge_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << comparable(scenario).dump();
  // VANTOR_BRIDGE_KEEP=DIR keeps every state compared there, to run by hand.
  if (const char* keep = std::getenv("VANTOR_BRIDGE_KEEP")) {
    std::string base = name;
    for (char& c : base)
      if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    fs::copy_file(file, fs::path(keep) / (base + ".json"), fs::copy_options::overwrite_existing);
  }
  const Output ours = runProgram(std::string(VANTOR_CLI) + " scenario " + file.string());
  const Output real = runProgram(std::string(VANTOR_BRIDGE) + " " + VANTOR_REAL_MODULE + " " + file.string());
  fs::remove(file);
  ASSERT_EQ(ours.status, 0) << (ours.lines.empty() ? "" : ours.lines.front());
  ASSERT_EQ(real.status, 0) << (real.lines.empty() ? "" : real.lines.front());

  std::vector<std::string> expectedOrders, expectedPrints, gotOrders, gotPrints;
  for (const std::string& line : ours.lines) {
    if (line.rfind("{\"module\": ", 0) == 0) continue;
    if (isPrint(line))
      expectedPrints.push_back(line);
    else if (line.find("\"accepted\": true") != std::string::npos)
      expectedOrders.push_back(line);
    else
      ++figures.refused;
  }
  for (const std::string& line : real.lines) (isPrint(line) ? gotPrints : gotOrders).push_back(line);

  const auto lineByLine = [&](const std::vector<std::string>& expected, const std::vector<std::string>& got) {
    const std::size_t n = std::max(expected.size(), got.size());
    for (std::size_t i = 0; i < n; ++i) {
      const std::string e = i < expected.size() ? expected[i] : "(none)";
      const std::string g = i < got.size() ? got[i] : "(none)";
      if (e == g) continue;
      ++figures.differences;
      ADD_FAILURE() << "line " << i + 1 << "\n  vantor scenario: " << e << "\n  real framework:  " << g;
    }
  };
  lineByLine(expectedOrders, gotOrders);
  lineByLine(expectedPrints, gotPrints);
  ++figures.scenarios;
  figures.orders += int(expectedOrders.size());
  figures.prints += int(expectedPrints.size());
  figures.orderedUnits.clear();
  figures.lastOrders.clear();
  for (const std::string& line : gotOrders) {
    figures.lastOrders.push_back(json::parse(line));
    figures.orderedUnits.insert(figures.lastOrders.back().value("unit", 0));
  }
}

void report(const char* what, const Figures& f) {
  std::printf(
      "bridge %s: %d scenarios, %d orders and %d printed lines compared, %d refused orders (not in the "
      "command form), %d differences\n",
      what, f.scenarios, f.orders, f.prints, f.refused, f.differences);
}

TEST(Bridge, ExampleScenariosGiveTheSameOrdersThroughTheRealFramework) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(VANTOR_SOURCE_DIR) / "examples"))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  Figures figures;
  for (const fs::path& file : files) {
    std::ifstream in(file);
    compare(json::parse(in), file.filename().string(), figures);
  }
  report("examples", figures);
  EXPECT_GT(figures.orders, 0);
}

// --- Generated states

// A unit at a building's top-left tile or at a pixel centre.
json unitAt(int id, const std::string& type, int owner, int x, int y) {
  return {{"id", id}, {"type", type}, {"owner", owner}, {"x", x}, {"y", y}};
}

struct Building {
  const char* type;
  int tileX, tileY, width, height;
};

class StateBuilder {
 public:
  StateBuilder(unsigned seed) : random_(seed) {}

  int add(const std::string& type, int owner, int x, int y, json extra = json::object()) {
    json u = unitAt(nextId_, type, owner, x, y);
    for (auto& [key, value] : extra.items()) u[key] = value;
    units_.push_back(u);
    return nextId_++;
  }
  int addBuilding(const Building& b, int owner, json extra = json::object()) {
    return add(b.type, owner, b.tileX * 32 + b.width * 16, b.tileY * 32 + b.height * 16, extra);
  }
  int jitter(int around, int spread) {
    return around + std::uniform_int_distribution<int>(-spread, spread)(random_);
  }
  bool chance() { return std::uniform_int_distribution<int>(0, 1)(random_) == 1; }
  void setUnit(int id, const std::string& key, json value) { units_[std::size_t(id - 1)][key] = value; }

  // One acting frame: without the engine, a second frame event would meet the
  // orders of the first still pending, which the two compensations show differently.
  json finish(const std::string& selfRace, int minerals, int gas, int supplyUsed, int frame) {
    const std::string enemyRace = selfRace == "Terran" ? "Zerg" : "Terran";
    json scenario;
    scenario["map"] = {{"width", 64}, {"height", 64}, {"startLocations", {{8, 8}, {52, 52}}}};
    scenario["players"] = {{{"id", 1},
                            {"race", selfRace},
                            {"minerals", minerals},
                            {"gas", gas},
                            {"supplyTotal", 200},
                            {"supplyUsed", supplyUsed},
                            {"startLocation", {8, 8}},
                            {"researched", researched_},
                            {"upgrades", json::object()}},
                           {{"id", 2}, {"race", enemyRace}, {"startLocation", {52, 52}}}};
    scenario["units"] = units_;
    scenario["frame"] = frame;
    scenario["run"] = {{{"event", "gameStarted"}}, {{"event", "frame"}}};
    return scenario;
  }
  json researched_ = json::array();

 private:
  std::mt19937 random_;
  std::vector<json> units_;
  int nextId_ = 1;
};

// Resources and workers of a base at the top-left start location.
void addEconomy(StateBuilder& s, const char* worker, int workers) {
  for (int i = 0; i < 8; ++i)
    s.add("Resource Mineral Field", 0, 96, (4 + i) * 32 + 16, {{"resources", 1500}});
  s.add("Resource Vespene Geyser", 0, 320, 128, {{"resources", 5000}});
  for (int i = 0; i < workers; ++i) s.add(worker, 1, s.jitter(230, 20), s.jitter(300, 40));
}

struct Variant {
  int minerals, gas, supplyUsed;
  bool atWar;    // enemies close to the army
  bool busy;     // production and research already under way
  bool damaged;  // the army hurt
};

const std::vector<Variant>& variants() {
  static const std::vector<Variant> all = {
      {50, 0, 20, false, false, false},      {400, 100, 40, false, false, false},
      {3000, 2000, 60, false, false, false}, {3000, 2000, 60, true, false, false},
      {3000, 2000, 60, true, false, true},   {1000, 500, 90, true, true, false},
      {150, 50, 190, true, false, true},     {3000, 2000, 60, false, true, true},
  };
  return all;
}

// Every Terran building the bot runs, in a base at the top-left start location,
// an army in front of it, and Zerg at the other start location.
json terranState(const Variant& v, unsigned seed, int frame) {
  StateBuilder s(seed);
  addEconomy(s, "Terran SCV", 5);
  const int cc = s.addBuilding({"Terran Command Center", 8, 8, 4, 3}, 1);
  const int comsat = s.addBuilding({"Terran Comsat Station", 12, 9, 2, 2}, 1, {{"energy", 150}});
  s.setUnit(cc, "addon", comsat);
  s.addBuilding({"Terran Supply Depot", 14, 4, 3, 2}, 1);
  s.addBuilding({"Terran Supply Depot", 17, 4, 3, 2}, 1);
  s.addBuilding({"Terran Refinery", 8, 3, 4, 2}, 1);
  const int barracks = s.addBuilding({"Terran Barracks", 14, 8, 4, 3}, 1);
  const int factory = s.addBuilding({"Terran Factory", 8, 14, 4, 3}, 1);
  const int shop = s.addBuilding({"Terran Machine Shop", 12, 15, 2, 2}, 1);
  s.setUnit(factory, "addon", shop);
  s.addBuilding({"Terran Factory", 26, 4, 4, 3}, 1);
  const int starport = s.addBuilding({"Terran Starport", 14, 14, 4, 3}, 1);
  if (v.minerals >= 1000)
    s.setUnit(starport, "addon", s.addBuilding({"Terran Control Tower", 18, 15, 2, 2}, 1));
  // Room in a Bunker is what makes the Barracks train.
  if (v.minerals >= 400) s.addBuilding({"Terran Bunker", 26, 10, 3, 2}, 1);
  s.addBuilding({"Terran Engineering Bay", 20, 8, 4, 3}, 1);
  const int academy = s.addBuilding({"Terran Academy", 20, 4, 3, 2}, 1);
  s.addBuilding({"Terran Armory", 20, 14, 3, 2}, 1);
  const int science = s.addBuilding({"Terran Science Facility", 8, 20, 4, 3}, 1);
  if (v.minerals >= 400) {
    const int lab = s.addBuilding({"Terran Physics Lab", 12, 21, 2, 2}, 1);
    s.setUnit(science, "addon", lab);
  }
  if (v.busy) {
    s.setUnit(barracks, "buildType", "Terran Marine");
    s.setUnit(barracks, "order", "Train");
    s.setUnit(barracks, "flags", {"training"});
    s.setUnit(starport, "buildType", "Terran Wraith");
    s.setUnit(starport, "order", "Train");
    s.setUnit(starport, "flags", {"training"});
    s.setUnit(academy, "order", "ResearchTech");
    s.setUnit(academy, "tech", "Stim Packs");
    s.setUnit(academy, "remainingResearchTime", 400);
    s.setUnit(academy, "flags", {"researching"});
    s.researched_ = {"Tank Siege Mode"};
  }

  // The army: every unit type the bot commands, hurt in some variants, clear of the buildings.
  const int front = v.atWar ? 1200 : 900;
  const char* army[] = {"Terran Marine",
                        "Terran Marine",
                        "Terran Medic",
                        "Terran Siege Tank Tank Mode",
                        "Terran Siege Tank Siege Mode",
                        "Terran Goliath",
                        "Terran Wraith",
                        "Terran Battlecruiser"};
  for (const char* type : army) {
    json extra = json::object();
    if (v.damaged && s.chance()) extra["hp"] = 10;
    if (std::string(type) == "Terran Medic") extra["energy"] = 100;
    if (std::string(type) == "Terran Battlecruiser") extra["energy"] = 150;
    s.add(type, 1, s.jitter(front, 60), s.jitter(front, 60), extra);
  }
  s.addBuilding({"Zerg Hatchery", 52, 52, 4, 3}, 2);
  if (v.atWar) {
    for (int i = 0; i < 4; ++i)
      s.add("Zerg Zergling", 2, s.jitter(front + 180, 50), s.jitter(front + 180, 50));
    s.add("Zerg Hydralisk", 2, s.jitter(front + 220, 30), s.jitter(front + 220, 30));
    s.add("Zerg Mutalisk", 2, s.jitter(front + 150, 30), s.jitter(front + 150, 30));
    s.add("Zerg Lurker", 2, s.jitter(front + 120, 20), s.jitter(front + 120, 20),
          {{"flags", {"undetected"}}});
  }
  return s.finish("Terran", v.minerals, v.gas, v.supplyUsed, frame);
}

// A Zerg base with Larvae, Drones, a Creep Colony and an army of Zerglings and Mutalisks; Terran across the
// map.
json zergState(const Variant& v, unsigned seed, int frame) {
  StateBuilder s(seed);
  addEconomy(s, "Zerg Drone", 6);
  s.addBuilding({"Zerg Hatchery", 8, 8, 4, 3}, 1);
  for (int i = 0; i < 3; ++i) s.add("Zerg Larva", 1, s.jitter(330, 20), s.jitter(360, 8));
  s.add("Zerg Overlord", 1, s.jitter(400, 40), s.jitter(400, 40));
  s.addBuilding({"Zerg Spawning Pool", 14, 8, 3, 2}, 1);
  s.addBuilding({"Zerg Creep Colony", 13, 12, 2, 2}, 1);
  if (v.minerals >= 400) s.addBuilding({"Zerg Spire", 6, 12, 2, 2}, 1);
  const int front = v.atWar ? 1200 : 900;
  for (int i = 0; i < 6; ++i) {
    json extra = json::object();
    if (v.damaged && s.chance()) extra["hp"] = 10;
    s.add(i < 4 ? "Zerg Zergling" : "Zerg Mutalisk", 1, s.jitter(front, 60), s.jitter(front, 60), extra);
  }
  s.addBuilding({"Terran Command Center", 52, 52, 4, 3}, 2);
  if (v.atWar) {
    for (int i = 0; i < 3; ++i)
      s.add("Terran Marine", 2, s.jitter(front + 160, 40), s.jitter(front + 160, 40));
    s.add("Terran Siege Tank Tank Mode", 2, s.jitter(front + 200, 30), s.jitter(front + 200, 30));
    s.add("Terran Wraith", 2, s.jitter(front + 120, 30), s.jitter(front + 120, 30));
  }
  return s.finish("Zerg", v.minerals, v.gas, v.supplyUsed, frame);
}

TEST(Bridge, GeneratedStatesOfEveryUnitTypeTheBotRunsGiveTheSameOrders) {
  // Every type the bot gives orders to; each must get at least one through the real framework.
  const std::set<std::string> controlled = {"Terran SCV",
                                            "Terran Marine",
                                            "Terran Medic",
                                            "Terran Siege Tank Tank Mode",
                                            "Terran Siege Tank Siege Mode",
                                            "Terran Goliath",
                                            "Terran Wraith",
                                            "Terran Battlecruiser",
                                            "Terran Command Center",
                                            "Terran Barracks",
                                            "Terran Factory",
                                            "Terran Starport",
                                            "Terran Engineering Bay",
                                            "Terran Academy",
                                            "Terran Armory",
                                            "Terran Science Facility",
                                            "Terran Physics Lab",
                                            "Terran Comsat Station",
                                            "Terran Machine Shop",
                                            "Zerg Larva",
                                            "Zerg Drone",
                                            "Zerg Hatchery",
                                            "Zerg Zergling",
                                            "Zerg Mutalisk",
                                            "Zerg Creep Colony"};
  std::map<std::string, int> orderedTypes;
  Figures figures;
  unsigned seed = 1;
  for (const Variant& v : variants()) {
    for (const bool terran : {true, false}) {
      for (int copy = 0; copy < 2; ++copy, ++seed) {
        // Frame 40 runs both passes; frame 8 the first alone.
        const int frame = copy == 0 ? 40 : 8;
        const json state = terran ? terranState(v, seed, frame) : zergState(v, seed, frame);
        compare(state, (terran ? "terran state, seed " : "zerg state, seed ") + std::to_string(seed),
                figures);
        for (const json& u : state["units"])
          if (figures.orderedUnits.contains(u["id"].get<int>())) ++orderedTypes[u["type"].get<std::string>()];
      }
    }
  }
  report("generated states", figures);
  for (const std::string& type : controlled) EXPECT_GT(orderedTypes[type], 0) << type << " got no order";
}

// Where the bot reads a building's tile: a geyser's, for the Refinery or Extractor it builds on it,
// and its own buildings' footprints, for the room a Siege Tank has to siege in.
json gasState(bool terran) {
  StateBuilder s(7);
  addEconomy(s, terran ? "Terran SCV" : "Zerg Drone", 0);  // the geyser's tile is 8, 3
  const json mining = {{"order", "MoveToMinerals"}, {"flags", {"gatheringMinerals", "moving"}}};
  // Enough miners on the fields that one goes for gas.
  for (int i = 0; i < (terran ? 12 : 9); ++i) {
    json extra = mining;
    extra["target"] = 1 + i % 8;
    s.add(terran ? "Terran SCV" : "Zerg Drone", 1, 160 + i % 3 * 12, 160 + i * 14, extra);
  }
  if (!terran) {
    s.addBuilding({"Zerg Hatchery", 8, 8, 4, 3}, 1);
    s.addBuilding({"Terran Command Center", 52, 52, 4, 3}, 2);
    return s.finish("Zerg", 100, 0, 30, 40);
  }
  s.addBuilding({"Terran Command Center", 8, 8, 4, 3}, 1);
  s.addBuilding({"Terran Supply Depot", 14, 4, 3, 2}, 1);
  s.addBuilding({"Terran Barracks", 14, 8, 4, 3}, 1);
  s.addBuilding({"Terran Bunker", 20, 10, 3, 2}, 1);
  s.addBuilding({"Zerg Hatchery", 52, 52, 4, 3}, 2);
  return s.finish("Terran", 400, 0, 30, 40);
}

// A tank ahead of the sieged one it would crowd: it sieges only with no own building within two
// tiles (the tiles 29..33 it checks, each way). A Supply Depot stands one tile clear of them on
// each side, so a building's tiles moved one tile any way keep it from sieging.
constexpr int LeadingTank = 1;
json tankState() {
  StateBuilder s(8);
  s.add("Terran Siege Tank Tank Mode", 1, 1000, 1000);
  s.add("Terran Siege Tank Siege Mode", 1, 960, 960);
  s.add("Terran Siege Tank Tank Mode", 1, 400, 400);
  s.add("Terran Siege Tank Tank Mode", 1, 440, 400);
  s.add("Terran Goliath", 1, 420, 440);
  s.addBuilding({"Terran Command Center", 8, 8, 4, 3}, 1);
  for (const auto& [x, y] : {std::pair{26, 30}, {34, 30}, {30, 27}, {30, 34}})
    s.addBuilding({"Terran Supply Depot", x, y, 3, 2}, 1);
  s.addBuilding({"Zerg Hatchery", 52, 52, 4, 3}, 2);
  s.researched_ = {"Tank Siege Mode"};
  return s.finish("Terran", 50, 0, 30, 40);
}

// Whether the real framework got an order with all these fields.
bool hasOrder(const Figures& f, const json& fields) {
  for (const json& order : f.lastOrders) {
    bool all = true;
    for (const auto& [key, value] : fields.items()) all = all && order.value(key, json()) == value;
    if (all) return true;
  }
  return false;
}

TEST(Bridge, BuildingTilesReachTheBotAsTheyStand) {
  Figures figures;
  for (const bool terran : {true, false}) {
    compare(gasState(terran), terran ? "Refinery on the geyser" : "Extractor on the geyser", figures);
    EXPECT_TRUE(hasOrder(
        figures,
        {{"order", "build"}, {"type", terran ? "Terran Refinery" : "Zerg Extractor"}, {"tile", {8, 3}}}));
  }
  compare(tankState(), "a tank between Supply Depots", figures);
  EXPECT_TRUE(hasOrder(figures, {{"unit", LeadingTank}, {"order", "siege"}}));
  report("building tiles", figures);
}

}  // namespace
