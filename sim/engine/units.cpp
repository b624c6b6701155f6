// Unit bookkeeping shared by the engine: boxes, spawning and removal, supply,
// statistics and the obstacle grid.

#include <BWAPI/GameConstants.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "sim/engine/abilities.h"
#include "sim/engine/economy.h"
#include "sim/engine/orders.h"
#include "sim/supply.h"

namespace sim::engine {

namespace UT = BWAPI::UnitTypes;

// A point already inside the box comes back unchanged.
Position nearestPointOf(const Box& box, Position p) {
  return {std::clamp(p.x, box.left, box.right), std::clamp(p.y, box.top, box.bottom)};
}

// A tile is 32 pixels, so 16 per tile is half the building's size. A type 4 tiles wide centred at
// x = 192 starts at (192 - 64) / 32 = tile 6 - 2 = 4.
TilePosition buildingTopLeft(UnitType type, Position centre) {
  return {(centre.x - type.tileWidth() * 16) / 32, (centre.y - type.tileHeight() * 16) / 32};
}

int maxEnergyOf(const World& world, const Unit& unit) {
  return BWAPI::GameConstants::upgradedMaxEnergy(unit.type, upgradeLevelsOf(world, unit.owner));
}

PlayerState* findPlayer(World& world, int id) {
  for (PlayerState& player : world.players)
    if (player.id == id) return &player;
  return nullptr;
}

void listEverySlot(World& world) {
  std::vector<Unit*>& actors = world.engine->actors;
  actors.clear();
  for (std::size_t id = 1; id < world.units.size(); ++id) actors.push_back(&world.units[id]);
}

Unit& spawnUnit(World& world, UnitType type, int owner, Position position, bool completed) {
  if (world.units.empty()) world.units.resize(1);
  if (world.units.size() > std::size_t(MaxUnitId))
    throw std::runtime_error("the match used up every unit id");
  const int id = int(world.units.size());
  Unit& unit = world.units.emplace_back();
  unit.id = id;
  unit.type = type;
  unit.owner = owner;
  unit.position = position;
  unit.completed = completed;
  unit.hitPoints = type.maxHitPoints();
  unit.shields = type.maxShields();
  unit.order = idleOrder(type, completed);
  if (completed) giveStartingEnergy(unit);
  if (!completed) unit.flags.beingConstructed = true;
  unit.engine->x = position.x;
  unit.engine->y = position.y;
  unit.engine->placed = true;
  if (isObstacle(unit)) markObstacle(world, unit, true);
  world.events.push_back({WorldEvent::Kind::Created, id});
  if (world.engine->actorsOpen) world.engine->actors.push_back(&unit);
  return unit;
}

void removeUnit(World& world, Unit& unit, Removal how) {
  const bool destroyed = how == Removal::Destroyed;
  if (!unit.alive) return;
  releaseResource(world, unit);
  if (isObstacle(unit)) markObstacle(world, unit, false);
  if (PlayerState* owner = findPlayer(world, unit.owner); owner && unit.owner != NeutralPlayer) {
    owner->supplyUsed = std::max(0, owner->supplyUsed - chargedSupply(unit));
    addSupplyProvided(world, unit.owner, -providedSupply(unit));
    if (destroyed) {
      PlayerStats& stats = world.engine->stats[unit.owner];
      stats.lost[unit.type]++;
      ++stats.tableChanges;
    }
  }
  unit.alive = false;
  world.engine->powerDirty = true;
  if (how != Removal::Hidden) world.events.push_back({WorldEvent::Kind::Destroyed, unit.id});
}

// Each call advances the shared state by a fixed step and then mixes a copy of it. A match repeats
// from its seed only if the calls come in the same order, so an added call shifts all later draws.
std::uint64_t nextRandom(World& world) {
  std::uint64_t z = (world.engine->random += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// An egg is charged for what it will hatch, not for its own type.
int chargedSupply(const Unit& unit) {
  return unit.type == UT::Zerg_Egg ? supplyCost(unit.buildType) : unit.type.supplyRequired();
}

// A unit still morphing keeps providing what its former type gave; any other unfinished unit
// provides nothing yet.
int providedSupply(const Unit& unit) {
  if (unit.completed) return unit.type.supplyProvided();
  return unit.engine->morphFrom.isValid() ? unit.engine->morphFrom.supplyProvided() : 0;
}

int supplyCost(UnitType type) { return type.isValid() ? supplyCharge(type) : 0; }

void addSupplyProvided(World& world, int player, int amount) {
  if (amount == 0) return;
  PlayerState* state = findPlayer(world, player);
  if (!state) return;
  // The uncapped sum is kept apart from the capped total players see. With a cap of 400 and a raw
  // sum of 420, losing a provider of 16 leaves 404 and the total stays 400; subtracting from the
  // capped figure would wrongly give 384.
  int& raw = world.engine->supplyProvided[player];
  raw = std::max(0, raw + amount);
  state->supplyTotal = std::min(BWAPI::GameConstants::SupplyCap, raw);
}

void noteStarted(World& world, int player, UnitType type) {
  PlayerStats& stats = world.engine->stats[player];
  if (stats.firstStarted.try_emplace(type, world.frame).second) ++stats.tableChanges;
}

void noteFinished(World& world, int player, UnitType type, int count) {
  PlayerStats& stats = world.engine->stats[player];
  stats.firstFinished.try_emplace(type, world.frame);
  stats.produced[type] += count;
  ++stats.tableChanges;
}

UnitType workingType(const Unit& unit) {
  return !unit.completed && unit.engine->morphFrom.isValid() ? unit.engine->morphFrom : unit.type;
}

bool isObstacle(const Unit& unit) {
  if (!unit.alive || unit.loadedIn != 0) return false;
  // A sieged Siege Tank cannot move: paths go round it as round a building.
  return (unit.type.isBuilding() && !unit.flags.lifted) ||
         (unit.type == BWAPI::UnitTypes::Terran_Siege_Tank_Siege_Mode && unit.completed);
}

namespace {

// Clearance and reach of walk tiles [x0, x1] x [y0, y1] read again from the
// blocked grid: a two-pass chessboard distance transform, capped at MaxReach,
// over the area grown by the cap (the only tiles that can bound it). Beyond the
// map counts as blocked, beyond that area as open.
void updateClearance(World& world, int x0, int y0, int x1, int y1) {
  const int w = world.map.width * 4, h = world.map.height * 4;
  auto& clearance = world.engine->clearance;
  auto& reach = world.engine->reach;
  if (clearance.size() != std::size_t(w) * h) clearance.assign(std::size_t(w) * h, 0);
  if (reach.size() != std::size_t(w) * h) reach.assign(std::size_t(w) * h, 0);
  x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(w - 1, x1), y1 = std::min(h - 1, y1);
  if (x0 > x1 || y0 > y1) return;
  const int ax0 = std::max(0, x0 - MaxReach), ay0 = std::max(0, y0 - MaxReach);
  const int ax1 = std::min(w - 1, x1 + MaxReach), ay1 = std::min(h - 1, y1 + MaxReach);
  // The area with a one-tile border: 0 off the map, MaxReach inside it.
  const int pw = ax1 - ax0 + 3, ph = ay1 - ay0 + 3;
  std::vector<std::uint8_t> d(std::size_t(pw) * ph, std::uint8_t(MaxReach));
  const auto& blocked = world.engine->blocked;
  for (int py = 0; py < ph; ++py) {
    std::uint8_t* row = &d[std::size_t(py) * pw];
    const int y = ay0 + py - 1;
    if (y < 0 || y >= h) {
      std::fill(row, row + pw, std::uint8_t(0));
      continue;
    }
    if (ax0 == 0) row[0] = 0;
    if (ax1 == w - 1) row[pw - 1] = 0;
    if (py == 0 || py == ph - 1) continue;
    const std::uint8_t* from = &blocked[std::size_t(y) * w + ax0];
    for (int px = 1; px < pw - 1; ++px)
      if (from[px - 1] != 0) row[px] = 0;
  }
  // Two chamfer passes, each cell taking the least of itself and its four
  // neighbours done before it, plus one. The three in the row done before are
  // taken over the whole row at once, then the one beside it in order: the
  // same minimum, but the first part has no chain from cell to cell.
  const auto fromRow = [pw](std::uint8_t* row, const std::uint8_t* other) {
    for (int px = 1; px < pw - 1; ++px) {
      const std::uint8_t n = std::min({other[px - 1], other[px], other[px + 1]});
      row[px] = std::min(row[px], std::uint8_t(n + 1));
    }
  };
  for (int py = 1; py < ph - 1; ++py) {
    std::uint8_t* row = &d[std::size_t(py) * pw];
    fromRow(row, row - pw);
    for (int px = 1; px < pw - 1; ++px) row[px] = std::min(row[px], std::uint8_t(row[px - 1] + 1));
  }
  for (int py = ph - 2; py >= 1; --py) {
    std::uint8_t* row = &d[std::size_t(py) * pw];
    fromRow(row, row + pw);
    for (int px = pw - 2; px >= 1; --px) row[px] = std::min(row[px], std::uint8_t(row[px + 1] + 1));
  }
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const std::uint8_t v = d[std::size_t(y - ay0 + 1) * pw + std::size_t(x - ax0 + 1)];
      reach[std::size_t(y) * w + x] = v;
      clearance[std::size_t(y) * w + x] = std::min(v, std::uint8_t(MaxClearance));
    }
}

// Walk tiles beyond its centre's tile that a box edge this far out (pixels)
// reaches, for a centre in the middle of a tile: to the left or up, and to the
// right or down.
int tilesBefore(int extent) { return extent <= 4 ? 0 : (extent - 4 + 7) / 8; }
// The centre sits at pixel 4 of an 8-pixel tile, leaving 3 pixels to its right: an extent of 3
// gives 0 and 4 gives 1. To the left there are 4, so tilesBefore turns to 1 at 5.
int tilesAfter(int extent) { return (4 + extent) / 8; }

int sizeClassOf(UnitType type) {
  const int k = std::max({tilesBefore(type.dimensionLeft()), tilesBefore(type.dimensionUp()),
                          tilesAfter(type.dimensionRight()), tilesAfter(type.dimensionDown())});
  return std::min(k, MaxClearance - 1);
}

}  // namespace

// By type id, worked out once: every step of a ground unit asks it.
int sizeClass(UnitType type) {
  static const std::array<std::uint8_t, BWAPI::tables::UnitTypeIdCount> classes = [] {
    std::array<std::uint8_t, BWAPI::tables::UnitTypeIdCount> table{};
    for (int id = 0; id < BWAPI::tables::UnitTypeIdCount; ++id)
      table[std::size_t(id)] = std::uint8_t(sizeClassOf(UnitType(id)));
    return table;
  }();
  const unsigned id = unsigned(type.id());
  return id < classes.size() ? classes[id] : sizeClassOf(type);
}

void rebuildObstacles(World& world) {
  const int w = world.map.width * 4, h = world.map.height * 4;
  auto& blocked = world.engine->blocked;
  blocked.assign(std::size_t(w) * h, 0);
  for (int i = 0; i < w * h; ++i)
    if (i < int(world.map.walkable.size()) && !world.map.walkable[i]) blocked[i] = 1;
  for (const Unit& unit : world.units)
    if (unit.id != 0 && isObstacle(unit)) markObstacle(world, unit, true);
  updateClearance(world, 0, 0, w - 1, h - 1);
  world.engine->planner.emplace(w, h, blocked);
  world.engine->obstacleVersion++;
  // Every tile may have changed: no path planned so far can be taken up again.
  world.engine->pathCache.paths.clear();
  world.engine->pathCache.earlier.clear();
  world.engine->pathCache.changes.clear();
}

Position nearestOpenPoint(const World& world, double x, double y, int sizeClass) {
  // Ring by ring out from the walk tile, the nearest centre of the first ring that holds one;
  // a building's box is at most 16 walk tiles across.
  constexpr int MaxRing = 24;
  const int cx = int(x) >> 3, cy = int(y) >> 3;
  for (int k = sizeClass; k >= 0; --k)
    for (int r = 1; r <= MaxRing; ++r) {
      double best = -1;
      Position found{};
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; dx += (std::abs(dy) == r ? 1 : 2 * r)) {
          if (blockedFor(world, cx + dx, cy + dy, k)) continue;
          const Position p{(cx + dx) * 8 + 4, (cy + dy) * 8 + 4};
          const double d = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
          if (best < 0 || d < best) best = d, found = p;
        }
      if (best >= 0) return found;
    }
  return {int(x), int(y)};
}

void markObstacle(World& world, const Unit& building, bool present) {
  auto& blocked = world.engine->blocked;
  const int w = world.map.width * 4, h = world.map.height * 4;
  if (blocked.size() != std::size_t(w) * h) return;  // built on first step
  const Box r = obstacleTiles(building);
  for (int wy = r.top; wy <= r.bottom; ++wy)
    for (int wx = r.left; wx <= r.right; ++wx) {
      if (!world.map.insideWalk(wx, wy)) continue;
      const std::size_t i = std::size_t(wy) * w + wx;
      const bool terrain = i < world.map.walkable.size() && !world.map.walkable[i];
      blocked[i] = present || terrain ? 1 : 0;
    }
  // Buildings' boxes never share a walk tile, but a sieged tank's may share one with a
  // building's or another tank's: those stay blocked.
  if (!present)
    for (const Unit& other : world.units) {
      if (other.id == 0 || &other == &building || !isObstacle(other)) continue;
      const Box o = obstacleTiles(other);
      for (int wy = std::max(o.top, r.top); wy <= std::min(o.bottom, r.bottom); ++wy)
        for (int wx = std::max(o.left, r.left); wx <= std::min(o.right, r.right); ++wx)
          if (world.map.insideWalk(wx, wy)) blocked[std::size_t(wy) * w + wx] = 1;
    }
  if (world.engine->clearance.size() == blocked.size())
    updateClearance(world, r.left - MaxReach, r.top - MaxReach, r.right + MaxReach, r.bottom + MaxReach);
  if (world.engine->planner) world.engine->planner->update(blocked, r.left, r.top, r.right, r.bottom);
  world.engine->obstacleVersion++;
  // Clearance changes only within its cap of the box.
  world.engine->pathCache.changes.push_back(
      {world.engine->obstacleVersion,
       {r.left - MaxClearance, r.top - MaxClearance, r.right + MaxClearance, r.bottom + MaxClearance}});
}

}  // namespace sim::engine
