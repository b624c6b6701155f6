// The start of a match, the match command's arguments, and determinism: the
// same map, bots and seed play the same match.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/match_command.h"
#include "sim/engine/match_setup.h"
#include "tests/support/result_schema.h"

namespace {

namespace UT = BWAPI::UnitTypes;
using BWAPI::Races::Terran;
using BWAPI::Races::Zerg;

sim::World defaultStart(std::uint64_t seed = 1) {
  const sim::maps::MapLoad load = sim::maps::loadMap("Twin Plateaus");
  return sim::engine::newMatchWorld(*load.map, {Terran, Zerg}, seed);
}

int count(const sim::World& world, int owner, BWAPI::UnitType type) {
  int n = 0;
  for (const sim::UnitState& u : world.units)
    if (u.exists() && u.owner == owner && u.type == type) ++n;
  return n;
}

TEST(MatchStart, EachRaceGetsItsStartingUnitsAndStock) {
  const sim::World world = defaultStart();
  EXPECT_TRUE(world.events.empty());  // no unitCreated for what stands at the start
  const sim::PlayerState& terran = *world.player(1);
  const sim::PlayerState& zerg = *world.player(2);
  EXPECT_EQ(count(world, 1, UT::Terran_Command_Center), 1);
  EXPECT_EQ(count(world, 1, UT::Terran_SCV), 4);
  EXPECT_EQ(count(world, 2, UT::Zerg_Hatchery), 1);
  EXPECT_EQ(count(world, 2, UT::Zerg_Drone), 4);
  EXPECT_EQ(count(world, 2, UT::Zerg_Overlord), 1);
  EXPECT_EQ(count(world, 2, UT::Zerg_Larva), 3);
  for (const sim::PlayerState* p : {&terran, &zerg}) {
    EXPECT_EQ(p->minerals, 50);
    EXPECT_EQ(p->gas, 0);
    EXPECT_EQ(p->supplyUsed, 8);
  }
  EXPECT_EQ(terran.supplyTotal, 20);
  EXPECT_EQ(zerg.supplyTotal, 18);
  EXPECT_NE(terran.startLocation, zerg.startLocation);
  EXPECT_EQ(terran.enemies, std::set<int>{2});
  for (const sim::UnitState& u : world.units) {
    if (u.exists() && u.type == UT::Terran_Command_Center) {
      EXPECT_EQ(sim::tilePositionOf(u), terran.startLocation);
    }
  }
  // Creep under and around the Hatchery, none under the Command Center.
  EXPECT_TRUE(world.map.hasCreep(zerg.startLocation.x, zerg.startLocation.y));
  EXPECT_TRUE(world.map.hasCreep(zerg.startLocation.x + 6, zerg.startLocation.y + 1));
  EXPECT_FALSE(world.map.hasCreep(terran.startLocation.x, terran.startLocation.y));
  // Each player sees its base from the start.
  EXPECT_TRUE(terran.isVisible(world.map, terran.startLocation.x, terran.startLocation.y));
  EXPECT_FALSE(terran.isVisible(world.map, zerg.startLocation.x, zerg.startLocation.y));
}

TEST(MatchStart, TheSeedChoosesTheStartLocations) {
  std::set<BWAPI::TilePosition> terranStarts;
  for (std::uint64_t seed = 1; seed <= 8; ++seed)
    terranStarts.insert(defaultStart(seed).player(1)->startLocation);
  EXPECT_EQ(terranStarts.size(), 2u);
  EXPECT_EQ(defaultStart(5).player(1)->startLocation, defaultStart(5).player(1)->startLocation);
}

TEST(MatchCommand, RefusesBadArgumentsWithExitTwo) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"--race1", "Elf"}, "unknown race \"Elf\""},
      {{"--seed", "x"}, "\"x\" is not a number"},
      {{"--max-frames", "0"}, "\"0\" is not a number from 1"},
      {{"--bot1"}, "--bot1 needs a value"},
      {{"--map", "/no/such.json", "--quiet"}, "no map \"/no/such.json\": not a map file nor a built-in map"},
      // (the sanitizer build copies the library first, so it fails on the copy)
      {{"--bot1", "/no/such.so", "--quiet"}, "/no/such.so: cannot "},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(cli::matchCommand(c.args, out, err), 2) << c.message;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_TRUE(out.str().empty());
  }
}

TEST(MatchCommand, IdlePlayersPlayToTheFrameLimit) {
  std::ostringstream out, err;
  ASSERT_EQ(cli::matchCommand({"--bot1", "idle", "--bot2", "idle", "--max-frames", "500", "--json", "--quiet",
                               "--race2", "protoss"},
                              out, err),
            0)
      << err.str();
  const nlohmann::json summary = nlohmann::json::parse(out.str());
  EXPECT_EQ(vtest::resultSchemaFaults(summary), "");
  EXPECT_EQ(summary["frames"], 500);
  EXPECT_EQ(summary["result"], "draw");
  EXPECT_TRUE(summary["winner"].is_null());
  EXPECT_EQ(summary["reason"]["code"], "frame-limit");
  EXPECT_EQ(summary["version"], VANTOR_VERSION);
  EXPECT_EQ(summary["orders"], 0);
  EXPECT_EQ(summary["players"][1]["race"], "Protoss");
  EXPECT_EQ(summary["players"][0]["frameTime"]["verdict"], "ok");
}

TEST(MatchCommand, EachBotDrivesOnlyItsOwnSide) {
  // Both players load the same library file: only separate instances keep each
  // bot on its own game interface.
  const std::string replay =
      ::testing::TempDir() + "vantor_match_replay_" + std::to_string(::getpid()) + ".jsonl";
  host::MatchOptions options;
  options.bot[0] = options.bot[1] = VANTOR_BOT_LIBRARY;
  options.maxFrames = 1000;
  options.progress = false;
  options.replayFile = replay;
  cli::runMatch(options, nullptr);
  std::ifstream in(replay);
  std::string line;
  std::getline(in, line);                        // the header
  std::map<int, std::set<std::string>> ordered;  // by player: what it trained or morphed
  std::map<int, int> ownerOf;                    // unit -> the player that ordered it
  while (std::getline(in, line)) {
    const nlohmann::json j = nlohmann::json::parse(line);
    if (!j.contains("player")) continue;  // the summary
    const int player = j["player"];
    const nlohmann::json& order = j["line"];
    if (order.contains("type"))
      ordered[player].insert(order["order"].get<std::string>() + " " + order["type"].get<std::string>());
    const auto [it, fresh] = ownerOf.emplace(order["unit"].get<int>(), player);
    EXPECT_EQ(it->second, player) << "unit " << order["unit"] << " ordered by both players";
  }
  EXPECT_TRUE(ordered[1].count("train Terran SCV"));
  EXPECT_TRUE(ordered[2].count("morph Zerg Drone"));
  EXPECT_FALSE(ordered[1].count("morph Zerg Drone"));
  std::remove(replay.c_str());
}

// Runs the real program so that each match loads its bots afresh.
nlohmann::json playMatch(const std::string& args) {
  const std::string command = std::string(VANTOR_CLI) + " match --quiet --json " + args;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string text;
  std::array<char, 4096> buffer;
  while (pipe && std::fgets(buffer.data(), int(buffer.size()), pipe)) text += buffer.data();
  EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0) << command;
  return nlohmann::json::parse(text);
}

nlohmann::json playDefaultMatch(const std::string& extra) { return playMatch("--max-frames 6000 " + extra); }

TEST(Determinism, TheSameMatchTwiceGivesTheSameOrderLog) {
  const nlohmann::json first = playDefaultMatch("--seed 3");
  const nlohmann::json second = playDefaultMatch("--seed 3");
  ASSERT_GT(first["orders"].get<int>(), 500);
  EXPECT_EQ(first["orderDigest"], second["orderDigest"]);
  EXPECT_EQ(first["players"][0]["produced"], second["players"][0]["produced"]);
  EXPECT_EQ(first["players"][1]["mineralsGathered"], second["players"][1]["mineralsGathered"]);
  // The digest does tell matches apart.
  EXPECT_NE(playDefaultMatch("--seed 4 --race1 zerg")["orderDigest"], first["orderDigest"]);
}

// Whole matches against a player that does nothing, on the default map: floors that a
// broken economy cannot pass (a match cut at frame N is the first N frames of a longer one).
struct Economy {
  long long minerals;
  nlohmann::json firstStarted;
};
Economy economyAt(const std::string& race, int frame) {
  const nlohmann::json summary =
      playMatch("--race1 " + race + " --bot2 idle --max-frames " + std::to_string(frame));
  const nlohmann::json& player = summary["players"][0];
  return {player["mineralsGathered"].get<long long>(), player["firstStarted"]};
}

TEST(Health, TerranAgainstNobodyKeepsMiningAndReachesSiegeTanks) {
  const Economy at8000 = economyAt("terran", 8000), at12000 = economyAt("terran", 12000);
  EXPECT_GE(at12000.minerals, 3500);
  EXPECT_GT(at12000.minerals, at8000.minerals);
  EXPECT_TRUE(at12000.firstStarted.contains("Terran Factory")) << at12000.firstStarted;
  EXPECT_TRUE(at12000.firstStarted.contains("Terran Siege Tank Tank Mode")) << at12000.firstStarted;
}

TEST(Health, ZergAgainstNobodyKeepsMiningPastItsExtractorAndExpands) {
  const Economy at4000 = economyAt("zerg", 4000), at8000 = economyAt("zerg", 8000);
  ASSERT_TRUE(at4000.firstStarted.contains("Zerg Extractor")) << at4000.firstStarted;
  // Thousands of frames after the Extractor, the Drones still bring in minerals.
  EXPECT_GE(at8000.minerals - at4000.minerals, 1000);
  // The match's own Hatchery is not started, so a started one is the second.
  EXPECT_TRUE(at8000.firstStarted.contains("Zerg Hatchery")) << at8000.firstStarted;
}

}  // namespace
