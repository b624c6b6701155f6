// Applying the orders the bots issued. Each was checked when issued; what a
// step does may have changed the state since (two orders paid from one stock),
// so costs and targets are checked again here and a stale order has no effect.

#include "sim/engine/orders.h"

#include <BWAPI/GameConstants.h>

#include <vector>

#include "sim/engine/abilities.h"
#include "sim/engine/construction.h"
#include "sim/engine/economy.h"
#include "sim/engine/movement.h"
#include "sim/engine/routes.h"

namespace sim::engine {
namespace {

namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;
namespace GC = BWAPI::GameConstants;

bool canPay(const PlayerState& player, int minerals, int gas) {
  return player.minerals >= minerals && player.gas >= gas;
}

void pay(PlayerState& player, int minerals, int gas) {
  player.minerals -= minerals;
  player.gas -= gas;
}

void refund(PlayerState& player, UnitType type, int percent) {
  player.minerals += type.mineralPrice() * percent / 100;
  player.gas += type.gasPrice() * percent / 100;
}

bool isEnemy(World& world, const Unit& unit, const Unit& other) {
  const PlayerState* owner = findPlayer(world, unit.owner);
  return owner && owner->enemies.count(other.owner) > 0;
}

void follow(World& world, Unit& unit, Unit& target, BWAPI::Order order) {
  unit.engine->activity = Activity::Follow;
  unit.order = order;
  unit.target = unit.orderTarget = target.id;
  moveToUnit(world, unit, target);
}

void rightClickUnit(World& world, Unit& unit, Unit& target) {
  const int previousResource = unit.engine->resource;
  becomeIdle(world, unit);
  const bool worker = unit.type.isWorker();
  if (worker && target.type.isMineralField()) return startGather(world, unit, target);
  if (worker && target.type.isRefinery() && target.owner == unit.owner && target.completed)
    return startGather(world, unit, target);
  if (worker && unit.engine->carried > 0 && target.owner == unit.owner && isWorkingDepot(target)) {
    if (Unit* resource = findUnit(world, previousResource)) {
      resource->engine->assigned++;
      unit.engine->resource = resource->id;
      unit.flags.gatheringGas = resource->type.isRefinery();
      unit.flags.gatheringMinerals = !unit.flags.gatheringGas;
    }
    return returnCargo(world, unit);
  }
  if (unit.type == UT::Terran_SCV && target.owner == unit.owner && target.type.isBuilding() &&
      !target.completed && target.type.race() == BWAPI::Races::Terran && target.engine->builder == 0 &&
      !target.type.isAddon()) {
    unit.engine->activity = Activity::Resume;
    unit.order = O::ConstructingBuilding;
    unit.flags.constructing = true;
    unit.buildType = target.type;
    unit.target = unit.orderTarget = target.id;
    moveToUnit(world, unit, target);
    return;
  }
  if (!unit.type.canMove() && !unit.flags.lifted) return;
  follow(world, unit, target, isEnemy(world, unit, target) ? O::AttackUnit : O::Follow);
}

void rightClickPosition(World& world, Unit& unit, Position position) {
  std::vector<Position> kept = pathKeptFor(world, unit, position);
  becomeIdle(world, unit);
  if (!unit.type.canMove() && !unit.flags.lifted) return;
  unit.engine->activity = Activity::Move;
  unit.order = O::Move;
  if (!kept.empty()) return resumePath(unit, position, std::move(kept));
  moveToPosition(world, unit, position);
}

void build(World& world, Unit& worker, UnitType type, TilePosition tile) {
  becomeIdle(world, worker);
  UnitState& e = *worker.engine;
  e.activity = Activity::Build;
  e.buildType = type;
  e.buildTile = tile;
  worker.order = O::PlaceBuilding;
  worker.flags.constructing = true;
  worker.buildType = type;
  worker.buildUnit = 0;
  moveToPosition(world, worker, nearestPointOf(boxAt(type, buildingCentre(type, tile)), worker.position));
}

void buildAddon(World& world, Unit& parent, PlayerState& player, UnitType type) {
  if (!parent.completed || parent.addon != 0 || parent.flags.lifted ||
      !canPay(player, type.mineralPrice(), type.gasPrice()))
    return;
  const TilePosition tile = GC::addonTile(buildingTopLeft(parent.type, parent.position));
  if (!siteIsLegal(world, type, tile, parent.id)) return;
  pay(player, type.mineralPrice(), type.gasPrice());
  const int parentId = parent.id;
  Unit& addon = spawnUnit(world, type, parent.owner, buildingCentre(type, tile), false);
  addon.order = O::IncompleteBuilding;
  addon.engine->producer = parentId;
  addon.engine->hitPoints256 = type.maxHitPoints() * 256 * GC::BuildingStartHitPointsPercent / 100;
  addon.hitPoints = addon.engine->hitPoints256 / 256;
  Unit& owner = world.units[parentId];
  owner.addon = addon.id;
  owner.flags.constructing = true;
  owner.order = O::BuildAddon;
  owner.buildType = type;
  noteStarted(world, owner.owner, type);
}

void train(Unit& producer, PlayerState& player, UnitType type) {
  // The game's queue holds five, paid for when queued; supply is taken when each starts.
  if (!producer.completed || producer.flags.lifted) return;
  const int queued = int(producer.engine->queue.size()) + (producer.engine->trainee ? 1 : 0);
  if (queued >= 5 || !canPay(player, type.mineralPrice(), type.gasPrice())) return;
  pay(player, type.mineralPrice(), type.gasPrice());
  producer.engine->queue.push_back(type);
}

void morph(World& world, Unit& unit, PlayerState& player, UnitType type) {
  if (!canPay(player, type.mineralPrice(), type.gasPrice())) return;
  if (unit.type == UT::Zerg_Larva) {
    if (player.supplyTotal - player.supplyUsed < supplyCost(type)) return;
    pay(player, type.mineralPrice(), type.gasPrice());
    player.supplyUsed += supplyCost(type);
    unit.type = UT::Zerg_Egg;
    unit.buildType = type;
    unit.flags.morphing = true;
    unit.order = O::ZergUnitMorph;
    unit.hitPoints = UT::Zerg_Egg.maxHitPoints();
    unit.engine->progress = 0;
    noteStarted(world, unit.owner, type);
    return;
  }
  if (!unit.type.isBuilding() || !unit.completed || unit.flags.morphing) return;
  pay(player, type.mineralPrice(), type.gasPrice());
  unit.engine->morphFrom = unit.type;
  unit.engine->progress = 0;
  unit.type = type;
  unit.completed = false;
  unit.flags.morphing = true;
  unit.flags.beingConstructed = true;
  unit.buildType = type;
  unit.order = O::ZergBuildingMorph;
  noteStarted(world, unit.owner, type);
}

void research(Unit& building, PlayerState& player, BWAPI::TechType tech) {
  if (!building.completed || building.flags.researching || building.flags.upgrading) return;
  if (player.researched.count(tech) || !canPay(player, tech.mineralPrice(), tech.gasPrice())) return;
  pay(player, tech.mineralPrice(), tech.gasPrice());
  building.engine->researching = tech;
  building.researchTech = tech;
  building.flags.researching = true;
  building.order = O::ResearchTech;
  building.remainingResearchTime = tech.researchTime();
}

void upgrade(Unit& building, PlayerState& player, BWAPI::UpgradeType upgrade) {
  if (!building.completed || building.flags.researching || building.flags.upgrading) return;
  const auto current = player.upgrades.find(upgrade);
  const int level = (current == player.upgrades.end() ? 0 : current->second) + 1;
  if (level > upgrade.maxLevel()) return;
  if (!canPay(player, upgrade.mineralPrice(level), upgrade.gasPrice(level))) return;
  pay(player, upgrade.mineralPrice(level), upgrade.gasPrice(level));
  building.engine->upgrading = upgrade;
  building.researchUpgrade = upgrade;
  building.flags.upgrading = true;
  building.order = O::Upgrade;
  building.remainingResearchTime = upgrade.upgradeTime(level);
}

// A geyser hidden under a gas building that is gone stands again.
void restoreGeyser(World& world, int geyserId, int resources) {
  if (geyserId <= 0 || geyserId >= int(world.units.size())) return;
  Unit& geyser = world.units[geyserId];
  if (geyser.id != geyserId || geyser.alive || geyser.type != UT::Resource_Vespene_Geyser) return;
  geyser.alive = true;
  geyser.resources = resources;
  markObstacle(world, geyser, true);
}

void cancelConstruction(World& world, Unit& unit, PlayerState& player) {
  UnitState& e = *unit.engine;
  if (unit.type == UT::Zerg_Egg) {
    // An egg gives back its whole price and supply and turns back into a Larva.
    refund(player, unit.buildType, 100);
    player.supplyUsed -= supplyCost(unit.buildType);
    unit.type = UT::Zerg_Larva;
    unit.buildType = UT::None;
    unit.flags.morphing = false;
    unit.order = O::Larva;
    unit.hitPoints = UT::Zerg_Larva.maxHitPoints();
    return;
  }
  if (unit.completed || !unit.type.isBuilding()) return;
  refund(player, unit.type, GC::CancelRefundPercent);
  if (e.morphFrom.isValid()) {
    // A Lair or Sunken Colony going back to what it was.
    unit.type = e.morphFrom;
    e.morphFrom = UT::None;
    unit.completed = true;
    unit.flags.morphing = unit.flags.beingConstructed = false;
    unit.buildType = UT::None;
    unit.order = idleOrder(unit.type, true);
    return;
  }
  if (e.fromWorker) {
    // The Drone comes back where the building stood.
    markObstacle(world, unit, false);
    if (unit.type.isRefinery()) restoreGeyser(world, e.producer, unit.resources);
    unit.type = UT::Zerg_Drone;
    unit.completed = true;
    unit.flags = UnitFlags{};
    unit.buildType = UT::None;
    unit.hitPoints = UT::Zerg_Drone.maxHitPoints();
    unit.order = O::PlayerGuard;
    e = UnitState{};
    e.x = unit.position.x;
    e.y = unit.position.y;
    e.placed = true;
    player.supplyUsed += UT::Zerg_Drone.supplyRequired();
    return;
  }
  if (Unit* builder = findUnit(world, e.builder);
      builder && builder->engine->goalUnit == unit.id && builder->engine->activity == Activity::Construct) {
    becomeIdle(world, *builder);
  }
  if (Unit* parent = findUnit(world, e.producer); parent && parent->addon == unit.id) {
    parent->addon = 0;
    parent->flags.constructing = false;
    parent->buildType = UT::None;
    parent->order = idleOrder(parent->type, true);
  }
  const int id = unit.id;
  const bool refinery = unit.type.isRefinery();
  const int resources = unit.resources;
  removeUnit(world, unit, Removal::Cancelled);
  if (refinery) restoreGeyser(world, world.units[id].engine->producer, resources);
}

void siegeOrLift(World& world, Unit& unit, BWAPI::Order order, UnitType becomes, int frames) {
  becomeIdle(world, unit);
  unit.engine->activity = Activity::Transform;
  unit.engine->buildType = becomes;
  unit.engine->timer = frames;
  unit.order = order;
}

void apply(World& world, const OrderRecord& order) {
  Unit* unit = findUnit(world, order.unit);
  PlayerState* player = findPlayer(world, order.player);
  if (!unit || !player || unit->owner != order.player) return;
  if (unit->engine->activity == Activity::Transform) return;  // busy until the change is done
  // Fighting and ability orders (attack, repair, useTech, right-clicks on enemies, Bunkers, heal targets);
  // repair and useTech end there whatever the unit.
  if (applyCombatOrder(world, *unit, order)) return;
  Unit* target = order.target ? findUnit(world, *order.target) : nullptr;
  const std::string& kind = order.order;
  if (kind == "rightClick") {
    if (target) return rightClickUnit(world, *unit, *target);
    if (order.position) return rightClickPosition(world, *unit, *order.position);
  } else if (kind == "attack") {
    if (!target) return;
    becomeIdle(world, *unit);
    follow(world, *unit, *target, O::AttackUnit);
  } else if (kind == "build") {
    if (order.tile && unit->type.isWorker() && unit->completed) build(world, *unit, order.type, *order.tile);
  } else if (kind == "buildAddon") {
    buildAddon(world, *unit, *player, order.type);
  } else if (kind == "train") {
    train(*unit, *player, order.type);
  } else if (kind == "morph") {
    morph(world, *unit, *player, order.type);
  } else if (kind == "research") {
    research(*unit, *player, order.tech);
  } else if (kind == "upgrade") {
    upgrade(*unit, *player, order.upgrade);
  } else if (kind == "siege") {
    if (unit->type == UT::Terran_Siege_Tank_Tank_Mode)
      siegeOrLift(world, *unit, O::Sieging, UT::Terran_Siege_Tank_Siege_Mode, GC::SiegeFrames);
  } else if (kind == "unsiege") {
    if (unit->type == UT::Terran_Siege_Tank_Siege_Mode)
      siegeOrLift(world, *unit, O::Unsieging, UT::Terran_Siege_Tank_Tank_Mode, GC::UnsiegeFrames);
  } else if (kind == "lift") {
    if (unit->type.has(BWAPI::FlyingBuilding) && unit->completed && !unit->flags.lifted &&
        !unit->flags.training && !unit->flags.researching && !unit->flags.upgrading)
      siegeOrLift(world, *unit, O::LiftingOff, unit->type, GC::LiftOffFrames);
  } else if (kind == "cancelConstruction") {
    cancelConstruction(world, *unit, *player);
  }
  // useTech: abilities come with combat.
}

}  // namespace

void becomeIdle(World& world, Unit& unit) {
  UnitState& e = *unit.engine;
  if (e.activity == Activity::Construct) {
    // An abandoned building waits, unfinished, for an SCV to take it up.
    if (Unit* building = findUnit(world, e.goalUnit); building && building->engine->builder == unit.id) {
      building->engine->builder = 0;
      building->buildUnit = 0;
      building->flags.beingConstructed = false;
    }
  }
  if (e.activity == Activity::Transform) return;  // siege, unsiege and lift-off run to their end
  releaseResource(world, unit);
  dropPath(unit);
  e.activity = Activity::Idle;
  e.goalUnit = 0;
  unit.flags.gatheringGas = unit.flags.gatheringMinerals = false;
  unit.flags.constructing = unit.flags.repairing = false;
  if (unit.type.isWorker()) {
    unit.buildType = UT::None;
    unit.buildUnit = 0;
  }
  unit.target = unit.orderTarget = 0;
  if (unit.completed && !unit.flags.morphing && !unit.flags.training && !unit.flags.researching &&
      !unit.flags.upgrading && !(unit.type.isBuilding() && unit.flags.constructing))
    unit.order = unit.flags.lifted ? O::Nothing : idleOrder(unit.type, true);
}

void applyPendingOrders(World& world) {
  // The frame's orders move into a kept list and the world gets that list's room back, so neither
  // allocates once both have grown. Each is carried out in turn: a later order to a unit overrides
  // what an earlier one set, and two trains queue two.
  std::vector<OrderRecord>& orders = world.engine->appliedOrders;
  orders.swap(world.pendingOrders);
  for (const OrderRecord& order : orders)
    if (order.accepted) apply(world, order);
  orders.clear();
}

}  // namespace sim::engine
