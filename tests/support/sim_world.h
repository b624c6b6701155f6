#pragma once
// A world made directly in the engine's state, for the engine and combat tests: a square of open
// ground (walls drawn by hand), player 1 Terran against player 2 Zerg, units placed and orders
// queued by hand, no scenario document in between.

#include <BWAPI.h>

#include <cstddef>
#include <optional>
#include <string>

#include "sim/engine/engine.h"
#include "sim/engine/units.h"

namespace vtest {

class SimWorld {
 public:
  struct Options {
    int size;     // build tiles a side
    bool seeAll;  // every tile explored and visible to both players from the start
    int stock;    // minerals and gas of players 1 and 2
  };
  // 64 tiles a side that both players see, 500 of each resource: the combat tests, where neither
  // vision nor money should stand in the way of a fight.
  static Options openField() { return {64, true, 500}; }

  SimWorld() : SimWorld(48) {}
  explicit SimWorld(int size) : SimWorld(Options{size, false, 0}) {}
  explicit SimWorld(Options options) {
    BWAPI::initTypeTables();
    const int size = options.size;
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
      if (id != 0) {
        p.minerals = p.gas = options.stock;
        p.enemies = {3 - id};
      }
      p.explored.assign(std::size_t(size) * size, options.seeAll ? 1 : 0);
      p.visible.assign(std::size_t(size) * size, options.seeAll ? 1 : 0);
    }
    world.units.reserve(sim::MaxUnitId + 1);
    world.units.resize(1);
  }

  sim::PlayerState& player(int id) { return world.players[std::size_t(id)]; }
  sim::UnitState& unit(int id) { return world.units[std::size_t(id)]; }

  // A unit as the engine spawns it, at a pixel position, its events cleared: its id. Buildings by
  // their top-left tile with addBuilding.
  int add(BWAPI::UnitType type, int owner, int x, int y, bool completed = true) {
    sim::UnitState& u = sim::engine::spawnUnit(world, type, owner, {x, y}, completed);
    world.events.clear();
    return u.id;
  }
  int addBuilding(BWAPI::UnitType type, int owner, int tileX, int tileY) {
    return add(type, owner, tileX * 32 + type.tileWidth() * 16, tileY * 32 + type.tileHeight() * 16);
  }
  int addMinerals(int tileX, int tileY, int amount) {
    const int id = addBuilding(BWAPI::UnitTypes::Resource_Mineral_Field, 0, tileX, tileY);
    unit(id).resources = amount;
    return id;
  }
  // A finished unit put straight into the state, full hit points and shields and its idle order,
  // without the engine's spawning: its id.
  int place(BWAPI::UnitType type, int owner, int x, int y) {
    const int id = int(world.units.size());
    sim::UnitState& u = world.units.emplace_back();
    u.id = id;
    u.type = type;
    u.owner = owner;
    u.position = {x, y};
    u.hitPoints = type.maxHitPoints();
    u.shields = type.maxShields();
    u.order = sim::idleOrder(type, true);
    return id;
  }
  // Unwalkable, unbuildable build tiles [x0, x1] x [y0, y1].
  void wall(int x0, int y0, int x1, int y1) {
    sim::Map& map = world.map;
    for (int ty = y0; ty <= y1; ++ty)
      for (int tx = x0; tx <= x1; ++tx) {
        map.buildable[map.tileIndex(tx, ty)] = 0;
        for (int wy = ty * 4; wy < ty * 4 + 4; ++wy)
          for (int wx = tx * 4; wx < tx * 4 + 4; ++wx) map.walkable[map.walkIndex(wx, wy)] = 0;
      }
  }

  // An accepted order appended to the pending ones as it is, for the test to fill in.
  sim::OrderRecord& order(int unitId, const std::string& kind) {
    sim::OrderRecord o;
    o.frame = world.frame;
    o.player = unit(unitId).owner;
    o.unit = unitId;
    o.order = kind;
    o.accepted = true;
    world.pendingOrders.push_back(o);
    return world.pendingOrders.back();
  }
  void rightClick(int unitId, int target) { order(unitId, "rightClick").target = target; }
  void build(int unitId, BWAPI::UnitType type, int tileX, int tileY) {
    sim::OrderRecord& o = order(unitId, "build");
    o.type = type;
    o.tile = BWAPI::TilePosition{tileX, tileY};
  }
  void typed(int unitId, const std::string& kind, BWAPI::UnitType type) { order(unitId, kind).type = type; }

  // An accepted order queued as the host queues one (an instant order ahead of the others, an
  // ordinary one replacing the unit's earlier one).
  void queue(int unitId, const std::string& kind, int target = 0) {
    sim::OrderRecord o;
    o.frame = world.frame;
    o.player = unit(unitId).owner;
    o.unit = unitId;
    o.order = kind;
    if (target) o.target = target;
    o.accepted = true;
    world.queueOrder(o);
  }
  void moveTo(int unitId, BWAPI::Position at) {
    queue(unitId, "rightClick");
    world.pendingOrders.back().position = at;
  }
  void useTech(int unitId, BWAPI::TechType tech, std::optional<BWAPI::Position> at = std::nullopt) {
    sim::OrderRecord o;
    o.player = unit(unitId).owner;
    o.unit = unitId;
    o.order = "useTech";
    o.tech = tech;
    o.position = at;
    o.accepted = true;
    world.queueOrder(o);
  }
  // Keeps a unit from picking fights by itself: it stands with a move order done.
  void passive(int unitId) { unit(unitId).order = BWAPI::Orders::Move; }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) sim::engine::stepFrame(world);
  }
  // Steps until the condition holds; the frames it took, or -1 after limit frames.
  template <class Condition>
  int stepUntil(Condition condition, int limit = 5000) {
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
  bool destroyedEvent(int id) const {
    for (const sim::WorldEvent& e : world.events)
      if (e.kind == sim::WorldEvent::Kind::Destroyed && e.unit == id) return true;
    return false;
  }

  sim::World world;
};

}  // namespace vtest
