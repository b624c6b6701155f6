// The gather cycle: to the resource, mine or harvest for a fixed time, carry
// the load to the nearest resource depot, turning about at either end. Travel
// is the worker's own movement (speed, acceleration, braking). After mining,
// a mineral worker stands a moment before it sets off (players' "mineral
// boosting" removes that pause), and it hands in its load at the depot.
//
// Workers do not take perfect turns at a field: one setting off from the
// depot while its field is being mined heads for a field nobody mines at that
// moment, often to find it taken on arrival; one kept waiting at a busy field
// looks once more for a free one nearby, and otherwise waits its turn. The
// wandering costs travel between fields, which is why a second worker per
// field adds well under what the first does, while at three per field every
// field has a worker in line and the fields' own limit (8 per 80 frames)
// decides, as in the game.

#include "sim/engine/economy.h"

#include <BWAPI/GameConstants.h>

#include <cmath>
#include <limits>

#include "sim/engine/movement.h"
#include "sim/engine/orders.h"
#include "sim/engine/routes.h"

namespace sim::engine {
namespace {

namespace GC = BWAPI::GameConstants;
namespace O = BWAPI::Orders;

// Pixels between boxes at which a worker reaches a resource or a depot.
constexpr double GatherReach = 6;
// A worker finding its mineral field taken tries a free one this close to it (pixels).
constexpr double SwitchFieldRange = 256;
// A worker whose field is gone looks for another this close (pixels).
constexpr double ReplacementRange = 480;
// Frames a mineral worker stands after mining (the game's half second).
constexpr int AfterMiningFrames = 12;
// Frames a mineral worker spends handing in its load; with the pause above,
// a trip to a near field takes the game's measured 176 frames or so.
constexpr int HandInFrames = 8;
// Frames a worker waits at a busy field before it looks for a free one.
constexpr int WaitBeforeLookingFrames = 20;

bool isGas(const Unit& resource) { return resource.type.isRefinery(); }

void setOrder(Unit& worker, bool gas, GatherPhase phase, int target) {
  static constexpr BWAPI::Order mineralOrders[] = {O::MoveToMinerals, O::WaitForMinerals, O::MiningMinerals,
                                                   O::ReturnMinerals};
  static constexpr BWAPI::Order gasOrders[] = {O::MoveToGas, O::WaitForGas, O::HarvestGas, O::ReturnGas};
  worker.engine->gatherPhase = phase;
  worker.order = (gas ? gasOrders : mineralOrders)[int(phase)];
  worker.target = worker.orderTarget = target;
}

void assign(World& world, Unit& worker, Unit* resource) {
  releaseResource(world, worker);
  worker.engine->resource = resource ? resource->id : 0;
  if (resource) resource->engine->assigned++;
}

Unit* nearestDepot(World& world, const Unit& worker) {
  Unit* best = nullptr;
  double bestDistance = std::numeric_limits<double>::max();
  for (Unit& unit : world.units)
    if (unit.id && unit.owner == worker.owner && isWorkingDepot(unit)) {
      const double d = unit.position.getDistance(worker.position);
      if (d < bestDistance) best = &unit, bestDistance = d;
    }
  return best;
}

// The nearest mineral field within range of the worker that passes the filter.
template <class Filter>
Unit* nearestField(World& world, const Unit& worker, double range, Filter filter) {
  Unit* best = nullptr;
  double bestDistance = range;
  for (Unit& unit : world.units) {
    if (!unit.id || !unit.alive || !unit.type.isMineralField()) continue;
    // A field is never nearer than it is along either axis, so most are ruled out
    // before the filter and the root.
    if (std::abs(double(unit.position.x) - double(worker.position.x)) >= bestDistance ||
        std::abs(double(unit.position.y) - double(worker.position.y)) >= bestDistance || !filter(unit))
      continue;
    const double d = unit.position.getDistance(worker.position);
    if (d < bestDistance) best = &unit, bestDistance = d;
  }
  return best;
}

// A field near the busy one that nobody mines at this moment, as the game's
// workers look for one when they arrive at a busy field.
Unit* freeFieldNear(World& world, const Unit& worker, const Unit& taken) {
  return nearestField(world, worker, SwitchFieldRange * 2, [&](const Unit& field) {
    return field.id != taken.id && field.engine->harvester == 0 &&
           field.position.getDistance(taken.position) < SwitchFieldRange;
  });
}

// A mineral worker whose field ran out takes up the nearest other one, as the game's
// workers do; a gas worker has none to take.
Unit* replacementField(World& world, const Unit& worker) {
  if (!worker.flags.gatheringMinerals) return nullptr;
  return nearestField(world, worker, ReplacementRange, [](const Unit&) { return true; });
}

// Frames a worker spends turning about at either end of a trip: half a
// circle (128 of the game's 256 directions) at its turn rate per frame.
int turnAroundFrames(UnitType type) {
  const int rate = type.data().turnRadius;
  return rate > 0 ? (128 + rate - 1) / rate : 0;
}

void goToResource(World& world, Unit& worker, Unit& resource, int turnFrames = 0) {
  setOrder(worker, isGas(resource), GatherPhase::ToResource, resource.id);
  worker.engine->timer = turnFrames;
  moveToUnit(world, worker, resource);
}

void stopGathering(World& world, Unit& worker) { becomeIdle(world, worker); }

void deposit(World& world, Unit& worker) {
  UnitState& e = *worker.engine;
  if (PlayerState* owner = findPlayer(world, worker.owner)) {
    PlayerStats& stats = world.engine->stats[worker.owner];
    if (worker.flags.carryingGas) {
      owner->gas += e.carried;
      stats.gasGathered += e.carried;
    } else {
      owner->minerals += e.carried;
      stats.mineralsGathered += e.carried;
    }
  }
  e.carried = 0;
  worker.flags.carryingGas = worker.flags.carryingMinerals = false;
}

}  // namespace

void releaseResource(World& world, Unit& worker) {
  UnitState& e = *worker.engine;
  if (e.resource == 0) return;
  if (Unit* resource = findUnit(world, e.resource)) {
    if (resource->engine->assigned > 0) resource->engine->assigned--;
    if (resource->engine->harvester == worker.id) resource->engine->harvester = 0;
  }
  e.resource = 0;
}

void startGather(World& world, Unit& worker, Unit& resource) {
  assign(world, worker, &resource);
  worker.engine->activity = Activity::Gather;
  worker.flags.gatheringGas = isGas(resource);
  worker.flags.gatheringMinerals = !isGas(resource);
  const bool carryingSameKind = isGas(resource) ? worker.flags.carryingGas : worker.flags.carryingMinerals;
  if (worker.engine->carried > 0 && carryingSameKind) {
    returnCargo(world, worker);
  } else {
    goToResource(world, worker, resource);
  }
}

void returnCargo(World& world, Unit& worker) {
  const bool gas = worker.flags.carryingGas;
  worker.engine->activity = Activity::Gather;
  worker.engine->timer = 0;
  Unit* depot = nearestDepot(world, worker);
  setOrder(worker, gas, GatherPhase::Returning, depot ? depot->id : 0);
  if (depot) {
    moveToUnit(world, worker, *depot);
  } else {
    stopMoving(worker);
    worker.engine->goalUnit = 0;
  }
}

namespace {

// Everything of a frame of the cycle but counting down and waiting, which updateGather has ended
// before this is entered, given the resource as updateGather found it.
__attribute__((noinline)) void stepGather(World& world, Unit& worker, Unit* resource) {
  UnitState& e = *worker.engine;
  switch (e.gatherPhase) {
    case GatherPhase::ToResource:
    case GatherPhase::Waiting: {
      if (!resource) {
        Unit* other = replacementField(world, worker);
        if (!other) return stopGathering(world, worker);
        assign(world, worker, other);
        return goToResource(world, worker, *other);
      }
      if (e.gatherPhase == GatherPhase::ToResource && !advance(world, worker, GatherReach)) return;
      if (resource->engine->harvester == 0) {
        resource->engine->harvester = worker.id;
        e.timer = isGas(*resource) ? GC::GasGatherFrames : GC::MineralGatherFrames;
        setOrder(worker, isGas(*resource), GatherPhase::Harvesting, resource->id);
        return;
      }
      if (e.gatherPhase == GatherPhase::ToResource) {
        e.waitFrame = world.frame;
        setOrder(worker, isGas(*resource), GatherPhase::Waiting, resource->id);
      } else if (!isGas(*resource) && world.frame - e.waitFrame == WaitBeforeLookingFrames) {
        if (Unit* other = freeFieldNear(world, worker, *resource)) {
          assign(world, worker, other);
          return goToResource(world, worker, *other);
        }
      }
      return;
    }
    case GatherPhase::Harvesting: {
      if (!resource) return stopGathering(world, worker);
      resource->engine->harvester = 0;
      const bool gas = isGas(*resource);
      int amount;
      if (gas) {
        amount =
            resource->resources > 0 ? std::min(GC::GasPerTrip, resource->resources) : GC::DepletedGasPerTrip;
      } else {
        amount = std::min(GC::MineralsPerTrip, resource->resources);
      }
      resource->resources -= std::min(amount, resource->resources);
      e.carried = amount;
      worker.flags.carryingGas = gas;
      worker.flags.carryingMinerals = !gas;
      if (!gas && resource->resources <= 0) removeUnit(world, *resource, Removal::Destroyed);
      returnCargo(world, worker);
      e.timer = turnAroundFrames(worker.type) + (gas ? 0 : AfterMiningFrames);
      return;
    }
    case GatherPhase::Returning: {
      Unit* depot = e.goalUnit ? findUnit(world, e.goalUnit) : nullptr;
      if (!depot || !isWorkingDepot(*depot) || depot->owner != worker.owner) {
        // Depot lost on the way (or none yet): look again.
        if (!nearestDepot(world, worker)) return;
        return returnCargo(world, worker);
      }
      if (!advance(world, worker, GatherReach)) return;
      deposit(world, worker);
      if (!resource) {
        Unit* other = replacementField(world, worker);
        if (!other) return stopGathering(world, worker);
        assign(world, worker, other);
        resource = other;
      } else if (!isGas(*resource) && resource->engine->harvester != 0) {
        if (Unit* other = freeFieldNear(world, worker, *resource)) {
          assign(world, worker, other);
          resource = other;
        }
      }
      return goToResource(world, worker, *resource,
                          turnAroundFrames(worker.type) + (isGas(*resource) ? 0 : HandInFrames));
    }
  }
}

}  // namespace

void updateGather(World& world, Unit& worker) {
  UnitState& e = *worker.engine;
  Unit* resource = findUnit(world, e.resource);
  if (resource && isGas(*resource) && (!resource->completed || resource->owner != worker.owner))
    resource = nullptr;
  // Most frames of the cycle only count down or wait: those end here, as stepGather would end them.
  switch (e.gatherPhase) {
    case GatherPhase::ToResource:
      if (resource && e.timer > 0) {
        --e.timer;
        return;
      }
      break;
    case GatherPhase::Waiting:
      if (resource && resource->engine->harvester != 0 &&
          (isGas(*resource) || world.frame - e.waitFrame != WaitBeforeLookingFrames))
        return;
      break;
    case GatherPhase::Harvesting:
      if (resource && e.timer > 1) {
        --e.timer;
        return;
      }
      break;
    case GatherPhase::Returning:
      if (e.timer > 0) {
        const Unit* depot = e.goalUnit ? findUnit(world, e.goalUnit) : nullptr;
        if (depot && isWorkingDepot(*depot) && depot->owner == worker.owner) {
          --e.timer;
          return;
        }
      }
      break;
  }
  stepGather(world, worker, resource);
}

}  // namespace sim::engine
