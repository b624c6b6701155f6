// Abilities and support. Rates are the engine's, in 1/256 of a point per frame.

#include "sim/engine/abilities.h"

#include <BWAPI/GameConstants.h>

#include <algorithm>
#include <climits>

#include "sim/engine/combat.h"
#include "sim/engine/movement.h"
#include "sim/engine/orders.h"
#include "sim/engine/routes.h"

namespace sim::engine {
namespace {

namespace UT = BWAPI::UnitTypes;
namespace TT = BWAPI::TechTypes;
namespace O = BWAPI::Orders;
namespace GC = BWAPI::GameConstants;

// Idle Medics look for someone to heal on one frame in this many.
constexpr int MedicScanPeriod = 8;

bool isEnemyOf(const World& world, int player, const Unit& other) {
  const PlayerState* state = world.player(player);
  return state && state->enemies.count(other.owner) > 0;
}

long long exactOf(const Unit& unit) {
  return (long long)unit.hitPoints * 256 - unit.engine->combat.hitPointLoss256;
}

bool isDamaged(const Unit& unit) { return exactOf(unit) < (long long)unit.type.maxHitPoints() * 256; }

bool canBeHealed(const Unit& medic, const Unit& target) {
  return target.exists() && target.id != medic.id && target.owner == medic.owner && target.completed &&
         target.loadedIn == 0 && target.type.isOrganic() && !target.type.isBuilding() && !isAirborne(target);
}

bool canBeRepaired(const Unit& scv, const Unit& target) {
  if (!target.exists() || target.id == scv.id || target.owner != scv.owner || !target.completed) return false;
  if (target.loadedIn != 0) return false;
  return target.type.isMechanical() &&
         (!target.type.isBuilding() || target.type.race() == BWAPI::Races::Terran);
}

bool isInfantry(UnitType type) {
  return type.race() == BWAPI::Races::Terran && type.isOrganic() && !type.isBuilding() && !type.isFlyer() &&
         type.data().spaceRequired == 1;
}

long long exactEnergy(const Unit& unit) {
  return (long long)unit.energy * 256 + unit.engine->combat.energy256;
}

void setExactEnergy(const World& world, Unit& unit, long long exact) {
  exact = std::clamp<long long>(exact, 0, (long long)maxEnergyOf(world, unit) * 256);
  unit.energy = int(exact / 256);
  unit.engine->combat.energy256 = int(exact % 256);
}

void endTask(World& world, Unit& unit) {
  clearCombatTask(unit);
  becomeIdle(world, unit);
}

void startTask(World& world, Unit& unit, CombatTask task, Unit& target, BWAPI::Order order) {
  becomeIdle(world, unit);
  clearCombatTask(unit);
  unit.engine->combat.task = task;
  unit.engine->combat.taskTarget = target.id;
  unit.order = order;
  unit.target = unit.orderTarget = target.id;
}

// Walks towards the target; true once within reach (boxes, pixels).
bool closeIn(World& world, Unit& unit, const Unit& target, int reach) {
  CombatUnitState& c = unit.engine->combat;
  if (boxGap(boxOf(unit), boxOf(target)) <= reach) {
    if (unit.flags.moving) stopMoving(unit);
    c.pathPlanned = false;
    return true;
  }
  const Position at = target.position;
  if (!c.pathPlanned || std::abs(at.x - c.plannedTo.x) + std::abs(at.y - c.plannedTo.y) > 32) {
    moveToUnit(world, unit, target);
    c.plannedTo = at;
    c.pathPlanned = true;
  }
  return advance(world, unit, reach);
}

void updateHeal(World& world, Unit& medic) {
  Unit* target = findUnit(world, medic.engine->combat.taskTarget);
  if (!target || !canBeHealed(medic, *target) || !isDamaged(*target)) return endTask(world, medic);
  if (!closeIn(world, medic, *target, HealReach)) return;
  if (exactEnergy(medic) < GC::MedicHealEnergy) return endTask(world, medic);
  setExactEnergy(world, medic, exactEnergy(medic) - GC::MedicHealEnergy);
  addHitPoints256(*target, GC::MedicHealHitPoints);
  target->flags.beingHealed = true;
}

// A full repair costs a third of the price, charged as the hit points come.
bool payRepair(World& world, Unit& scv, const Unit& target, int amount256) {
  PlayerState* owner = findPlayer(world, scv.owner);
  if (!owner) return false;
  CombatUnitState& c = scv.engine->combat;
  const long long unit = 3LL * 256 * target.type.maxHitPoints();
  const long long minerals = c.repairMineralDebt + (long long)amount256 * target.type.mineralPrice();
  const long long gas = c.repairGasDebt + (long long)amount256 * target.type.gasPrice();
  const int mineralBill = int(minerals / unit), gasBill = int(gas / unit);
  if (owner->minerals < mineralBill || owner->gas < gasBill) return false;
  owner->minerals -= mineralBill;
  owner->gas -= gasBill;
  c.repairMineralDebt = minerals - mineralBill * unit;
  c.repairGasDebt = gas - gasBill * unit;
  return true;
}

void updateRepair(World& world, Unit& scv) {
  Unit* target = findUnit(world, scv.engine->combat.taskTarget);
  if (!target || !canBeRepaired(scv, *target) || !isDamaged(*target)) return endTask(world, scv);
  scv.flags.repairing = true;
  if (!closeIn(world, scv, *target, RepairReach)) return;
  const long long missing = (long long)target->type.maxHitPoints() * 256 - exactHitPoints(*target);
  const int amount = int(std::min<long long>(missing, GC::repairRate(target->type)));
  if (!payRepair(world, scv, *target, amount)) return endTask(world, scv);
  addHitPoints256(*target, amount);
}

void updateBunkerEntry(World& world, Unit& unit) {
  Unit* bunker = findUnit(world, unit.engine->combat.taskTarget);
  if (!bunker || !canLoadInto(world, unit, *bunker)) return endTask(world, unit);
  if (!closeIn(world, unit, *bunker, BunkerEntryReach)) return;
  loadInto(world, unit, *bunker);
}

void autoHeal(World& world, Unit& medic) {
  if (exactEnergy(medic) < GC::MedicHealEnergy) return;
  Unit* best = nullptr;
  double bestGap = MedicAutoHealRange + 1;
  for (Unit& other : world.units) {
    if (!canBeHealed(medic, other) || !isDamaged(other)) continue;
    if (std::abs(other.position.x - medic.position.x) > 160 ||
        std::abs(other.position.y - medic.position.y) > 160)
      continue;
    const double gap = boxGap(boxOf(medic), boxOf(other));
    if (gap < bestGap) best = &other, bestGap = gap;
  }
  if (!best) return;
  startTask(world, medic, CombatTask::Heal, *best, O::MedicHeal);
  medic.engine->combat.acquired = true;
}

void regenerate(const World& world, Unit& unit) {
  const UnitType type = unit.type;
  // The type's row read once: most units (workers, Marines) regenerate nothing.
  const BWAPI::UnitTypeData& d = type.data();
  if (d.maxEnergy <= 0 && d.maxShields <= 0 && !(d.flags & (BWAPI::RegeneratesHp | BWAPI::Building))) return;
  CombatUnitState& c = unit.engine->combat;
  if (d.maxEnergy > 0 && unit.energy < maxEnergyOf(world, unit))
    setExactEnergy(world, unit, exactEnergy(unit) + GC::EnergyRegen);
  if (d.maxShields > 0 && unit.shields < d.maxShields) {
    const int exact = std::min(d.maxShields * 256, unit.shields * 256 + c.shield256 + GC::ShieldRegen);
    unit.shields = exact / 256;
    c.shield256 = exact % 256;
  }
  if ((d.flags & BWAPI::RegeneratesHp) && isDamaged(unit)) addHitPoints256(unit, GC::ZergHitPointRegen);
  if ((d.flags & BWAPI::Building) && d.race == BWAPI::Races::Terran && !unit.flags.lifted &&
      unit.hitPoints * 100 < d.maxHitPoints * BurningThresholdPercent)
    addHitPoints256(unit, -GC::BurningBuildingHitPointLoss);
}

bool isSpellcasterTask(CombatTask task) {
  return task == CombatTask::Heal || task == CombatTask::Repair || task == CombatTask::EnterBunker;
}

}  // namespace

long long exactHitPoints(const Unit& unit) {
  return (long long)unit.hitPoints * 256 - unit.engine->combat.hitPointLoss256;
}

void addHitPoints256(Unit& unit, long long amount) {
  const long long exact =
      std::clamp<long long>(exactHitPoints(unit) + amount, 0, (long long)unit.type.maxHitPoints() * 256);
  unit.hitPoints = int((exact + 255) / 256);
  unit.engine->combat.hitPointLoss256 = int((long long)unit.hitPoints * 256 - exact);
}

bool useStimPacks(World& world, Unit& unit) {
  const PlayerState* owner = world.player(unit.owner);
  if (!owner || !owner->researched.count(TT::Stim_Packs) || !unit.completed || unit.loadedIn != 0)
    return false;
  if (unit.type != UT::Terran_Marine && unit.type != UT::Terran_Firebat) return false;
  if (unit.hitPoints < GC::StimMinHitPoints) return false;
  addHitPoints256(unit, -256LL * GC::StimHitPointCost);
  unit.engine->combat.stimFrames = GC::StimDurationFrames;
  unit.flags.stimmed = true;
  return true;
}

void giveStartingEnergy(Unit& unit) {
  if (unit.type.maxEnergy() <= 0) return;
  // Below every maximum, upgraded or not.
  unit.energy = std::min(GC::StartingEnergy, unit.type.maxEnergy());
  unit.engine->combat.energy256 = 0;
}

bool castScannerSweep(World& world, Unit& comsat, Position at) {
  if (comsat.type != UT::Terran_Comsat_Station || !comsat.completed || !world.map.insidePixel(at))
    return false;
  const long long cost = 256LL * TT::Scanner_Sweep.energyCost();
  if (exactEnergy(comsat) < cost) return false;
  setExactEnergy(world, comsat, exactEnergy(comsat) - cost);
  const int owner = comsat.owner;
  Unit& sweep = spawnUnit(world, UT::Spell_Scanner_Sweep, owner, at, true);
  // Near the largest frame number the sweep lasts to the end of the count.
  sweep.engine->combat.expiresFrame =
      int(std::min<long long>(INT_MAX, static_cast<long long>(world.frame) + GC::ScannerSweepDurationFrames));
  return true;
}

int loadedSpace(const World& world, const Unit& holder) {
  int space = 0;
  for (const Unit& unit : world.units)
    if (unit.exists() && unit.loadedIn == holder.id) space += std::max(1, unit.type.data().spaceRequired);
  return space;
}

bool canLoadInto(const World& world, const Unit& unit, const Unit& bunker) {
  if (bunker.type != UT::Terran_Bunker || !bunker.exists() || !bunker.completed || bunker.owner != unit.owner)
    return false;
  if (!isInfantry(unit.type) || !unit.completed || unit.loadedIn != 0) return false;
  return loadedSpace(world, bunker) + unit.type.data().spaceRequired <= bunker.type.data().spaceProvided;
}

bool loadInto(World& world, Unit& unit, Unit& bunker) {
  if (!canLoadInto(world, unit, bunker)) return false;
  becomeIdle(world, unit);
  clearCombatTask(unit);
  unit.flags.stimmed = unit.flags.stimmed && unit.engine->combat.stimFrames > 0;
  unit.loadedIn = bunker.id;
  unit.position = bunker.position;
  unit.engine->x = bunker.position.x;
  unit.engine->y = bunker.position.y;
  unit.order = O::Nothing;
  unit.target = unit.orderTarget = 0;
  return true;
}

void unloadAll(World& world, Unit& holder) {
  int n = 0;
  for (Unit& unit : world.units) {
    if (!unit.exists() || unit.loadedIn != holder.id) continue;
    // In a row under the holder's box, 16 pixels apart.
    const Position at{holder.position.x - 24 + 16 * (n % 4),
                      holder.position.y + holder.type.dimensionDown() + 12 + 16 * (n / 4)};
    const Position clamped{std::clamp(at.x, 0, world.map.width * 32 - 1),
                           std::clamp(at.y, 0, world.map.height * 32 - 1)};
    unit.loadedIn = 0;
    unit.position = clamped;
    unit.engine->x = clamped.x;
    unit.engine->y = clamped.y;
    clearCombatTask(unit);
    becomeIdle(world, unit);
    ++n;
  }
}

bool applyCombatOrder(World& world, Unit& unit, const OrderRecord& order) {
  Unit* target = order.target ? findUnit(world, *order.target) : nullptr;
  const std::string& kind = order.order;
  if (kind == "useTech") {
    if (order.tech == TT::Stim_Packs) {
      useStimPacks(world, unit);
    } else if (order.tech == TT::Scanner_Sweep && order.position) {
      castScannerSweep(world, unit, *order.position);
    }
    return true;
  }
  if (unit.loadedIn != 0) return kind == "attack" || kind == "rightClick" || kind == "repair";
  if (kind == "attack") {
    if (!target || weaponAgainst(unit, *target) == BWAPI::WeaponTypes::None) return false;
    orderAttack(world, unit, *target);
    return true;
  }
  if (kind == "repair") {
    if (target && unit.type == UT::Terran_SCV && canBeRepaired(unit, *target)) {
      startTask(world, unit, CombatTask::Repair, *target, O::Repair);
      unit.flags.repairing = true;
    }
    return true;
  }
  if (kind != "rightClick" || !target) return false;
  if (isEnemyOf(world, unit.owner, *target) && weaponAgainst(unit, *target) != BWAPI::WeaponTypes::None &&
      !(unit.type.isWorker() && target->type.isRefinery())) {
    orderAttack(world, unit, *target);
    return true;
  }
  if (unit.type == UT::Terran_Medic && canBeHealed(unit, *target)) {
    startTask(world, unit, CombatTask::Heal, *target, O::MedicHeal);
    return true;
  }
  if (target->type == UT::Terran_Bunker && canLoadInto(world, unit, *target)) {
    startTask(world, unit, CombatTask::EnterBunker, *target, O::EnterTransport);
    return true;
  }
  return false;
}

void updateAbilities(World& world) {
  // Nothing here adds units.
  // Last frame's healing ended as the step listed its actors (engine.cpp).
  for (Unit& unit : actorsOf(world)) {
    if (!unit.exists()) continue;
    CombatUnitState& c = unit.engine->combat;
    if (c.expiresFrame >= 0 && world.frame >= c.expiresFrame) {
      removeUnit(world, unit, Removal::Cancelled);
      continue;
    }
    if (c.stimFrames > 0 && --c.stimFrames == 0) unit.flags.stimmed = false;
    // A unit at 0 hit points is dead already; deaths are settled after the weapons.
    if (unit.completed && unit.hitPoints > 0) regenerate(world, unit);
    if (isSpellcasterTask(c.task) && unit.engine->activity != Activity::Idle) clearCombatTask(unit);
    switch (c.task) {
      case CombatTask::Heal:
        updateHeal(world, unit);
        break;
      case CombatTask::Repair:
        updateRepair(world, unit);
        break;
      case CombatTask::EnterBunker:
        updateBunkerEntry(world, unit);
        break;
      default:
        if (unit.type == UT::Terran_Medic && unit.completed && unit.engine->activity == Activity::Idle &&
            unit.loadedIn == 0 && c.task == CombatTask::None &&
            (static_cast<long long>(world.frame) + unit.id) % MedicScanPeriod == 0 &&
            (unit.order == O::PlayerGuard || unit.order == O::Medic))
          autoHeal(world, unit);
        break;
    }
  }
}

}  // namespace sim::engine
