/*
 * Builds a sim::World directly in memory and drives the engine on it, with no scenario text
 * involved. Tests place units with add, queue orders already marked as accepted, and then advance
 * time with step or stepUntil, which is when the engine runs. The helpers all share the public
 * world member, in which a unit's id is also its index in world.units.
 */
#pragma once
// A small open world for combat tests: 64 x 64 tiles of open ground, player 1
// (Terran) against player 2 (Zerg), units placed by hand.

#include <BWAPI.h>

#include <optional>
#include <string>

#include "sim/engine/engine.h"
#include "sim/engine/units.h"

namespace combat_test {

namespace UT = BWAPI::UnitTypes;

class CombatWorld {
 public:
  CombatWorld() {
    BWAPI::initTypeTables();
    sim::Map& map = world.map;
    // Each build tile is 4 x 4 walk tiles, so a 64 x 64 map needs 256 x 256 walkable entries.
    map.walkable.assign(std::size_t(map.width) * 4 * map.height * 4, 1);
    map.buildable.assign(std::size_t(map.width) * map.height, 1);
    map.creep.assign(std::size_t(map.width) * map.height, 0);
    const std::size_t tiles = std::size_t(map.width) * map.height;
    const BWAPI::Race races[] = {BWAPI::Races::None, BWAPI::Races::Terran, BWAPI::Races::Zerg};
    for (int id = 0; id <= 2; ++id) {
      sim::PlayerState& p = world.players.emplace_back();
      p.id = id;
      p.race = races[id];
      if (id != 0) {
        p.minerals = p.gas = 500;
        // 3 - id names the other side: 1 gives 2 and 2 gives 1.
        p.enemies = {3 - id};
      }
      p.explored.assign(tiles, 1);
      p.visible.assign(tiles, 1);
    }
    // Fills slot 0 so that the first add gets id 1, which leaves 0 free to mean no target in
    // order.
    world.units.resize(1);
  }

  // The reference may go stale at the next add, because appending can move the units; keep the id
  // and use unit(id) instead.
  sim::UnitState& add(BWAPI::UnitType type, int owner, int x, int y) {
    const int id = int(world.units.size());
    sim::UnitState& unit = world.units.emplace_back();
    unit.id = id;
    unit.type = type;
    unit.owner = owner;
    unit.position = {x, y};
    unit.hitPoints = type.maxHitPoints();
    unit.shields = type.maxShields();
    unit.order = sim::idleOrder(type, true);
    return world.units[id];
  }

  sim::UnitState& unit(int id) { return world.units[id]; }

  // Keeps a unit from picking fights by itself: it stands with a move order done.
  void passive(int id) { world.units[id].order = BWAPI::Orders::Move; }

  void order(int unit, const std::string& kind, int target = 0) {
    sim::OrderRecord o;
    o.frame = world.frame;
    o.player = world.units[unit].owner;
    o.unit = unit;
    o.order = kind;
    if (target) o.target = target;
    o.accepted = true;
    world.queueOrder(o);
  }

  void moveTo(int unit, BWAPI::Position at) {
    order(unit, "rightClick");
    // Relies on queueOrder having put the new record last.
    world.pendingOrders.back().position = at;
  }

  void useTech(int unit, BWAPI::TechType tech, std::optional<BWAPI::Position> at = std::nullopt) {
    sim::OrderRecord o;
    o.player = world.units[unit].owner;
    o.unit = unit;
    o.order = "useTech";
    o.tech = tech;
    o.position = at;
    o.accepted = true;
    world.queueOrder(o);
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) sim::engine::stepFrame(world);
  }

  // Steps until the condition holds; false if it never does within the limit.
  template <class F>
  bool stepUntil(F&& done, int limit = 2000) {
    // The condition is tested before each step and once more after the last, so a limit of 0 still
    // tests it once.
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }

  bool destroyedEvent(int id) const {
    for (const sim::WorldEvent& e : world.events)
      if (e.kind == sim::WorldEvent::Kind::Destroyed && e.unit == id) return true;
    return false;
  }

  sim::World world;
};

}  // namespace combat_test
