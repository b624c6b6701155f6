// Loading a scenario file into a world, its events and the module content.

#include <BWAPI/GameConstants.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <utility>

#include "sim/engine/engine.h"
#include "sim/scenario.h"

namespace sim {

using namespace BWAPI;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using namespace json_read;

constexpr int MaxMapSize = 256;  // build tiles, the game's largest maps
// Bounds on what a file may set, so that no later sum reaches the edge of int:
// ids leave the engine room for the units it makes, stock and resources stay
// far below it, supply and shields are bounded, energy the most a
// unit can hold, and a file's steps are at most ten one-hour games.
constexpr int MaxLoadedUnitId = MaxUnitId / 2;
constexpr int MaxStock = 100'000'000;
constexpr int MaxSupply = 800;     // twice the game's cap, for tests that look past it
constexpr int MaxShields = 10000;  // tests may give shields to any unit
constexpr int MaxEnergy = 250;
constexpr long long MaxSteps = 10LL * 86400;

// --- Names

template <class T>
T readName(const json& value, const std::string& path, const char* what) {
  const std::string name = readString(value, path);
  const T found = T::fromName(name);
  if (!found.isValid()) throw JsonFault{path, std::string("unknown ") + what + " \"" + name + "\""};
  return found;
}

Race readRace(const json& value, const std::string& path) {
  const std::string name = readString(value, path);
  const Race race = Race::fromName(name);
  if (race != Races::Terran && race != Races::Zerg && race != Races::Protoss)
    throw JsonFault{path, "unknown race \"" + name + "\""};
  return race;
}

constexpr std::array<std::string_view, 14> kOrderNames = {
    "attack", "build", "buildAddon", "train", "morph",      "research",           "upgrade",
    "repair", "siege", "unsiege",    "lift",  "rightClick", "cancelConstruction", "useTech"};

// --- Map

struct Rect {
  int x0, y0, x1, y1;
};

Rect readRect(const json& value, const std::string& path, int width, int height) {
  const std::vector<int> v = readInts(value, path, 4);
  const Rect r{v[0], v[1], v[2], v[3]};
  if (r.x0 > r.x1 || r.y0 > r.y1) throw JsonFault{path, "rectangle corners out of order"};
  if (r.x0 < 0 || r.y0 < 0 || r.x1 >= width || r.y1 >= height)
    throw JsonFault{
        path, "rectangle outside the map (" + std::to_string(width) + " x " + std::to_string(height) + ")"};
  return r;
}

void fill(std::vector<std::uint8_t>& grid, int rowLength, const Rect& r, std::uint8_t value) {
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) grid[std::size_t(y) * rowLength + x] = value;
}

// true, false, or rectangles of build tiles that are.
std::vector<std::uint8_t> readTileMask(const json& doc, const char* key, const std::string& mapPath,
                                       const Map& map) {
  std::vector<std::uint8_t> mask(std::size_t(map.width) * map.height, 1);
  if (!doc.contains(key)) return mask;
  const std::string path = childPath(mapPath, key);
  const json& value = doc.at(key);
  if (value.is_boolean()) {
    std::fill(mask.begin(), mask.end(), value.get<bool>() ? 1 : 0);
    return mask;
  }
  if (!value.is_array()) throw JsonFault{path, "expected true, false or a list of rectangles"};
  std::fill(mask.begin(), mask.end(), 0);
  for (std::size_t i = 0; i < value.size(); ++i)
    fill(mask, map.width, readRect(value[i], childPath(path, i), map.width, map.height), 1);
  return mask;
}

TilePosition readTile(const json& value, const std::string& path, const Map& map) {
  const std::vector<int> v = readInts(value, path, 2);
  if (!map.insideTile(v[0], v[1])) throw JsonFault{path, "tile outside the map"};
  return {v[0], v[1]};
}

struct MapMasks {
  std::vector<std::uint8_t> explored, visible;
};

MapMasks readMap(const json& doc, Map& map) {
  const std::string path = "$.map";
  const json empty = json::object();
  const json& m = doc.contains("map") ? doc.at("map") : empty;
  checkKeys(m, path,
            {"width", "height", "startLocations", "unwalkable", "unbuildable", "levels", "cover", "explored",
             "visible"});
  if (m.contains("width")) map.width = readInt(m["width"], childPath(path, "width"), 1, MaxMapSize);
  if (m.contains("height")) map.height = readInt(m["height"], childPath(path, "height"), 1, MaxMapSize);
  map.walkable.assign(std::size_t(map.width) * 4 * map.height * 4, 1);
  map.buildable.assign(std::size_t(map.width) * map.height, 1);
  if (m.contains("unwalkable")) {
    const std::string p = childPath(path, "unwalkable");
    expectArray(m["unwalkable"], p);
    for (std::size_t i = 0; i < m["unwalkable"].size(); ++i) {
      const Rect r = readRect(m["unwalkable"][i], childPath(p, i), map.width * 4, map.height * 4);
      fill(map.walkable, map.width * 4, r, 0);
      // A build tile with any unwalkable walk tile cannot be built on.
      fill(map.buildable, map.width, {r.x0 / 4, r.y0 / 4, r.x1 / 4, r.y1 / 4}, 0);
    }
  }
  if (m.contains("unbuildable")) {
    const std::string p = childPath(path, "unbuildable");
    expectArray(m["unbuildable"], p);
    for (std::size_t i = 0; i < m["unbuildable"].size(); ++i)
      fill(map.buildable, map.width, readRect(m["unbuildable"][i], childPath(p, i), map.width, map.height),
           0);
  }
  // Levels as [x0, y0, x1, y1, level] over walk tiles, later ones on top; cover as rectangles.
  if (m.contains("levels")) {
    const std::string p = childPath(path, "levels");
    expectArray(m["levels"], p);
    map.level.assign(map.walkable.size(), 0);
    for (std::size_t i = 0; i < m["levels"].size(); ++i) {
      const std::string at = childPath(p, i);
      const std::vector<int> v = readInts(m["levels"][i], at, 5);
      const Rect r = readRect(json::array({v[0], v[1], v[2], v[3]}), at, map.width * 4, map.height * 4);
      if (v[4] < 0 || v[4] > 2)
        throw JsonFault{childPath(at, 4), "a level is 0 (low), 1 (high) or 2 (very high)"};
      fill(map.level, map.width * 4, r, std::uint8_t(v[4]));
    }
    map.deriveTileLevels();
  }
  if (m.contains("cover")) {
    const std::string p = childPath(path, "cover");
    expectArray(m["cover"], p);
    map.cover.assign(map.walkable.size(), 0);
    for (std::size_t i = 0; i < m["cover"].size(); ++i)
      fill(map.cover, map.width * 4, readRect(m["cover"][i], childPath(p, i), map.width * 4, map.height * 4),
           1);
  }
  if (m.contains("startLocations")) {
    const std::string p = childPath(path, "startLocations");
    expectArray(m["startLocations"], p);
    for (std::size_t i = 0; i < m["startLocations"].size(); ++i)
      map.startLocations.push_back(readTile(m["startLocations"][i], childPath(p, i), map));
  }
  // Taken as written: a test may want ground it sees but has not explored.
  return MapMasks{readTileMask(m, "explored", path, map), readTileMask(m, "visible", path, map)};
}

// --- Players

void readPlayers(const json& doc, World& world, const MapMasks& masks) {
  PlayerState neutral;
  neutral.id = NeutralPlayer;
  world.players.push_back(neutral);

  json list = doc.contains("players")
                  ? doc.at("players")
                  : json::array({{{"id", 1}, {"race", "Terran"}}, {{"id", 2}, {"race", "Zerg"}}});
  const std::string path = "$.players";
  expectArray(list, path);
  if (list.empty()) throw JsonFault{path, "at least one player is needed"};

  std::vector<std::pair<std::string, const json*>> enemyLists;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string p = childPath(path, i);
    const json& entry = list[i];
    checkKeys(entry, p,
              {"id", "race", "minerals", "gas", "supplyTotal", "supplyUsed", "startLocation", "enemies",
               "researched", "upgrades"});
    if (!entry.contains("id")) throw JsonFault{p, "missing key \"id\""};
    PlayerState player;
    player.id = readInt(entry["id"], childPath(p, "id"), 1, INT_MAX);
    if (world.player(player.id) != nullptr)
      throw JsonFault{childPath(p, "id"), "duplicate player id " + std::to_string(player.id)};
    player.race = entry.contains("race") ? readRace(entry["race"], childPath(p, "race")) : Races::Terran;
    player.minerals = entry.contains("minerals")
                          ? readInt(entry["minerals"], childPath(p, "minerals"), 0, MaxStock)
                          : GameConstants::StartingMinerals;
    player.gas = entry.contains("gas") ? readInt(entry["gas"], childPath(p, "gas"), 0, MaxStock) : 0;
    if (entry.contains("supplyTotal"))
      player.supplyTotal = readInt(entry["supplyTotal"], childPath(p, "supplyTotal"), 0, MaxSupply);
    if (entry.contains("supplyUsed"))
      player.supplyUsed = readInt(entry["supplyUsed"], childPath(p, "supplyUsed"), 0, MaxSupply);
    if (entry.contains("startLocation"))
      player.startLocation = readTile(entry["startLocation"], childPath(p, "startLocation"), world.map);
    else if (i < world.map.startLocations.size())
      player.startLocation = world.map.startLocations[i];
    if (entry.contains("researched")) {
      const std::string rp = childPath(p, "researched");
      expectArray(entry["researched"], rp);
      for (std::size_t k = 0; k < entry["researched"].size(); ++k)
        player.researched.insert(readName<TechType>(entry["researched"][k], childPath(rp, k), "tech"));
    }
    if (entry.contains("upgrades")) {
      const std::string up = childPath(p, "upgrades");
      expectObject(entry["upgrades"], up);
      for (const auto& [name, level] : entry["upgrades"].items()) {
        const std::string lp = childPath(up, name);
        const UpgradeType upgrade = UpgradeType::fromName(name);
        if (!upgrade.isValid()) throw JsonFault{lp, "unknown upgrade \"" + name + "\""};
        player.upgrades[upgrade] = readInt(level, lp, 0, upgrade.maxLevel());
      }
    }
    player.explored = masks.explored;
    player.visible = masks.visible;
    if (entry.contains("enemies"))
      enemyLists.emplace_back(childPath(p, "enemies"), &entry["enemies"]);
    else
      enemyLists.emplace_back(std::string(), nullptr);
    world.players.push_back(std::move(player));
  }

  for (std::size_t i = 0; i < enemyLists.size(); ++i) {
    PlayerState& player = world.players[i + 1];
    const auto& [p, enemies] = enemyLists[i];
    if (enemies == nullptr) {
      for (const PlayerState& other : world.players)
        if (other.id != NeutralPlayer && other.id != player.id) player.enemies.insert(other.id);
      continue;
    }
    expectArray(*enemies, p);
    for (std::size_t k = 0; k < enemies->size(); ++k) {
      const std::string ep = childPath(p, k);
      const int id = readInt((*enemies)[k], ep, 0, INT_MAX);
      if (id == NeutralPlayer) throw JsonFault{ep, "the neutral player is nobody's enemy"};
      if (id == player.id) throw JsonFault{ep, "a player cannot be its own enemy"};
      if (world.player(id) == nullptr) throw JsonFault{ep, "no player " + std::to_string(id)};
      player.enemies.insert(id);
    }
  }
}

// --- Units

int defaultResources(UnitType type) {
  if (type.isMineralField()) return GameConstants::MineralFieldDefaultAmount;
  if (type == UnitTypes::Resource_Vespene_Geyser || type.isRefinery())
    return GameConstants::GeyserDefaultAmount;
  return 0;
}

// Reference fields, checked once every unit is known.
struct UnitRefs {
  std::string path;
  int id;
  std::map<std::string, int> refs;  // key -> unit id
};

void readUnits(const json& doc, World& world, std::vector<UnitRefs>& pending) {
  const std::string path = "$.units";
  if (!doc.contains("units")) throw JsonFault{"$", "missing key \"units\""};
  const json& list = doc.at("units");
  expectArray(list, path);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string p = childPath(path, i);
    const json& e = list[i];
    checkKeys(e, p,
              {"id",
               "type",
               "owner",
               "x",
               "y",
               "hp",
               "shields",
               "energy",
               "completed",
               "order",
               "target",
               "orderTarget",
               "loadedIn",
               "addon",
               "buildType",
               "buildUnit",
               "remainingResearchTime",
               "flags",
               "tech",
               "upgrade",
               "resources"});
    for (const char* key : {"id", "type", "owner", "x", "y"})
      if (!e.contains(key)) throw JsonFault{p, std::string("missing key \"") + key + "\""};
    const auto at = [&](const char* key) { return childPath(p, key); };

    const int id = readInt(e["id"], at("id"), 1, MaxLoadedUnitId);
    if (world.unit(id) != nullptr) throw JsonFault{at("id"), "duplicate unit id " + std::to_string(id)};
    UnitState u;
    u.id = id;
    u.type = readName<UnitType>(e["type"], at("type"), "unit type");
    u.owner = readInt(e["owner"], at("owner"), 0, INT_MAX);
    if (world.player(u.owner) == nullptr)
      throw JsonFault{at("owner"), "no player " + std::to_string(u.owner)};
    u.position.x = readInt(e["x"], at("x"), 0, world.map.width * TileSize - 1);
    u.position.y = readInt(e["y"], at("y"), 0, world.map.height * TileSize - 1);
    u.hitPoints =
        e.contains("hp") ? readInt(e["hp"], at("hp"), 0, u.type.maxHitPoints()) : u.type.maxHitPoints();
    u.shields =
        e.contains("shields") ? readInt(e["shields"], at("shields"), 0, MaxShields) : u.type.maxShields();
    if (e.contains("energy")) u.energy = readInt(e["energy"], at("energy"), 0, MaxEnergy);
    if (e.contains("completed")) u.completed = readBool(e["completed"], at("completed"));
    u.order = e.contains("order") ? readName<Order>(e["order"], at("order"), "order")
                                  : idleOrder(u.type, u.completed);
    if (e.contains("buildType"))
      u.buildType = readName<UnitType>(e["buildType"], at("buildType"), "unit type");
    if (e.contains("remainingResearchTime"))
      u.remainingResearchTime = readInt(e["remainingResearchTime"], at("remainingResearchTime"), 0, MaxStock);
    if (e.contains("tech")) u.researchTech = readName<TechType>(e["tech"], at("tech"), "tech");
    if (e.contains("upgrade"))
      u.researchUpgrade = readName<UpgradeType>(e["upgrade"], at("upgrade"), "upgrade");
    u.resources = e.contains("resources") ? readInt(e["resources"], at("resources"), 0, MaxStock)
                                          : defaultResources(u.type);
    if (e.contains("flags")) {
      const std::string fp = at("flags");
      expectArray(e["flags"], fp);
      for (std::size_t k = 0; k < e["flags"].size(); ++k) {
        const std::string name = readString(e["flags"][k], childPath(fp, k));
        const auto flag = std::find_if(unitFlagNames.begin(), unitFlagNames.end(),
                                       [&](const UnitFlagName& f) { return f.name == name; });
        if (flag == unitFlagNames.end()) throw JsonFault{childPath(fp, k), "unknown flag \"" + name + "\""};
        u.flags.*(flag->member) = true;
      }
    }
    // A worker said to gather, with no order given, is at its work, as the game would tell it.
    if (!e.contains("order") && u.type.isWorker()) {
      if (u.flags.gatheringGas)
        u.order = Orders::HarvestGas;
      else if (u.flags.gatheringMinerals)
        u.order = Orders::MiningMinerals;
    }
    UnitRefs refs{p, id, {}};
    for (const char* key : {"target", "orderTarget", "loadedIn", "addon", "buildUnit"})
      if (e.contains(key)) refs.refs[key] = readInt(e[key], at(key), 1, MaxLoadedUnitId);
    pending.push_back(std::move(refs));

    if (world.units.size() <= std::size_t(id)) world.units.resize(std::size_t(id) + 1);
    world.units[id] = u;
  }
  if (world.units.empty()) world.units.resize(1);
}

void linkUnits(World& world, const std::vector<UnitRefs>& pending) {
  for (const UnitRefs& r : pending) {
    UnitState& u = world.units[r.id];
    for (const auto& [key, target] : r.refs) {
      const std::string p = childPath(r.path, key);
      const UnitState* other = world.unit(target);
      if (other == nullptr) throw JsonFault{p, "no unit " + std::to_string(target)};
      if (key != "target" && key != "orderTarget" && target == r.id)
        throw JsonFault{p, "a unit cannot refer to itself"};
      if (key == "loadedIn" && other->type.data().spaceProvided <= 0)
        throw JsonFault{p, "unit " + std::to_string(target) + " cannot carry units"};
      if (key == "addon" && !other->type.isAddon())
        throw JsonFault{p, "unit " + std::to_string(target) + " is not an add-on"};
      if (key == "target")
        u.target = target;
      else if (key == "orderTarget")
        u.orderTarget = target;
      else if (key == "loadedIn")
        u.loadedIn = target;
      else if (key == "addon")
        u.addon = target;
      else
        u.buildUnit = target;
    }
  }
  // A building reports the worker constructing it unless the file says otherwise.
  for (UnitState& worker : world.units)
    if (worker.exists() && worker.buildUnit != 0 && !worker.type.isBuilding()) {
      UnitState& building = world.units[worker.buildUnit];
      if (building.buildUnit == 0) building.buildUnit = worker.id;
    }
}

// --- Orders

OrderMatcher readMatcher(const json& m, const std::string& p) {
  checkKeys(m, p, {"frame", "unit", "order", "target", "tile", "position", "type", "tech", "upgrade"});
  OrderMatcher matcher;
  const auto at = [&](const char* key) { return childPath(p, key); };
  if (m.contains("frame")) matcher.frame = readInt(m["frame"], at("frame"), 0, INT_MAX);
  if (m.contains("unit")) matcher.unit = readInt(m["unit"], at("unit"), 1, MaxUnitId);
  if (m.contains("target")) matcher.target = readInt(m["target"], at("target"), 1, MaxUnitId);
  if (m.contains("order")) {
    const std::string name = readString(m["order"], at("order"));
    if (std::find(kOrderNames.begin(), kOrderNames.end(), name) == kOrderNames.end())
      throw JsonFault{at("order"), "unknown order \"" + name + "\""};
    matcher.order = name;
  }
  if (m.contains("tile")) {
    const std::vector<int> v = readInts(m["tile"], at("tile"), 2);
    matcher.tile = TilePosition(v[0], v[1]);
  }
  if (m.contains("position")) {
    const std::vector<int> v = readInts(m["position"], at("position"), 2);
    matcher.position = Position(v[0], v[1]);
  }
  if (m.contains("type")) matcher.type = readName<UnitType>(m["type"], at("type"), "unit type");
  if (m.contains("tech")) matcher.tech = readName<TechType>(m["tech"], at("tech"), "tech");
  if (m.contains("upgrade")) matcher.upgrade = readName<UpgradeType>(m["upgrade"], at("upgrade"), "upgrade");
  return matcher;
}

void readOrders(const json& doc, World& world) {
  if (!doc.contains("orders")) return;
  const std::string path = "$.orders";
  const json& o = doc.at("orders");
  checkKeys(o, path, {"accept", "refuse"});
  if (o.contains("accept")) {
    const std::string mode = readString(o["accept"], childPath(path, "accept"));
    if (mode == "rules")
      world.orderPolicy.accept = OrderPolicy::Accept::Rules;
    else if (mode == "all")
      world.orderPolicy.accept = OrderPolicy::Accept::All;
    else
      throw JsonFault{childPath(path, "accept"), "unknown accept mode \"" + mode + "\" (rules or all)"};
  }
  if (o.contains("refuse")) {
    const std::string p = childPath(path, "refuse");
    expectArray(o["refuse"], p);
    for (std::size_t i = 0; i < o["refuse"].size(); ++i)
      world.orderPolicy.refuse.push_back(readMatcher(o["refuse"][i], childPath(p, i)));
  }
}

// --- Events

std::vector<ScenarioEvent> readRun(const json& doc, const World& world) {
  if (!doc.contains("run")) throw JsonFault{"$", "missing key \"run\""};
  const std::string path = "$.run";
  const json& list = doc.at("run");
  expectArray(list, path);
  std::vector<ScenarioEvent> events;
  long long frame = world.frame;  // what the frame number will be, so that no step counts past INT_MAX
  long long steps = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string p = childPath(path, i);
    const json& e = list[i];
    expectObject(e, p);
    if (!e.contains("event")) throw JsonFault{p, "missing key \"event\""};
    const std::string name = readString(e["event"], childPath(p, "event"));
    ScenarioEvent event;
    if (name == "gameStarted") {
      checkKeys(e, p, {"event"});
      event.kind = ScenarioEvent::Kind::GameStarted;
    } else if (name == "frame") {
      checkKeys(e, p, {"event", "frame"});
      event.kind = ScenarioEvent::Kind::Frame;
      if (e.contains("frame")) event.frame = readInt(e["frame"], childPath(p, "frame"), 0, INT_MAX);
      if (event.frame) frame = *event.frame;
    } else if (name == "unitCreated" || name == "unitDestroyed") {
      checkKeys(e, p, {"event", "unit"});
      event.kind =
          name == "unitCreated" ? ScenarioEvent::Kind::UnitCreated : ScenarioEvent::Kind::UnitDestroyed;
      if (!e.contains("unit")) throw JsonFault{p, "missing key \"unit\""};
      event.unit = readInt(e["unit"], childPath(p, "unit"), 1, MaxUnitId);
      if (world.unit(event.unit) == nullptr)
        throw JsonFault{childPath(p, "unit"), "no unit " + std::to_string(event.unit)};
    } else if (name == "step") {
      checkKeys(e, p, {"event", "frames"});
      event.kind = ScenarioEvent::Kind::Step;
      if (e.contains("frames")) event.frames = readInt(e["frames"], childPath(p, "frames"), 0, 1000000);
      frame += event.frames;
      steps += event.frames;
      if (steps > MaxSteps)
        throw JsonFault{p, "steps total more than " + std::to_string(MaxSteps) + " frames"};
      if (frame > INT_MAX) throw JsonFault{p, "steps past the last frame number " + std::to_string(INT_MAX)};
    } else {
      throw JsonFault{childPath(p, "event"), "unknown event \"" + name + "\""};
    }
    events.push_back(event);
  }
  return events;
}

Scenario readScenario(const json& doc) {
  checkKeys(doc, "$", {"map", "frame", "replay", "self", "players", "units", "module", "orders", "run"});
  Scenario s;
  World& world = s.world;
  const MapMasks masks = readMap(doc, world.map);
  if (doc.contains("frame")) world.frame = readInt(doc["frame"], "$.frame", 0, INT_MAX);
  if (doc.contains("replay")) world.replay = readBool(doc["replay"], "$.replay");
  readPlayers(doc, world, masks);
  s.self = world.players[1].id;
  if (doc.contains("self")) {
    s.self = readInt(doc["self"], "$.self", 0, INT_MAX);
    if (s.self == NeutralPlayer || world.player(s.self) == nullptr)
      throw JsonFault{"$.self", "no player " + std::to_string(s.self)};
  }
  std::vector<UnitRefs> refs;
  readUnits(doc, world, refs);
  linkUnits(world, refs);
  readOrders(doc, world);
  if (doc.contains("module")) {
    expectObject(doc["module"], "$.module");
    s.module = doc["module"];
  }
  s.run = readRun(doc, world);
  spreadCreep(world);
  return s;
}

}  // namespace

LoadResult loadScenario(std::string_view text, const std::string& fileName) {
  LoadResult result;
  JsonFault fault;
  result.scenario = json_read::readDocument(text, fault, readScenario);
  if (!result.scenario) result.error = ScenarioError{fileName, fault.path, fault.fault};
  return result;
}

}  // namespace sim
