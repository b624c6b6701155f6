#include "sim/compensation.h"

#include <BWAPI/GameConstants.h>

#include <algorithm>

#include "sim/engine/engine_state.h"
#include "sim/supply.h"

namespace sim {

using namespace BWAPI;
namespace U = UnitTypes;
namespace O = Orders;

namespace {

// The player's own copy of the unit, made on first use; nullptr when the unit
// does not exist or another player's order already owns the copy. Making a
// copy may move the others, so no pointer into the overlay is kept across it.
UnitState* overlay(World& world, int player, int id) {
  const UnitState* real = world.unit(id);
  if (real == nullptr || !real->alive) return nullptr;
  Compensation& c = world.compensation;
  if (c.slot.size() <= std::size_t(id)) c.slot.resize(std::max(std::size_t(id) + 1, world.units.size()), 0);
  std::uint32_t& slot = c.slot[std::size_t(id)];
  if (slot == 0) {
    if (c.used == c.units.size()) {
      c.units.push_back({player, *real});
    } else {
      c.units[c.used].player = player;
      c.units[c.used].state = *real;
    }
    slot = std::uint32_t(++c.used);
  }
  Compensation::Unit& entry = c.units[slot - 1];
  return entry.player == player ? &entry.state : nullptr;
}

Compensation::Stock& stockOf(World& world, int player) {
  for (Compensation::Stock& s : world.compensation.stock)
    if (s.player == player) return s;
  return world.compensation.stock.emplace_back(Compensation::Stock{player});
}

void pay(Compensation::Stock& stock, int minerals, int gas) {
  stock.minerals -= minerals;
  stock.gas -= gas;
}

// What taking a new order ends, as the engine ends it when it applies one.
void endCurrentOrder(UnitState& u) {
  u.flags.gatheringMinerals = u.flags.gatheringGas = false;
  u.flags.constructing = u.flags.repairing = u.flags.moving = false;
  if (u.type.isWorker()) {
    u.buildType = U::None;
    u.buildUnit = 0;
  }
  u.target = u.orderTarget = 0;
}

bool canMove(const UnitState& u) { return u.flags.lifted || (u.type.canMove() && !u.type.isBuilding()); }

bool isEnemyOf(const World& world, int player, int owner) {
  const PlayerState* p = world.player(player);
  return p != nullptr && p->enemies.contains(owner);
}

void showRightClick(World& world, const OrderRecord& o) {
  UnitState* u = overlay(world, o.player, o.unit);
  if (u == nullptr) return;
  if (o.position) {
    if (!canMove(*u)) return;
    endCurrentOrder(*u);
    u->order = O::Move;
    u->flags.moving = true;
    return;
  }
  const UnitState* t = o.target ? viewedUnit(world, o.player, *o.target) : nullptr;
  if (t == nullptr || !t->exists()) return;
  // What is read of the target, kept before an overlay made below may move it.
  const struct {
    int id;
    UnitType type;
    int owner;
    bool completed;
  } target{t->id, t->type, t->owner, t->completed};
  if (!canMove(*u)) {
    u->target = target.id;  // a rally point
    return;
  }
  endCurrentOrder(*u);
  u->target = u->orderTarget = target.id;
  if (u->type.isWorker() && target.type.isMineralField()) {
    u->order = O::MoveToMinerals;
    u->flags.gatheringMinerals = u->flags.moving = true;
  } else if (u->type.isWorker() && target.type.isRefinery()) {
    u->order = O::MoveToGas;
    u->flags.gatheringGas = u->flags.moving = true;
  } else if (u->type == U::Terran_SCV && target.owner == o.player && target.type.isBuilding() &&
             !target.completed && target.type.race() == Races::Terran && !target.type.isAddon()) {
    u->order = O::ConstructingBuilding;
    u->flags.constructing = true;
    u->buildType = target.type;
    if (UnitState* building = overlay(world, o.player, target.id)) building->buildUnit = o.unit;
  } else {
    u->order = isEnemyOf(world, o.player, target.owner) ? O::AttackUnit : O::Follow;
  }
}

void showCancel(World& world, const OrderRecord& o) {
  UnitState* u = overlay(world, o.player, o.unit);
  if (u == nullptr) return;
  Compensation::Stock& stock = stockOf(world, o.player);
  if (u->type == U::Zerg_Egg) {
    // An egg gives back its whole price and supply.
    stock.minerals += u->buildType.mineralPrice();
    stock.gas += u->buildType.gasPrice();
    stock.supplyUsed -= supplyCharge(u->buildType);
    return;
  }
  if (u->completed || !u->type.isBuilding()) return;
  stock.minerals += u->type.mineralPrice() * GameConstants::CancelRefundPercent / 100;
  stock.gas += u->type.gasPrice() * GameConstants::CancelRefundPercent / 100;
  const int builder = u->buildUnit;
  u->buildUnit = 0;
  if (UnitState* scv = builder ? overlay(world, o.player, builder) : nullptr;
      scv && scv->flags.constructing) {
    endCurrentOrder(*scv);
    scv->order = O::PlayerGuard;
  }
}

void show(World& world, const OrderRecord& o) {
  if (o.order == "rightClick") return showRightClick(world, o);
  if (o.order == "cancelConstruction") return showCancel(world, o);
  std::optional<int> target;
  if (o.target)
    if (const UnitState* t = viewedUnit(world, o.player, *o.target); t != nullptr && t->exists())
      target = t->id;
  const int level = world.player(o.player) ? world.player(o.player)->upgradeLevel(o.upgrade) + 1 : 1;
  UnitState* u = overlay(world, o.player, o.unit);
  if (u == nullptr) return;
  Compensation::Stock& stock = stockOf(world, o.player);
  const std::string& kind = o.order;
  if (kind == "attack" || kind == "repair") {
    if (!target) return;
    endCurrentOrder(*u);
    u->target = u->orderTarget = *target;
    u->order = kind == "attack" ? O::AttackUnit : O::Repair;
    u->flags.repairing = kind == "repair";
  } else if (kind == "build") {
    endCurrentOrder(*u);
    u->order = O::PlaceBuilding;
    u->flags.constructing = true;
    u->buildType = o.type;  // paid when it is placed
  } else if (kind == "buildAddon") {
    pay(stock, o.type.mineralPrice(), o.type.gasPrice());
    u->order = O::BuildAddon;
    u->flags.constructing = true;
    u->buildType = o.type;
  } else if (kind == "train") {
    pay(stock, o.type.mineralPrice(), o.type.gasPrice());
    stock.supplyUsed += supplyCharge(o.type);
    if (u->flags.training || u->engine->trainee != 0) u->engine->queue.push_back(o.type);
    u->flags.training = true;
  } else if (kind == "morph") {
    pay(stock, o.type.mineralPrice(), o.type.gasPrice());
    if (u->type.isBuilding()) {
      u->type = o.type;
      u->order = O::ZergBuildingMorph;
      u->flags.beingConstructed = true;
    } else {
      stock.supplyUsed += supplyCharge(o.type) - (u->type == U::Zerg_Larva ? 0 : u->type.supplyRequired());
      endCurrentOrder(*u);
      const bool cocoon = o.type == U::Zerg_Guardian || o.type == U::Zerg_Devourer;
      u->type = cocoon ? U::Zerg_Cocoon : U::Zerg_Egg;
      u->order = O::ZergUnitMorph;
    }
    u->buildType = o.type;
    u->flags.morphing = true;
    u->completed = false;
  } else if (kind == "research") {
    pay(stock, o.tech.mineralPrice(), o.tech.gasPrice());
    u->order = O::ResearchTech;
    u->flags.researching = true;
    u->researchTech = o.tech;
    u->remainingResearchTime = o.tech.researchTime();
  } else if (kind == "upgrade") {
    pay(stock, o.upgrade.mineralPrice(level), o.upgrade.gasPrice(level));
    u->order = O::Upgrade;
    u->flags.upgrading = true;
    u->researchUpgrade = o.upgrade;
    u->remainingResearchTime = o.upgrade.upgradeTime(level);
  } else if (kind == "siege") {
    u->order = O::Sieging;
  } else if (kind == "unsiege") {
    u->order = O::Unsieging;
  } else if (kind == "lift") {
    u->order = O::BuildingLiftOff;
  } else if (kind == "useTech") {
    if (o.position) {
      if (o.tech == TechTypes::Scanner_Sweep) u->order = O::CastScannerSweep;
    } else if (o.tech == TechTypes::Stim_Packs && u->hitPoints > GameConstants::StimHitPointCost) {
      u->hitPoints -= GameConstants::StimHitPointCost;
      u->flags.stimmed = true;
    }
  }
}

void clear(Compensation& c) {
  for (std::size_t i = 0; i < c.used; ++i) c.slot[std::size_t(c.units[i].state.id)] = 0;
  c.used = 0;
  c.stock.clear();
}

}  // namespace

Stock viewedStock(const World& world, int player) {
  const PlayerState* p = world.player(player);
  if (p == nullptr) return {};
  Stock stock{p->minerals, p->gas, p->supplyUsed, p->supplyTotal};
  for (const Compensation::Stock& s : world.compensation.stock)
    if (s.player == player) {
      stock.minerals += s.minerals;
      stock.gas += s.gas;
      stock.supplyUsed += s.supplyUsed;
    }
  return stock;
}

void acceptOrder(World& world, const OrderRecord& order) {
  world.queueOrder(order);
  show(world, order);
}

void endCompensation(World& world) { clear(world.compensation); }

}  // namespace sim
