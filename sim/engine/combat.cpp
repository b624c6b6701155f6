// Weapons: target acquisition, closing in and firing; the damage itself is
// worked out in damage.cpp. Bullets land at once (no travel time).

#include "sim/engine/combat.h"

#include <BWAPI/GameConstants.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "sim/engine/abilities.h"
#include "sim/engine/detection.h"
#include "sim/engine/movement.h"
#include "sim/engine/orders.h"
#include "sim/engine/outcome.h"
#include "sim/engine/routes.h"

namespace sim::engine {
namespace {

namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;
namespace GC = BWAPI::GameConstants;
using BWAPI::WeaponType;
using BWAPI::WeaponTypes::None;

// Weapons with a reach up to this (pixels) strike in melee and never miss.
constexpr int MeleeRange = 32;
// Pixels the target may move before a unit closing in plans its path again.
constexpr int ReplanDistance = 32;
// Idle units look for targets on one frame in this many (staggered by id).
constexpr int AcquirePeriod = 4;
// Pixels from where it stood that a unit follows a target it picked up by itself (beyond the
// distance to an attacker it answers) before it gives up and walks back.
constexpr int ChaseLeash = 256;

bool isSplash(WeaponType weapon) {
  const auto e = weapon.explosionType();
  return e == BWAPI::ExplosionType::RadialSplash || e == BWAPI::ExplosionType::EnemySplash;
}

// Chance in 1/256 that a ranged shot hits: lower from low ground up, or at a target under cover
// (https://www.starcraftai.com/wiki/Chance_to_Hit: 53.125 % in both cases, 99.609375 % otherwise).
// A flyer neither shoots from a level nor stands on one.
int hitChance(const World& world, const Unit& shooter, const Unit& target) {
  if (isAirborne(shooter) || isAirborne(target)) return GC::HitChanceSameLevel;
  const bool uphill = world.map.levelAt(target.position) > world.map.levelAt(shooter.position);
  return uphill || world.map.coverAt(target.position) ? GC::HitChanceUphill : GC::HitChanceSameLevel;
}

bool isEnemyOf(const World& world, int player, const Unit& other) {
  const PlayerState* state = world.player(player);
  return state && state->enemies.count(other.owner) > 0;
}

// Orders an idle unit holds while it may pick a fight by itself.
bool isIdleOrder(BWAPI::Order order) {
  return order == O::PlayerGuard || order == O::Guard || order == O::Nothing || order == O::None ||
         order == O::Stop || order == O::HoldPosition || order == O::TowerGuard || order == O::TurretGuard ||
         order == O::BunkerGuard;
}

int cooldownFrames(World& world, const Unit& shooter, WeaponType weapon) {
  int base = weapon.cooldown();
  if (shooter.flags.stimmed) base /= 2;
  const int span = GC::CooldownJitterMax - GC::CooldownJitterMin + 1;
  const int jitter = GC::CooldownJitterMin + int(nextRandom(world) % std::uint64_t(span));
  return std::max(1, base + jitter);
}

void strike(World& world, const Unit& shooter, Unit& target, WeaponType weapon, int percent, int divisor) {
  if (percent <= 0) return;
  const DamageDealt dealt =
      computeDamage(weapon, weaponLevel(world, shooter, weapon), defenceOf(world, target), percent, divisor);
  applyDamage(target, dealt, shooter.owner);
  if (dealt.shields256 > 0 || dealt.hitPoints256 > 0) {
    target.engine->combat.hitBy = shooter.id;
    target.engine->combat.hitFrame = world.frame;
  }
}

void splash(World& world, const Unit& shooter, const Unit& primary, WeaponType weapon) {
  const Position impact = primary.position;
  const int outer = weapon.data().outerSplashRadius;
  const bool enemiesOnly = weapon.explosionType() == BWAPI::ExplosionType::EnemySplash;
  const bool air = isAirborne(primary);
  for (Unit& other : world.units) {
    if (!other.exists() || other.id == shooter.id || other.loadedIn != 0) continue;
    if (isAirborne(other) != air || !weaponCanTarget(weapon, other)) continue;
    if (enemiesOnly && !isEnemyOf(world, shooter.owner, other)) continue;
    if (!other.completed && !other.type.isBuilding() && other.type != UT::Zerg_Egg) continue;
    if (std::abs(other.position.x - impact.x) > outer + 64 ||
        std::abs(other.position.y - impact.y) > outer + 64)
      continue;
    const Position nearest = nearestPointOf(boxOf(other), impact);
    const double distance = other.id == primary.id ? 0.0 : impact.getDistance(nearest);
    strike(world, shooter, other, weapon, splashPercent(weapon, distance), 1);
  }
}

void bounce(World& world, const Unit& shooter, Unit& first, WeaponType weapon) {
  std::array<int, MutaliskBounces + 1> hit{first.id};
  std::size_t hits = 1;
  strike(world, shooter, first, weapon, 100, 1);
  const Unit* last = &first;
  int divisor = 1;
  for (int n = 0; n < MutaliskBounces; ++n) {
    divisor *= MutaliskBounceDivisor;
    Unit* next = nullptr;
    double best = MutaliskBounceRange + 1;
    for (Unit& other : world.units) {
      if (!other.exists() || std::find(hit.begin(), hit.begin() + hits, other.id) != hit.begin() + hits)
        continue;
      if (!isEnemyOf(world, shooter.owner, other) || !canBeAttackedBy(world, shooter, other)) continue;
      if (weaponAgainst(shooter, other) != weapon) continue;
      const double gap = boxGap(boxOf(*last), boxOf(other));
      if (gap < best) best = gap, next = &other;
    }
    if (!next) break;
    hit[hits++] = next->id;
    strike(world, shooter, *next, weapon, 100, divisor);
    last = next;
  }
}

Unit* bunkerHolding(World& world, const Unit& unit) {
  Unit* holder = unit.loadedIn ? findUnit(world, unit.loadedIn) : nullptr;
  return holder && holder->type == UT::Terran_Bunker ? holder : nullptr;
}

// A simple bucket grid of the units that can be fired at, built once per frame in the world's
// buckets, one grid per owner so that a shooter reads only its enemies'. It takes them from the
// step's actors: every unit in play but the resources nothing has touched, which are neutral and
// never taken here, in id order as the world holds them. Every bucket holding units is listed, so
// that the next frame empties only those.
class TargetGrid {
 public:
  static constexpr int Cell = 256;  // pixels

  explicit TargetGrid(World& world)
      : width_(world.map.width * 32 / Cell + 1),
        height_(world.map.height * 32 / Cell + 1),
        area_(std::size_t(width_) * height_),
        cells_(world.engine->combat.targetCells),
        owners_(world.engine->combat.targetOwners),
        used_(world.engine->combat.targetUsed) {
    for (const std::size_t cell : used_) cells_[cell].clear();
    used_.clear();
    owners_.clear();
    // The two owners met last, with where their grids begin: the units of two sides interleave.
    int owner = NeutralPlayer, otherOwner = NeutralPlayer;
    std::size_t base = 0, otherBase = 0;
    for (Unit& unit : actorsOf(world)) {
      if (!unit.exists() || unit.loadedIn != 0 || unit.owner == NeutralPlayer) continue;
      if (unit.type.maxHitPoints() <= 0 || unit.type.has(BWAPI::Invincible)) continue;
      if (unit.owner != owner) {
        std::swap(owner, otherOwner);
        std::swap(base, otherBase);
        if (unit.owner != owner) owner = unit.owner, base = baseOf(unit.owner);
      }
      const std::size_t at = base + index(unit.position);
      if (cells_[at].empty()) used_.push_back(at);
      cells_[at].push_back(&unit);
    }
  }

  // Every candidate of an enemy of side whose centre is within reach (pixels) of p on each axis,
  // in id order per owner and cell.
  template <class F>
  void forEachEnemyNear(const PlayerState* side, Position p, int reach, F&& f) const {
    if (!side) return;
    const int x0 = std::max(0, (p.x - reach) / Cell), x1 = std::min(width_ - 1, (p.x + reach) / Cell);
    const int y0 = std::max(0, (p.y - reach) / Cell), y1 = std::min(height_ - 1, (p.y + reach) / Cell);
    for (std::size_t slot = 0; slot < owners_.size(); ++slot) {
      if (side->enemies.count(owners_[slot]) == 0) continue;
      const std::size_t base = slot * area_;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          for (Unit* unit : cells_[base + std::size_t(y) * width_ + x]) f(*unit);
    }
  }

 private:
  // A shift where the division rounds the other way only below 0, which clamps to 0 either way.
  std::size_t index(Position p) const {
    static_assert(Cell == 1 << 8);
    const int x = std::clamp(p.x >> 8, 0, width_ - 1), y = std::clamp(p.y >> 8, 0, height_ - 1);
    return std::size_t(y) * width_ + x;
  }
  // Where the owner's grid begins, one added for an owner not met yet this frame.
  std::size_t baseOf(int owner) {
    for (std::size_t slot = 0; slot < owners_.size(); ++slot)
      if (owners_[slot] == owner) return slot * area_;
    owners_.push_back(owner);
    if (cells_.size() < owners_.size() * area_) cells_.resize(owners_.size() * area_);
    return (owners_.size() - 1) * area_;
  }
  int width_, height_;
  std::size_t area_;
  std::vector<std::vector<Unit*>>& cells_;
  std::vector<int>& owners_;
  std::vector<std::size_t>& used_;
};

int longestRange(const World& world, const Unit& unit) {
  return std::max(weaponMaxRange(world, unit, unit.type.groundWeapon()),
                  weaponMaxRange(world, unit, unit.type.airWeapon()));
}

// How near an idle unit picks up a fight: its type's seek range, never short of its weapons' reach.
int acquisitionRange(const World& world, const Unit& unit) {
  return std::max(unit.type.seekRange(), longestRange(world, unit));
}

// Fighters whose attacks are units of their own (Interceptors, Scarabs), so their types carry no weapon.
bool launchesAttacks(UnitType type) { return type == UT::Protoss_Carrier || type == UT::Protoss_Reaver; }

// Units on hold position, in a Bunker or unable to move fight only what is in range.
bool holdsGround(const Unit& unit) {
  return unit.order == O::HoldPosition || unit.loadedIn != 0 || !unit.type.canMove() ||
         unit.type.topSpeed() <= 0;
}

// Whether the player sees where the unit stands (any footprint tile of a building); unlike
// sim::visibleTo, an unfinished building counts, as the game shows it to everyone.
bool inSight(const World& world, int player, const Unit& target) {
  const PlayerState* state = world.player(player);
  if (!state) return false;
  if (!target.type.isBuilding()) {
    const TilePosition t = target.position.toTile();
    return state->isVisible(world.map, t.x, t.y);
  }
  const TileRect r = footprintOf(target);
  for (int ty = r.y0; ty <= r.y1; ++ty)
    for (int tx = r.x0; tx <= r.x1; ++tx)
      if (state->isVisible(world.map, tx, ty)) return true;
  return false;
}

// The nearest enemy in sight the shooter could take on among those it prefers most (the lowest
// targetPriority, no worse than worstPriority), ties by id: within its weapons' reach when
// inRangeOnly (or it holds its ground), else within its acquisition range.
Unit* acquireTarget(World& world, const TargetGrid& grid, const Unit& shooter, bool inRangeOnly,
                    int worstPriority = LeastTargetPriority) {
  const Unit* bunker = shooter.loadedIn ? findUnit(world, shooter.loadedIn) : nullptr;
  const Unit& from = bunker ? *bunker : shooter;
  inRangeOnly = inRangeOnly || holdsGround(shooter);
  const int range = inRangeOnly ? longestRange(world, shooter) : acquisitionRange(world, shooter);
  const int reach = range + (bunker ? BunkerRangeBonus : 0) + 128;
  Unit* best = nullptr;
  double bestGap = 1e18;
  int bestPriority = worstPriority + 1;
  // The choice is the least (priority, gap, id), so the order the grid gives them in does not matter.
  grid.forEachEnemyNear(world.player(shooter.owner), from.position, reach, [&](Unit& other) {
    if (other.id == shooter.id) return;
    const WeaponType weapon = weaponAgainst(shooter, other);
    if (weapon == None || !canBeAttackedBy(world, shooter, other)) return;
    const double gap = attackGap(world, shooter, other);
    if (inRangeOnly ? !inWeaponRange(world, shooter, other, weapon) : gap > range) return;
    const int priority = targetPriority(shooter, other);
    if (priority > bestPriority) return;
    if (priority == bestPriority && (gap > bestGap || (gap == bestGap && other.id > best->id))) return;
    if (!inSight(world, shooter.owner, other)) return;
    best = &other, bestGap = gap, bestPriority = priority;
  });
  return best;
}

void endAttack(World& world, Unit& unit) {
  clearCombatTask(unit);
  becomeIdle(world, unit);
}

// Ends a fight the unit picked up by itself where it stands; a unit on hold position keeps holding.
void dropTarget(World& world, Unit& unit) {
  if (unit.order != O::HoldPosition) return endAttack(world, unit);
  clearCombatTask(unit);
  stopMoving(unit);
  unit.target = unit.orderTarget = 0;
}

// The target got away: back to where the unit stood before it took it up.
void giveUp(World& world, Unit& unit) {
  CombatUnitState& c = unit.engine->combat;
  const Position post = c.post;
  if (holdsGround(unit) || unit.position.getDistance(post) < 1) return dropTarget(world, unit);
  clearCombatTask(unit);
  c.task = CombatTask::Return;
  c.post = post;
  unit.target = unit.orderTarget = 0;
  unit.order = O::Move;
  moveToPosition(world, unit, post);
}

// Takes up a fight by itself. A unit coming out of idleness marks where it stood; one already
// following or walking back keeps that mark, so a run of fights stays tied to it.
void takeOn(Unit& unit, const Unit& target, int leash) {
  CombatUnitState& c = unit.engine->combat;
  const bool fresh = c.task == CombatTask::None;
  const Position post = fresh ? unit.position : c.post;
  clearCombatTask(unit);
  c.task = CombatTask::Attack;
  c.taskTarget = target.id;
  c.acquired = true;
  c.post = post;
  c.leash = leash + int(unit.position.getDistance(post));
  unit.target = unit.orderTarget = target.id;
  if (unit.loadedIn == 0 && unit.order != O::HoldPosition) unit.order = O::AttackUnit;
}

// The enemy that fired on the unit this frame or the last, when the unit can answer it: one
// inside a Bunker is answered by firing on the Bunker.
Unit* answerableAttacker(World& world, const Unit& unit) {
  const CombatUnitState& c = unit.engine->combat;
  if (c.hitBy == 0 || c.hitFrame < world.frame - 1) return nullptr;
  Unit* attacker = findUnit(world, c.hitBy);
  if (!attacker) return nullptr;
  if (Unit* bunker = bunkerHolding(world, *attacker)) attacker = bunker;
  if (!isEnemyOf(world, unit.owner, *attacker)) return nullptr;
  const WeaponType weapon = weaponAgainst(unit, *attacker);
  if (weapon == None || !canBeAttackedBy(world, unit, *attacker) || !inSight(world, unit.owner, *attacker))
    return nullptr;
  if (holdsGround(unit) && !inWeaponRange(world, unit, *attacker, weapon)) return nullptr;
  return attacker;
}

// Walks toward the target until within the weapon's reach, planning again when it has moved.
void closeIn(World& world, Unit& unit, const Unit& target, WeaponType weapon) {
  CombatUnitState& c = unit.engine->combat;
  const Position at = target.position;
  if (!c.pathPlanned || std::abs(at.x - c.plannedTo.x) + std::abs(at.y - c.plannedTo.y) > ReplanDistance) {
    moveToUnit(world, unit, target);
    c.plannedTo = at;
    c.pathPlanned = true;
  }
  advance(world, unit, weaponMaxRange(world, unit, weapon));
}

void fireIfReady(World& world, Unit& unit, Unit& target) {
  CombatUnitState& c = unit.engine->combat;
  if (unit.flags.moving) stopMoving(unit);
  c.pathPlanned = false;
  if (c.cooldown <= 0) fireAt(world, unit, target);
}

// One frame of an ordered attack: it follows its target until it dies or passes out of the
// owner's sight.
void pursue(World& world, Unit& unit) {
  CombatUnitState& c = unit.engine->combat;
  Unit* target = findUnit(world, c.taskTarget);
  const WeaponType weapon = target ? weaponAgainst(unit, *target) : None;
  if (!target || weapon == None || !canBeAttackedBy(world, unit, *target) ||
      !inSight(world, unit.owner, *target))
    return endAttack(world, unit);
  if (inWeaponRange(world, unit, *target, weapon)) return fireIfReady(world, unit, *target);
  // One that cannot move, or stands too close for its minimum range, lets it go.
  const bool tooClose = attackGap(world, unit, *target) < weapon.minRange();
  if (unit.loadedIn != 0 || !unit.type.canMove() || unit.type.topSpeed() <= 0 || tooClose)
    return endAttack(world, unit);
  closeIn(world, unit, *target, weapon);
}

// One frame of a fight the unit picked up by itself: it follows the target only within its leash
// from where it stood, and turns to anything it can hit at once.
void chase(World& world, std::optional<TargetGrid>& grid, Unit& unit) {
  CombatUnitState& c = unit.engine->combat;
  Unit* target = findUnit(world, c.taskTarget);
  if (!target || target->hitPoints <= 0) return dropTarget(world, unit);  // killed: it stays where it fought
  const WeaponType weapon = weaponAgainst(unit, *target);
  if (weapon == None || !canBeAttackedBy(world, unit, *target) || !inSight(world, unit.owner, *target))
    return giveUp(world, unit);
  if (inWeaponRange(world, unit, *target, weapon)) return fireIfReady(world, unit, *target);
  if (holdsGround(unit) || attackGap(world, unit, *target) < weapon.minRange())
    return dropTarget(world, unit);
  if (unit.position.getDistance(c.post) > c.leash) return giveUp(world, unit);
  if ((static_cast<long long>(world.frame) + unit.id) % AcquirePeriod == 0) {
    if (!grid) grid.emplace(world);
    if (Unit* near = acquireTarget(world, *grid, unit, true, targetPriority(unit, *target))) {
      c.taskTarget = near->id;
      c.pathPlanned = false;
      unit.target = unit.orderTarget = near->id;
      return fireIfReady(world, unit, *near);
    }
  }
  closeIn(world, unit, *target, weapon);
}

// Idle units fight by themselves: they answer fire they can return, take on the nearest enemy
// within their acquisition range, follow it a bounded way and walk back when it gets away.
void fightByItself(World& world, std::optional<TargetGrid>& grid, Unit& unit) {
  CombatUnitState& c = unit.engine->combat;
  if (Unit* attacker = answerableAttacker(world, unit); attacker && c.taskTarget != attacker->id) {
    Unit* current = c.task == CombatTask::Attack ? findUnit(world, c.taskTarget) : nullptr;
    const WeaponType weapon = current ? weaponAgainst(unit, *current) : None;
    const bool engaged = weapon != None && inWeaponRange(world, unit, *current, weapon);
    if (!engaged) takeOn(unit, *attacker, ChaseLeash + int(attackGap(world, unit, *attacker)));
  }
  if (c.task == CombatTask::Return) {
    if (advance(world, unit, 0)) endAttack(world, unit);
    return;
  }
  if (c.task == CombatTask::None) {
    if ((static_cast<long long>(world.frame) + unit.id) % AcquirePeriod != 0 && unit.loadedIn == 0) return;
    if (!grid) grid.emplace(world);
    Unit* target = acquireTarget(world, *grid, unit, false);
    if (!target) return;
    takeOn(unit, *target, ChaseLeash);
  }
  chase(world, grid, unit);
}

}  // namespace

int splashPercent(WeaponType weapon, double distance) {
  if (!isSplash(weapon)) return distance <= 0 ? 100 : 0;
  const auto& d = weapon.data();
  if (distance <= d.innerSplashRadius) return GC::SplashInnerPercent;
  if (distance <= d.medianSplashRadius) return GC::SplashMedianPercent;
  if (distance <= d.outerSplashRadius) return GC::SplashOuterPercent;
  return 0;
}

int weaponMaxRange(const World& world, const Unit& shooter, WeaponType weapon) {
  if (weapon == None || !weapon.isValid()) return 0;
  return GC::upgradedMaxRange(weapon, upgradeLevelsOf(world, shooter.owner));
}

int targetPriority(const Unit& shooter, const Unit& target) {
  const UnitType type = target.type;
  if (type == UT::Zerg_Larva || type == UT::Zerg_Egg || type == UT::Zerg_Cocoon ||
      type == UT::Zerg_Lurker_Egg)
    return LeastTargetPriority;
  // Whatever is striking the shooter is a threat, a worker included.
  if (target.target == shooter.id && target.engine->combat.task == CombatTask::Attack) return 0;
  // A Bunker is taken for the Marines it may hold, who hit ground and air alike.
  if (type == UT::Terran_Bunker) return 0;
  const bool armed = type.groundWeapon() != None || type.airWeapon() != None || launchesAttacks(type);
  if (!armed || type.isWorker()) return type.isBuilding() ? 3 : 2;
  const bool reachesShooter = launchesAttacks(type) ? type == UT::Protoss_Carrier || !isAirborne(shooter)
                                                    : weaponAgainst(target, shooter) != None;
  return reachesShooter ? 0 : 1;
}

bool isAirborne(const Unit& unit) { return unit.type.isFlyer() || unit.flags.lifted; }

WeaponType weaponAgainst(const Unit& attacker, const Unit& target) {
  const WeaponType weapon = isAirborne(target) ? attacker.type.airWeapon() : attacker.type.groundWeapon();
  if (weapon == None || !weapon.isValid()) return None;
  if (isAirborne(target) ? !weapon.targetsAir() : !weapon.targetsGround()) return None;
  return weaponCanTarget(weapon, target) ? weapon : None;
}

bool weaponCanTarget(WeaponType weapon, const Unit& target) {
  const auto& d = weapon.data();
  const UnitType type = target.type;
  if (type.maxHitPoints() <= 0 || type.has(BWAPI::Invincible)) return false;
  if (d.targetsMechanicalOnly && !type.isMechanical()) return false;
  if (d.targetsOrganicOnly && !type.isOrganic()) return false;
  if (d.targetsNonBuildingOnly && type.isBuilding()) return false;
  if (d.targetsNonRoboticOnly && type.has(BWAPI::Robotic)) return false;
  if (d.targetsOrganicOrMechanicalOnly && !type.isOrganic() && !type.isMechanical()) return false;
  return !d.targetsOwnOnly;
}

bool canBeAttackedBy(const World& world, const Unit& attacker, const Unit& target) {
  // At 0 hit points it is dead already, only not yet taken off the map.
  if (!target.exists() || target.hitPoints <= 0 || target.loadedIn != 0 || target.id == attacker.id)
    return false;
  if (target.type.maxHitPoints() <= 0 || target.type.has(BWAPI::Invincible)) return false;
  // A unit still being trained waits inside its producer.
  if (!target.completed && !target.type.isBuilding() && target.type != UT::Zerg_Egg &&
      target.type != UT::Zerg_Cocoon && target.type != UT::Zerg_Lurker_Egg)
    return false;
  return isDetectedBy(world, target, attacker.owner);
}

double attackGap(const World& world, const Unit& shooter, const Unit& target) {
  const Unit* holder = shooter.loadedIn ? world.unit(shooter.loadedIn) : nullptr;
  return boxGap(boxOf(holder ? *holder : shooter), boxOf(target));
}

bool inWeaponRange(const World& world, const Unit& shooter, const Unit& target, WeaponType weapon) {
  const double gap = attackGap(world, shooter, target);
  const Unit* holder = shooter.loadedIn ? world.unit(shooter.loadedIn) : nullptr;
  const int bonus = holder && holder->type == UT::Terran_Bunker ? BunkerRangeBonus : 0;
  return gap >= weapon.minRange() && gap <= weaponMaxRange(world, shooter, weapon) + bonus;
}

void fireAt(World& world, Unit& shooter, Unit& target) {
  const WeaponType weapon = weaponAgainst(shooter, target);
  if (weapon == None) return;
  shooter.engine->combat.cooldown = cooldownFrames(world, shooter, weapon);
  if (isSplash(weapon)) return splash(world, shooter, target, weapon);  // a miss would splash the same spot
  if (weapon.maxRange() > MeleeRange) {
    const int roll = int(nextRandom(world) % 256);
    if (roll >= hitChance(world, shooter, target)) return;
  }
  if (shooter.type == UT::Zerg_Mutalisk && weapon == BWAPI::WeaponTypes::Glave_Wurm)
    return bounce(world, shooter, target, weapon);
  strike(world, shooter, target, weapon, 100, 1);
}

void orderAttack(World& world, Unit& unit, Unit& target) {
  becomeIdle(world, unit);
  clearCombatTask(unit);
  CombatUnitState& c = unit.engine->combat;
  c.task = CombatTask::Attack;
  c.taskTarget = target.id;
  unit.order = O::AttackUnit;
  unit.target = unit.orderTarget = target.id;
}

void clearCombatTask(Unit& unit) {
  CombatUnitState& c = unit.engine->combat;
  c.task = CombatTask::None;
  c.taskTarget = 0;
  c.acquired = false;
  c.pathPlanned = false;
}

void updateWeapons(World& world) {
  std::optional<TargetGrid> grid;
  // Nothing here adds units.
  for (Unit& unit : actorsOf(world)) {
    if (!unit.exists()) continue;
    CombatUnitState& c = unit.engine->combat;
    if (c.cooldown > 0) --c.cooldown;
    if (c.task != CombatTask::None && c.task != CombatTask::Attack && c.task != CombatTask::Return) continue;
    // Another order took the unit over (nearly every unit here: workers at work, units on the move).
    if (unit.engine->activity != Activity::Idle) {
      if (c.task != CombatTask::None) clearCombatTask(unit);
      continue;
    }
    if (unit.type.groundWeapon() == None && unit.type.airWeapon() == None) continue;
    if (!unit.completed || unit.flags.lifted) continue;
    if (unit.loadedIn != 0 && !bunkerHolding(world, unit)) continue;
    if (c.task == CombatTask::Attack && !c.acquired) {
      pursue(world, unit);
      continue;
    }
    // Workers mind their work.
    if (c.task == CombatTask::None &&
        (unit.type.isWorker() || !isIdleOrder(unit.order) || unit.owner == NeutralPlayer))
      continue;
    fightByItself(world, grid, unit);
  }
}

void updateCombat(World& world) {
  updateDetection(world);
  updateAbilities(world);
  updateWeapons(world);
  resolveDeaths(world);
}

}  // namespace sim::engine
