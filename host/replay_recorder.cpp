#include "host/replay_recorder.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "host/version.h"
#include "sim/engine/engine_state.h"

namespace host {
namespace {

using Json = nlohmann::ordered_json;

// Which fields a snapshot's unit entry carries: [id, mask, the fields of the mask in this order].
enum Field : int {
  X = 1,
  Y = 2,
  HitPoints = 4,
  Shields = 8,
  Owner = 16,
  Type = 32,
  Order = 64,
  Flags = 128,
  Resources = 256,
  Energy = 512,
  Target = 1024,
  Kills = 2048,
  Carrier = 4096,
  AllFields = 8191,
};

// Unit flags, as one number.
enum UnitBit : int { Completed = 1, Loaded = 2, Lifted = 4, Hidden = 8, Cloaked = 16 };

// Runs of one character, the map format's row encoding.
// One row as the map format writes it: runs of the character each cell's value names.
std::string runsOf(const std::vector<std::uint8_t>& cells, std::size_t from, int count,
                   std::string_view chars) {
  std::string row;
  for (int i = 0; i < count;) {
    const std::uint8_t value =
        std::min<std::uint8_t>(cells[from + std::size_t(i)], std::uint8_t(chars.size() - 1));
    int n = 1;
    while (i + n < count &&
           std::min<std::uint8_t>(cells[from + std::size_t(i + n)], std::uint8_t(chars.size() - 1)) == value)
      ++n;
    if (n > 1) row += std::to_string(n);
    row += chars[value];
    i += n;
  }
  return row;
}

std::string runs(const std::vector<std::uint8_t>& cells, std::size_t from, int count, char yes, char no) {
  return runsOf(cells, from, count, std::string{no, yes});
}

std::string kindOf(BWAPI::UnitType type) {
  if (type.isMineralField() || type == BWAPI::UnitTypes::Resource_Vespene_Geyser) return "resource";
  if (type.isBuilding()) return "building";
  if (type.isWorker()) return "worker";
  if (type.isFlyer()) return "flyer";
  return "ground";
}

Json typeEntry(BWAPI::UnitType type) {
  return {{"name", type.name()},
          {"kind", kindOf(type)},
          {"tiles", {type.tileWidth(), type.tileHeight()}},
          {"box", {type.dimensionLeft(), type.dimensionUp(), type.dimensionRight(), type.dimensionDown()}},
          {"hp", type.maxHitPoints()},
          {"shields", type.maxShields()},
          {"energy", type.maxEnergy()},
          {"range", std::max(type.groundWeapon().maxRange(), type.airWeapon().maxRange())}};
}

int flagsOf(const sim::UnitState& u) {
  const sim::engine::CombatUnitState& combat = u.engine->combat;
  return (u.completed ? Completed : 0) | (u.loadedIn ? Loaded : 0) | (u.flags.lifted ? Lifted : 0) |
         (u.flags.undetected ? Hidden : 0) | (combat.cloaked || combat.burrowed ? Cloaked : 0);
}

// The unit it is firing at or closing in on to fire.
int attackTarget(const sim::UnitState& u) {
  const sim::engine::CombatUnitState& combat = u.engine->combat;
  return combat.task == sim::engine::CombatTask::Attack ? combat.taskTarget : 0;
}

bool isResource(BWAPI::UnitType type) { return kindOf(type) == "resource"; }

// Larvae and eggs are stages of a unit, not units anyone paid for.
bool isStage(BWAPI::UnitType type) {
  namespace UT = BWAPI::UnitTypes;
  return type == UT::Zerg_Larva || type == UT::Zerg_Egg || type == UT::Zerg_Cocoon ||
         type == UT::Zerg_Lurker_Egg;
}

// Gathered minerals and gas, stock, supply used and total (half-units), workers, army value.
std::array<long long, 8> figuresOf(const sim::World& world, const sim::PlayerState& player) {
  long long workers = 0, army = 0;
  for (const sim::UnitState& u : world.units) {
    if (!u.exists() || u.owner != player.id || !u.completed || u.type.isBuilding()) continue;
    if (u.type.isWorker())
      ++workers;
    else if (!isStage(u.type))
      army += u.type.mineralPrice() + u.type.gasPrice();
  }
  const auto stats = world.engine->stats.find(player.id);
  const long long minerals = stats == world.engine->stats.end() ? 0 : stats->second.mineralsGathered;
  const long long gas = stats == world.engine->stats.end() ? 0 : stats->second.gasGathered;
  return {minerals, gas, player.minerals, player.gas, player.supplyUsed, player.supplyTotal, workers, army};
}

}  // namespace

std::string replayHeader(const std::string& map, std::uint64_t seed, int maxFrames,
                         const std::array<ReplayPlayer, 2>& players) {
  Json header = {{"replay", 1}, {"version", Version}, {"map", map}, {"seed", seed}, {"maxFrames", maxFrames}};
  for (std::size_t i = 0; i < players.size(); ++i)
    header["players"].push_back(
        {{"id", int(i) + 1}, {"race", std::string(players[i].race.name())}, {"bot", players[i].bot}});
  return header.dump();
}

std::string terrainLine(const sim::maps::MapData& data) {
  const sim::Map& map = data.map;
  Json terrain = {{"name", data.name}, {"width", map.width}, {"height", map.height}};
  Json walk = Json::array(), build = Json::array(), starts = Json::array();
  for (int y = 0; y < map.height * 4; ++y)
    walk.push_back(runs(map.walkable, map.walkIndex(0, y), map.width * 4, '.', '#'));
  for (int y = 0; y < map.height; ++y)
    build.push_back(runs(map.buildable, map.tileIndex(0, y), map.width, '.', 'x'));
  for (const BWAPI::TilePosition& t : map.startLocations) starts.push_back({t.x, t.y});
  terrain["walk"] = walk;
  terrain["build"] = build;
  // Levels and cover only where the map has them, in the map format's rows.
  if (!map.level.empty()) {
    Json levels = Json::array();
    for (int y = 0; y < map.height * 4; ++y)
      levels.push_back(runsOf(map.level, map.walkIndex(0, y), map.width * 4, ".hv"));
    terrain["levels"] = levels;
  }
  if (!map.cover.empty()) {
    Json cover = Json::array();
    for (int y = 0; y < map.height * 4; ++y)
      cover.push_back(runs(map.cover, map.walkIndex(0, y), map.width * 4, 'c', '.'));
    terrain["cover"] = cover;
  }
  terrain["startLocations"] = starts;
  for (const char* key : {"minerals", "geysers"}) {
    Json list = Json::array();
    for (const sim::maps::Resource& r : key[0] == 'm' ? data.minerals : data.geysers)
      list.push_back({r.tile.x, r.tile.y, r.amount});
    terrain[key] = list;
  }
  return Json{{"terrain", terrain}}.dump();
}

std::string SnapshotRecorder::snapshot(const sim::World& world) {
  Json line = {{"snapshot", world.frame}};

  Json units = Json::array(), dead = Json::array(), types = Json::array();
  // Deaths since the snapshot before: where and when, and who struck the last blow, credited with the kill.
  Json deaths = Json::array();
  for (const auto& [id, seen] : units_) {
    const sim::UnitState* u = world.unit(id);
    if (u && u->exists()) continue;
    dead.push_back(id);
    const sim::engine::CombatUnitState* combat = u ? &u->engine->combat : nullptr;
    const bool struck = combat && combat->hitFrame > lastFrame_ && combat->hitFrame <= world.frame;
    const int killer = struck ? combat->hitBy : 0;
    if (killer) ++kills_[killer];
    deaths.push_back({id, u ? u->position.x : seen.x, u ? u->position.y : seen.y,
                      struck ? combat->hitFrame : world.frame, killer, struck ? combat->lastAttacker : 0});
  }
  lastFrame_ = world.frame;

  // Units: a new one with every field, a known one with the fields that changed.
  std::map<int, Seen> now;
  for (const sim::UnitState& u : world.units) {
    if (!u.exists()) continue;
    const auto killed = kills_.find(u.id);
    const Seen seen{u.type,       u.order,         u.owner,
                    u.position.x, u.position.y,    u.hitPoints,
                    u.shields,    flagsOf(u),      isResource(u.type) ? u.resources : 0,
                    u.energy,     attackTarget(u), killed == kills_.end() ? 0 : killed->second,
                    u.loadedIn};
    const auto before = units_.find(u.id);
    int mask = AllFields;
    if (before != units_.end()) {
      const Seen& b = before->second;
      mask = (b.x != seen.x ? X : 0) | (b.y != seen.y ? Y : 0) |
             (b.hitPoints != seen.hitPoints ? HitPoints : 0) | (b.shields != seen.shields ? Shields : 0) |
             (b.owner != seen.owner ? Owner : 0) | (b.type != seen.type ? Type : 0) |
             (b.order != seen.order ? Order : 0) | (b.flags != seen.flags ? Flags : 0) |
             (b.resources != seen.resources ? Resources : 0) | (b.energy != seen.energy ? Energy : 0) |
             (b.target != seen.target ? Target : 0) | (b.kills != seen.kills ? Kills : 0) |
             (b.carrier != seen.carrier ? Carrier : 0);
    }
    now.emplace(u.id, seen);
    if (!mask) continue;
    Json entry = {u.id, mask};
    if (mask & X) entry.push_back(seen.x);
    if (mask & Y) entry.push_back(seen.y);
    if (mask & HitPoints) entry.push_back(seen.hitPoints);
    if (mask & Shields) entry.push_back(seen.shields);
    if (mask & Owner) entry.push_back(seen.owner);
    if (mask & Type) entry.push_back(seen.type.name());
    if (mask & Order) entry.push_back(seen.order.name());
    if (mask & Flags) entry.push_back(seen.flags);
    if (mask & Resources) entry.push_back(seen.resources);
    if (mask & Energy) entry.push_back(seen.energy);
    if (mask & Target) entry.push_back(seen.target);
    if (mask & Kills) entry.push_back(seen.kills);
    if (mask & Carrier) entry.push_back(seen.carrier);
    units.push_back(std::move(entry));
    if (typesSent_.insert(seen.type).second) types.push_back(typeEntry(seen.type));
  }
  units_.swap(now);
  if (!types.empty()) line["types"] = types;
  if (!units.empty()) line["units"] = units;
  if (!dead.empty()) line["dead"] = dead;
  if (!deaths.empty()) line["deaths"] = deaths;

  // Player figures, when any changed.
  Json players = Json::array();
  for (const sim::PlayerState& p : world.players) {
    if (p.id == sim::NeutralPlayer) continue;
    const std::array<long long, 8> figures = figuresOf(world, p);
    const auto [it, fresh] = figures_.try_emplace(p.id, figures);
    if (!fresh && it->second == figures) continue;
    it->second = figures;
    Json entry = {p.id};
    for (const long long f : figures) entry.push_back(f);
    players.push_back(std::move(entry));
  }
  if (!players.empty()) line["players"] = players;

  // Sight: per player, the build tiles whose visibility flipped, as the first index and then the gaps.
  Json sight = Json::array();
  for (const sim::PlayerState& p : world.players) {
    if (p.id == sim::NeutralPlayer) continue;
    std::vector<std::uint8_t>& before = visible_[p.id];
    before.resize(p.visible.size(), 0);
    Json entry = {p.id};
    std::size_t last = 0;
    for (std::size_t i = 0; i < p.visible.size(); ++i) {
      if ((p.visible[i] != 0) == (before[i] != 0)) continue;
      entry.push_back(entry.size() == 1 ? i : i - last);
      last = i;
      before[i] = p.visible[i] != 0;
    }
    if (entry.size() > 1) sight.push_back(std::move(entry));
  }
  if (!sight.empty()) line["sight"] = sight;
  return line.dump();
}

}  // namespace host
