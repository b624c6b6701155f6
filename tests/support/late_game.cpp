#include "tests/support/late_game.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "host/digest.h"
#include "sim/maps/map_format.h"
#include "world/walk_grid.h"

namespace vtest {
namespace {

using nlohmann::json;

constexpr int Own = 1, Enemy = 2, Neutral = 0;

struct Rect {
  int x0, y0, x1, y1;  // build tiles, bounds included
};

// Lays the units out and keeps the scenario's unit list.
class Layout {
 public:
  explicit Layout(const sim::Map& map) : map_(map), taken_(std::size_t(map.width * map.height), false) {}

  json units = json::array();

  int add(const std::string& type, int owner, int x, int y, json extra = json::object()) {
    json u = {{"id", nextId_}, {"type", type}, {"owner", owner}, {"x", x}, {"y", y}};
    u.update(extra);
    units.push_back(std::move(u));
    return nextId_++;
  }

  // A building (or resource) whose top-left tile is given.
  int addAt(const std::string& type, int owner, int tx, int ty, json extra = json::object()) {
    const BWAPI::UnitType t = BWAPI::UnitType::fromName(type);
    take({tx, ty, tx + t.tileWidth() - 1, ty + t.tileHeight() - 1});
    return add(type, owner, tx * 32 + t.tileWidth() * 16, ty * 32 + t.tileHeight() * 16, std::move(extra));
  }

  // The first free buildable site in region, row by row, with room to its right for an add-on
  // when asked; a one-tile lane stays free around it.
  int place(const std::string& type, int owner, Rect region, bool addonRoom = false) {
    const BWAPI::UnitType t = BWAPI::UnitType::fromName(type);
    const int w = t.tileWidth() + (addonRoom ? 2 : 0), h = t.tileHeight();
    for (int ty = region.y0; ty + h - 1 <= region.y1; ++ty)
      for (int tx = region.x0; tx + w - 1 <= region.x1; ++tx) {
        if (!isFree({tx - 1, ty - 1, tx + w, ty + h})) continue;
        return addAt(type, owner, tx, ty);
      }
    throw std::logic_error("late game: no room for a " + type);
  }

  // count units of the type on free walkable ground around (cx, cy), spacing pixels apart, outward.
  std::vector<int> group(const std::string& type, int owner, int count, int cx, int cy, int spacing,
                         json extra = json::object()) {
    std::vector<int> ids;
    const bool flyer = BWAPI::UnitType::fromName(type).isFlyer();
    for (int ring = 0; int(ids.size()) < count; ++ring) {
      if (ring > 400) throw std::logic_error("late game: no room for " + type);
      for (int i = -ring; i <= ring && int(ids.size()) < count; ++i)
        for (int j = -ring; j <= ring && int(ids.size()) < count; ++j) {
          if (std::max(std::abs(i), std::abs(j)) != ring) continue;
          const int x = cx + i * spacing, y = cy + j * spacing;
          if (!flyer && !isOpenGround(x, y)) continue;
          if (x < 8 || y < 8 || x >= map_.width * 32 - 8 || y >= map_.height * 32 - 8) continue;
          ids.push_back(add(type, owner, x, y, extra));
        }
    }
    return ids;
  }

 private:
  bool isFree(Rect r) const {
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x)
        if (!map_.isBuildable(x, y) || taken_[std::size_t(y * map_.width + x)]) return false;
    return true;
  }
  bool isOpenGround(int x, int y) const {
    const int tx = x / 32, ty = y / 32;
    return map_.isWalkable(x / 8, y / 8) && map_.insideTile(tx, ty) &&
           !taken_[std::size_t(ty * map_.width + tx)];
  }
  void take(Rect r) {
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x)
        if (map_.insideTile(x, y)) taken_[std::size_t(y * map_.width + x)] = true;
  }

  const sim::Map& map_;
  std::vector<bool> taken_;
  int nextId_ = 1;
};

int scaled(int count, double scale) { return std::max(1, int(std::lround(count * scale))); }

// The map's unwalkable walk tiles as one rectangle per run of a row.
json unwalkableRuns(const sim::Map& map) {
  json runs = json::array();
  for (int y = 0; y < map.height * 4; ++y)
    for (int x = 0; x < map.width * 4;) {
      if (map.isWalkable(x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 < map.width * 4 && !map.isWalkable(end + 1, y)) ++end;
      runs.push_back({x, y, end, y});
      x = end + 1;
    }
  return runs;
}

json unbuildableRuns(const sim::Map& map) {
  json runs = json::array();
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width;) {
      if (map.isBuildable(x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 < map.width && !map.isBuildable(end + 1, y)) ++end;
      runs.push_back({x, y, end, y});
      x = end + 1;
    }
  return runs;
}

}  // namespace

std::string lateGameScenario(double scale) {
  const sim::maps::MapLoad load = sim::maps::loadMap(sim::maps::embeddedMaps().front().name.data());
  if (!load.map) throw std::logic_error("late game: the default map does not load");
  const sim::maps::MapData& data = *load.map;
  Layout layout(data.map);
  const BWAPI::TilePosition ownStart = data.map.startLocations.front();
  const BWAPI::TilePosition enemyStart = data.map.startLocations.back();

  // The four occupied bases keep their fields; the other two bases are mined out.
  const auto nearBase = [](BWAPI::TilePosition t) {
    for (const BWAPI::TilePosition b : {BWAPI::TilePosition{9, 10}, {17, 38}, {83, 83}, {77, 57}})
      if (std::abs(t.x - b.x) <= 8 && std::abs(t.y - b.y) <= 8) return true;
    return false;
  };
  std::vector<int> ownFields, enemyFields;
  for (const sim::maps::Resource& field : data.minerals) {
    if (!nearBase(field.tile)) continue;
    const int id = layout.addAt("Resource Mineral Field", Neutral, field.tile.x, field.tile.y);
    (field.tile.x < 48 ? ownFields : enemyFields).push_back(id);
  }
  std::vector<BWAPI::TilePosition> ownGeysers, enemyGeysers;
  for (const sim::maps::Resource& geyser : data.geysers) {
    if (!nearBase(geyser.tile)) {
      layout.addAt("Resource Vespene Geyser", Neutral, geyser.tile.x, geyser.tile.y);
      continue;
    }
    (geyser.tile.x < 48 ? ownGeysers : enemyGeysers).push_back(geyser.tile);
  }

  // The Terran base: the main and the natural, production around them.
  const int mainCc = layout.addAt("Terran Command Center", Own, ownStart.x, ownStart.y);
  const int comsat = layout.addAt("Terran Comsat Station", Own, ownStart.x + 4, ownStart.y + 1);
  layout.units[std::size_t(mainCc - 1)]["addon"] = comsat;
  layout.addAt("Terran Command Center", Own, 21, 37);
  std::vector<int> refineries;
  for (const BWAPI::TilePosition g : ownGeysers)
    refineries.push_back(layout.addAt("Terran Refinery", Own, g.x, g.y));
  const Rect main{8, 1, 30, 24}, natural{18, 28, 44, 50};
  for (const char* type : {"Terran Factory", "Terran Factory", "Terran Science Facility"}) {
    const int building = layout.place(type, Own, main, true);
    const json& b = layout.units[std::size_t(building - 1)];
    const BWAPI::UnitType t = BWAPI::UnitType::fromName(type);
    const int tx = (b["x"].get<int>() - t.tileWidth() * 16) / 32 + t.tileWidth();
    const int ty = (b["y"].get<int>() - t.tileHeight() * 16) / 32 + 1;
    const char* addon = std::string(type) == "Terran Factory" ? "Terran Machine Shop" : "Terran Physics Lab";
    layout.units[std::size_t(building - 1)]["addon"] = layout.addAt(addon, Own, tx, ty);
  }
  for (const char* type : {"Terran Barracks", "Terran Barracks", "Terran Starport", "Terran Academy",
                           "Terran Engineering Bay", "Terran Armory"})
    layout.place(type, Own, main);
  for (int i = 0; i < 18; ++i) layout.place("Terran Supply Depot", Own, i < 12 ? main : natural);
  layout.place("Terran Barracks", Own, natural);
  layout.place("Terran Missile Turret", Own, natural);
  std::vector<int> bunkers;
  for (int i = 0; i < 2; ++i) bunkers.push_back(layout.place("Terran Bunker", Own, {26, 44, 44, 56}));

  // Workers: most mine the main, three per Refinery on gas, a few escort tanks.
  std::vector<int> scvs;
  const int miners = scaled(35, scale);
  for (int i = 0; i < miners; ++i) {
    const int field = ownFields[std::size_t(i) % ownFields.size()];
    const json& f = layout.units[std::size_t(field - 1)];
    const bool ownMain = f["y"].get<int>() < 640;
    const int id =
        layout
            .group("Terran SCV", Own, 1, f["x"].get<int>() + (ownMain ? 60 : 50) + i % 5 * 6,
                   f["y"].get<int>() + i % 3 * 6, 8,
                   {{"order", "MiningMinerals"}, {"target", field}, {"flags", {"gatheringMinerals"}}})
            .front();
    scvs.push_back(id);
  }
  for (std::size_t r = 0; r < refineries.size(); ++r) {
    const json& ref = layout.units[std::size_t(refineries[r] - 1)];
    for (const int id :
         layout.group("Terran SCV", Own, scaled(3, scale), ref["x"].get<int>(), ref["y"].get<int>() + 56, 10,
                      {{"order", "HarvestGas"}, {"target", refineries[r]}, {"flags", {"gatheringGas"}}}))
      scvs.push_back(id);
  }

  // The army, pushing south-east between the bases.
  std::vector<int> marines = layout.group("Terran Marine", Own, scaled(32, scale), 1650, 1800, 20);
  for (std::size_t b = 0; b < bunkers.size(); ++b) {
    const json& bunker = layout.units[std::size_t(bunkers[b] - 1)];
    for (int i = 0; i < 2; ++i)
      marines.push_back(layout.add("Terran Marine", Own, bunker["x"].get<int>(), bunker["y"].get<int>(),
                                   {{"loadedIn", bunkers[b]}}));
  }
  layout.group("Terran Medic", Own, scaled(8, scale), 1560, 1740, 24);
  layout.group("Terran Siege Tank Siege Mode", Own, scaled(8, scale), 1480, 1640, 40);
  layout.group("Terran Siege Tank Tank Mode", Own, scaled(8, scale), 1620, 1700, 36);
  layout.group("Terran Goliath", Own, scaled(12, scale), 1720, 1660, 28);
  layout.group("Terran Vulture", Own, scaled(2, scale), 1800, 1760, 28);
  layout.group("Terran Wraith", Own, scaled(8, scale), 1700, 1560, 24);
  layout.group("Terran Battlecruiser", Own, scaled(3, scale), 1560, 1540, 64);
  const int escorts = scaled(4, scale);
  for (int i = 0; i < escorts; ++i)
    scvs.push_back(layout.group("Terran SCV", Own, 1, 1520 + 16 * i, 1700, 8).front());

  // The Zerg base: a Lair in the main, a Hatchery at the natural and one more in the main.
  const int lair = layout.addAt("Zerg Lair", Enemy, enemyStart.x, enemyStart.y);
  const int naturalHatchery = layout.addAt("Zerg Hatchery", Enemy, 72, 56);
  for (const BWAPI::TilePosition g : enemyGeysers) layout.addAt("Zerg Extractor", Enemy, g.x, g.y);
  const Rect zergMain{66, 70, 95, 95}, zergNatural{64, 48, 76, 66};
  const int macroHatchery = layout.place("Zerg Hatchery", Enemy, zergMain);
  for (const char* type : {"Zerg Spawning Pool", "Zerg Spire", "Zerg Evolution Chamber", "Zerg Hydralisk Den",
                           "Zerg Queens Nest", "Zerg Spore Colony"})
    layout.place(type, Enemy, zergMain);
  for (int i = 0; i < 4; ++i) layout.place("Zerg Sunken Colony", Enemy, zergNatural);
  layout.place("Zerg Spore Colony", Enemy, zergNatural);
  for (int i = 0; i < 2; ++i) layout.place("Zerg Creep Colony", Enemy, zergNatural);

  for (int i = 0; i < scaled(34, scale); ++i) {
    const int field = enemyFields[std::size_t(i) % enemyFields.size()];
    const json& f = layout.units[std::size_t(field - 1)];
    layout.group("Zerg Drone", Enemy, 1, f["x"].get<int>() - 60 - i % 5 * 6, f["y"].get<int>() + i % 3 * 6, 8,
                 {{"order", "MiningMinerals"}, {"target", field}, {"flags", {"gatheringMinerals"}}});
  }
  for (const int hatchery : {lair, naturalHatchery, macroHatchery}) {
    const json& h = layout.units[std::size_t(hatchery - 1)];
    layout.group("Zerg Larva", Enemy, scaled(2, scale), h["x"].get<int>(), h["y"].get<int>() + 64, 12);
  }
  layout.group("Zerg Egg", Enemy, scaled(4, scale), 2500, 2750, 16, {{"buildType", "Zerg Zergling"}});
  layout.group("Zerg Overlord", Enemy, scaled(10, scale), 2600, 2500, 96);
  layout.group("Zerg Overlord", Enemy, scaled(4, scale), 1900, 1900, 96);
  layout.group("Zerg Zergling", Enemy, scaled(50, scale), 1880, 2080, 16);
  layout.group("Zerg Hydralisk", Enemy, scaled(20, scale), 1960, 2200, 20);
  layout.group("Zerg Mutalisk", Enemy, scaled(30, scale), 1760, 1720, 20);

  json scvStates = json::object(), marineStates = json::object();
  for (std::size_t i = 0; i < scvs.size(); ++i)
    scvStates[std::to_string(scvs[i])] = i + std::size_t(escorts) >= scvs.size() ? 1 : 0;
  for (const int id : marines) marineStates[std::to_string(id)] = 0;

  const BWAPI::TilePosition e = enemyStart;
  const json scenario = {
      {"map",
       {{"width", data.map.width},
        {"height", data.map.height},
        {"startLocations", {{ownStart.x, ownStart.y}, {e.x, e.y}}},
        {"unwalkable", unwalkableRuns(data.map)},
        {"unbuildable", unbuildableRuns(data.map)},
        // Two corners never scouted; the far side seen only where the army and the scans are.
        {"explored", {{0, 0, 63, 95}, {64, 24, 95, 95}, {0, 0, 95, 69}}},
        {"visible", {{0, 0, 40, 52}, {40, 44, 70, 80}, {64, 66, 95, 95}, {64, 44, 95, 65}}}}},
      {"frame", 40},
      {"players",
       {{{"id", Own},
         {"race", "Terran"},
         {"startLocation", {ownStart.x, ownStart.y}},
         {"minerals", 2200},
         {"gas", 900},
         {"supplyTotal", 400},
         {"supplyUsed", 372},
         {"researched", {"Stim Packs", "Tank Siege Mode"}},
         {"upgrades", {{"U-238 Shells", 1}, {"Terran Infantry Weapons", 1}}}},
        {{"id", Enemy}, {"race", "Zerg"}, {"startLocation", {e.x, e.y}}, {"minerals", 800}, {"gas", 400}}}},
      {"units", layout.units},
      {"module",
       {{"ownBaseSpots", {{352, 368}, {736, 1232}}},
        {"enemyBaseSpots", {{e.x * 32 + 64, e.y * 32 + 48}, {2368, 1840}}},
        {"scvStates", scvStates},
        {"marineStates", marineStates}}},
      {"run", {{{"event", "frame"}, {"frame", 40}}}}};
  return scenario.dump();
}

void exploreLateGame(ScenarioSession& session) {
  exploreFromSeeds(session.module().walkGrid, session.game(), session.self()->units());
}

std::string orderDigest(const ScenarioSession& session) {
  host::LineDigest digest;
  for (const nlohmann::json& order : session.orders()) digest.add(order.dump());
  return digest.hex();
}

}  // namespace vtest
