// One frame of the match: orders first, then every unit in id order, then vision.

#include "sim/engine/engine.h"

#include <BWAPI/GameConstants.h>

#include <algorithm>

#include "sim/compensation.h"
#include "sim/engine/collision.h"
#include "sim/engine/combat.h"
#include "sim/engine/construction.h"
#include "sim/engine/economy.h"
#include "sim/engine/movement.h"
#include "sim/engine/orders.h"
#include "sim/engine/production.h"
#include "sim/engine/routes.h"
#include "sim/engine/vision.h"

namespace sim::engine {
namespace {

namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;
namespace GC = BWAPI::GameConstants;

// Pixels between boxes at which a worker reaches its build site or building.
constexpr double BuildReach = 8;
// Pixels at which a follower is near enough to its target, handed to advance as its reach.
constexpr double FollowReach = 16;

// Runs once, on the first step, to fill in the engine state that a world set up from outside
// lacks. Values already present, such as placed positions and running larva timers, are kept.
void initialise(World& world) {
  WorldState& state = *world.engine;
  state.initialised = true;
  // Unit references must survive spawning within a step.
  if (world.units.capacity() < std::size_t(MaxUnitId) + 1) world.units.reserve(std::size_t(MaxUnitId) + 1);
  // Unit ids are indexes into this list and 0 means no unit, so slot 0 must exist.
  if (world.units.empty()) world.units.resize(1);
  world.map.creep.resize(std::size_t(world.map.width) * world.map.height, 0);
  for (PlayerState& player : world.players) state.supplyProvided.try_emplace(player.id, player.supplyTotal);
  for (Unit& unit : world.units) {
    if (!unit.id) continue;
    UnitState& e = *unit.engine;
    if (!e.placed) {
      e.x = unit.position.x;
      e.y = unit.position.y;
      e.placed = true;
    }
    if (unit.type.has(BWAPI::ProducesLarva) && e.larvaTimer <= 0) e.larvaTimer = GC::LarvaSpawnFrames;
    if (unit.type.isBuilding() && !unit.completed && e.hitPoints256 == 0) {
      // A building set up unfinished: its progress read back from its hit points.
      e.hitPoints256 = unit.hitPoints * 256;
      const int max = std::max(1, unit.type.maxHitPoints());
      const int start = max * GC::BuildingStartHitPointsPercent / 100;
      // Reverses the growth of updateConstruction. With 500 hit points at most, a start of 50 and
      // 1000 frames, a building at 275 gets 225 x 1000 / 450 = 500 frames. The limit of one frame
      // below the build time leaves the finishing to updateConstruction.
      e.progress = std::clamp((unit.hitPoints - start) * unit.type.buildTime() / std::max(1, max - start), 0,
                              std::max(0, unit.type.buildTime() - 1));
    }
  }
  // Needs the positions set above, and must come before the orders below, which send units on
  // their way.
  rebuildObstacles(world);
  // Work already under way in a world set up by hand goes on when it is stepped.
  for (Unit& unit : world.units) {
    if (!unit.id || !unit.alive) continue;
    if (unit.type.isWorker() && unit.flags.constructing && unit.buildUnit) {
      Unit* building = findUnit(world, unit.buildUnit);
      // Only Terran buildings need their worker, so only there is the link between the two
      // restored.
      if (building && !building->completed && building->type.race() == BWAPI::Races::Terran) {
        unit.engine->activity = Activity::Construct;
        unit.engine->goalUnit = building->id;
        building->engine->builder = unit.id;
        building->buildUnit = unit.id;
      }
      continue;
    }
    const BWAPI::Order order = unit.order;
    const bool gathering = order == O::MoveToMinerals || order == O::WaitForMinerals ||
                           order == O::MiningMinerals || order == O::ReturnMinerals ||
                           order == O::MoveToGas || order == O::WaitForGas || order == O::HarvestGas ||
                           order == O::ReturnGas;
    // Despite its name this is whatever the unit's order aims at, which may be an enemy to attack.
    Unit* resource = findUnit(world, unit.orderTarget ? unit.orderTarget : unit.target);
    // So does an attack on an enemy the unit has a weapon for.
    if (order == O::AttackUnit && resource && unit.engine->combat.task == CombatTask::None &&
        weaponAgainst(unit, *resource) != BWAPI::WeaponTypes::None) {
      if (const PlayerState* owner = findPlayer(world, unit.owner);
          owner && owner->enemies.count(resource->owner)) {
        orderAttack(world, unit, *resource);
        continue;
      }
    }
    if (unit.type.isWorker() && gathering && resource &&
        (resource->type.isMineralField() || resource->type.isRefinery())) {
      // The flags alone hold no amount. It must be set before startGather, which sends a worker
      // with a load of the same kind to the depot first.
      if (unit.flags.carryingMinerals || unit.flags.carryingGas) unit.engine->carried = GC::MineralsPerTrip;
      startGather(world, unit, *resource);
    }
  }
}

void updateTransform(World& world, Unit& unit) {
  UnitState& e = *unit.engine;
  if (--e.timer > 0) return;
  e.activity = Activity::Idle;
  if (unit.order == O::LiftingOff) {
    markObstacle(world, unit, false);
    unit.flags.lifted = true;
    if (Unit* addon = findUnit(world, unit.addon)) addon->owner = NeutralPlayer;
    unit.addon = 0;
    unit.order = O::Nothing;
    return;
  }
  // A sieged tank stands in the way of paths; an unsieged one no longer does.
  if (isObstacle(unit)) markObstacle(world, unit, false);
  unit.type = e.buildType;
  e.buildType = UT::None;
  unit.order = O::PlayerGuard;
  if (isObstacle(unit)) markObstacle(world, unit, true);
}

// Carries out one frame of the unit's current activity, then the production of buildings and eggs.
// Units still incomplete go no further than construction.
void updateUnit(World& world, Unit& unit) {
  UnitState& e = *unit.engine;
  if (!unit.completed) {
    if (unit.type.isBuilding()) updateConstruction(world, unit);
    return;
  }
  switch (e.activity) {
    case Activity::Idle:
      break;
    case Activity::Move:
      if (advance(world, unit, 0)) becomeIdle(world, unit);
      break;
    case Activity::Follow:
      // The path is planned again on every 16th frame, or at once when none is left, which saves
      // planning on each frame.
      if (Unit* target = findUnit(world, e.goalUnit)) {
        // Re-aim now and then at a target that walks away.
        if (e.path.empty() || world.frame % 16 == 0) moveToUnit(world, unit, *target);
        advance(world, unit, FollowReach);
      } else {
        becomeIdle(world, unit);
      }
      break;
    case Activity::Gather:
      updateGather(world, unit);
      break;
    case Activity::Build: {
      const Box site = boxAt(e.buildType, buildingCentre(e.buildType, e.buildTile));
      // The gap is tested first, so a worker already beside the site builds without walking onto
      // it. Arriving at the end of its path also counts, and placeBuilding then decides whether
      // the site will do.
      if (boxGap(boxOf(unit), site) <= BuildReach || advance(world, unit, 0)) {
        stopMoving(unit);
        placeBuilding(world, unit);
      }
      break;
    }
    case Activity::Construct:
      // The SCV does no work here: the building advances itself while it sees this activity, and
      // finishBuilding lets the SCV go. This only catches a building that has disappeared.
      if (!findUnit(world, e.goalUnit)) becomeIdle(world, unit);
      break;
    case Activity::Resume: {
      Unit* building = findUnit(world, e.goalUnit);
      // Gives up if the building is finished or another SCV has taken it on; a builder of 0 means
      // the place is open.
      if (!building || building->completed ||
          (building->engine->builder && building->engine->builder != unit.id)) {
        becomeIdle(world, unit);
      } else if (advance(world, unit, BuildReach)) {
        // Restores both halves of the link that updateConstruction checks; goalUnit already names
        // the building.
        building->engine->builder = unit.id;
        building->buildUnit = unit.id;
        building->flags.beingConstructed = true;
        e.activity = Activity::Construct;
        unit.buildUnit = building->id;
      }
      break;
    }
    case Activity::Transform:
      updateTransform(world, unit);
      break;
  }
  // Looked up again by id because the activity may have changed the unit's type, as when a Drone
  // becomes a building, or ended its life.
  Unit& self = world.units[unit.id];
  if (self.alive && self.type.isBuilding()) {
    updateProduction(world, self);
    if (world.units[unit.id].type.has(BWAPI::ProducesLarva) ||
        world.units[unit.id].engine->morphFrom.isValid())
      updateLarvae(world, world.units[unit.id]);
  } else if (self.alive && self.type == UT::Zerg_Egg) {
    updateProduction(world, self);
  }
}

// A mineral field or geyser as the map set it out, which no loop of the step changes: untouched
// by orders, fights, abilities and sight. Nearly every field passes every test, so they are
// combined without branching.
bool untouchedResource(const Unit& unit) {
  const UnitState& e = *unit.engine;
  const CombatUnitState& c = e.combat;
  int touched = !unit.completed;
  touched |= unit.loadedIn != 0;
  touched |= unit.flags.undetected;
  touched |= unit.flags.researching;
  touched |= unit.flags.upgrading;
  touched |= e.activity != Activity::Idle;
  touched |= e.sightTileX >= 0;
  touched |= e.trainee != 0;
  touched |= !e.queue.empty();
  touched |= e.morphFrom != UT::None;  // any type at all, valid or not
  touched |= c.task != CombatTask::None;
  touched |= c.cooldown > 0;
  touched |= c.stimFrames > 0;
  touched |= c.expiresFrame >= 0;
  touched |= c.cloaked;
  touched |= c.burrowed;
  return !touched;
}

// Lists the step's actors (engine_state.h) and ends last frame's healing on the way.
void openActors(World& world) {
  WorldState& state = *world.engine;
  state.actors.clear();
  // Room for every id, so that the ids a loop runs over stay put while spawns append.
  if (state.actors.capacity() < std::size_t(MaxUnitId)) state.actors.reserve(std::size_t(MaxUnitId));
  const std::size_t count = world.units.size();
  Unit* const units = world.units.data();
  // Written through a plain pointer, which no store to a unit can move, and cut to length after.
  state.actors.resize(std::max<std::size_t>(count, 1) - 1);
  Unit** next = state.actors.data();
  for (std::size_t id = 1; id < count; ++id) {
    Unit& unit = units[id];
    unit.flags.beingHealed = false;
    if (unit.id != int(id)) continue;
    if (!unit.alive) {
      if (unit.engine->sightTileX < 0) continue;
    } else if (unit.owner == NeutralPlayer &&
               (unit.type.isMineralField() || unit.type == UT::Resource_Vespene_Geyser) &&
               untouchedResource(unit)) {
      continue;
    }
    *next++ = &unit;
  }
  state.actors.resize(std::size_t(next - state.actors.data()));
  state.actorsOpen = true;
}

struct CloseActors {
  WorldState& state;
  ~CloseActors() { state.actorsOpen = false; }
};

}  // namespace

void stepFrame(World& world) {
  if (!world.engine->initialised) initialise(world);
  applyPendingOrders(world);
  endCompensation(world);
  openActors(world);
  const CloseActors closing{*world.engine};
  updatePower(world);
  prepareCollision(world);
  // Units added during the step wait for the next one.
  for (Unit& unit : actorsOf(world)) {
    if (!unit.alive) continue;
    if (!unit.completed && unit.type.isBuilding()) {
      updateConstruction(world, unit);
      // A morphing Hatchery still makes larvae.
      if (unit.alive && unit.engine->morphFrom.isValid()) updateLarvae(world, unit);
      continue;
    }
    updateUnit(world, unit);
  }
  // Detection, abilities, weapons and deaths (combat.cpp).
  updateCombat(world);
  updateVision(world);
  world.frame++;
}

}  // namespace sim::engine
