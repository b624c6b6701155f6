/*
 * Builds a sim::World by hand and runs engine frames on it. Units enter through the engine's own
 * spawnUnit, orders go straight into world.pendingOrders as accepted, and step or stepUntil then
 * lets the engine act on them. Ids are indexes into world.units, and the helpers that add units
 * return ids, which the other helpers take.
 */
#pragma once
// A small world for engine tests: open ground (walls drawn by hand), player 1
// Terran and player 2 Zerg, units placed and orders queued directly.

#include <BWAPI.h>

#include <string>

#include "sim/engine/engine.h"
#include "sim/engine/units.h"

namespace engine_test {

namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;

class EngineWorld {
 public:
  explicit EngineWorld(int size = 48) {
    BWAPI::initTypeTables();
    sim::Map& map = world.map;
    map.width = map.height = size;
    map.walkable.assign(std::size_t(size) * 4 * size * 4, 1);
    map.buildable.assign(std::size_t(size) * size, 1);
    map.creep.assign(std::size_t(size) * size, 0);
    const BWAPI::Race races[] = {BWAPI::Races::None, BWAPI::Races::Terran, BWAPI::Races::Zerg};
    for (int id = 0; id <= 2; ++id) {
      sim::PlayerState& p = world.players.emplace_back();
      p.id = id;
      p.race = races[id];
      if (id != 0) p.enemies = {3 - id};
      // Nothing is explored or visible at the start, so sight has to come from the engine.
      p.explored.assign(std::size_t(size) * size, 0);
      p.visible.assign(std::size_t(size) * size, 0);
    }
    // Room for the highest id is taken up front, so references to units stay valid while more are
    // spawned.
    world.units.reserve(sim::MaxUnitId + 1);
    world.units.resize(1);
  }

  sim::PlayerState& player(int id) { return world.players[std::size_t(id)]; }

  // A unit at a pixel position; buildings by their top-left tile with addBuilding.
  int add(BWAPI::UnitType type, int owner, int x, int y, bool completed = true) {
    sim::UnitState& u = sim::engine::spawnUnit(world, type, owner, {x, y}, completed);
    // Drops all events recorded so far, not just the one for this unit, so add units before the
    // steps whose events a test reads.
    world.events.clear();
    return u.id;
  }
  int addBuilding(BWAPI::UnitType type, int owner, int tileX, int tileY) {
    // Positions are unit centres: a mineral field of 2 x 1 tiles at tile (10, 5) gets x = 320 + 32
    // = 352 and y = 160 + 16 = 176.
    return add(type, owner, tileX * 32 + type.tileWidth() * 16, tileY * 32 + type.tileHeight() * 16);
  }
  int addMinerals(int tileX, int tileY, int amount) {
    const int id = addBuilding(UT::Resource_Mineral_Field, 0, tileX, tileY);
    unit(id).resources = amount;
    return id;
  }
  // Unwalkable, unbuildable build tiles [x0, x1] x [y0, y1].
  void wall(int x0, int y0, int x1, int y1) {
    sim::Map& map = world.map;
    // Both ends are included, so equal corners block one tile. Tile 3 covers walk tiles 12 to 15.
    for (int ty = y0; ty <= y1; ++ty)
      for (int tx = x0; tx <= x1; ++tx) {
        map.buildable[map.tileIndex(tx, ty)] = 0;
        for (int wy = ty * 4; wy < ty * 4 + 4; ++wy)
          for (int wx = tx * 4; wx < tx * 4 + 4; ++wx) map.walkable[map.walkIndex(wx, wy)] = 0;
      }
  }

  sim::UnitState& unit(int id) { return world.units[std::size_t(id)]; }

  sim::OrderRecord& order(int unitId, const std::string& kind) {
    sim::OrderRecord o;
    o.frame = world.frame;
    o.player = unit(unitId).owner;
    o.unit = unitId;
    o.order = kind;
    o.accepted = true;
    world.pendingOrders.push_back(o);
    // Callers fill in the target, type or tile through this reference; finish that before queueing
    // another order, which may move the records.
    return world.pendingOrders.back();
  }
  void rightClick(int unitId, int target) { order(unitId, "rightClick").target = target; }
  void build(int unitId, BWAPI::UnitType type, int tileX, int tileY) {
    sim::OrderRecord& o = order(unitId, "build");
    o.type = type;
    o.tile = BWAPI::TilePosition{tileX, tileY};
  }
  void typed(int unitId, const std::string& kind, BWAPI::UnitType type) { order(unitId, kind).type = type; }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) sim::engine::stepFrame(world);
  }
  // Steps until the condition holds; the frames it took, or -1 after limit frames.
  template <class Condition>
  int stepUntil(Condition condition, int limit = 5000) {
    // Steps before testing, so a condition that already holds still costs one frame and returns 1.
    for (int i = 1; i <= limit; ++i) {
      step();
      if (condition()) return i;
    }
    return -1;
  }

  int countOf(BWAPI::UnitType type, int owner) const {
    int n = 0;
    for (const sim::UnitState& u : world.units)
      if (u.exists() && u.type == type && u.owner == owner) ++n;
    return n;
  }

  sim::World world;
};

}  // namespace engine_test
