#include "units/zergling.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "core/module_state.h"
#include "host/game_interface.h"
#include "targeting/target_selection.h"
#include "units/combat_queries.h"
#include "workers/unit_queries.h"

namespace {

constexpr double DamagedBelow = 0.9;  // health fraction
constexpr double BiteLeash = 640.0;   // pixels, strict
constexpr int PackSize = 10;          // other Zerglings within 640 pixels

bool weaponReaches(BWAPI::WeaponType weapon, bool againstAir, double distance) {
  const bool canTarget = againstAir ? weapon.targetsAir() : weapon.targetsGround();
  return canTarget && weapon.maxRange() >= distance;
}

}  // namespace

BWAPI::UnitSet collectEnemiesInReach(BWAPI::Unit* unit) {
  const BWAPI::UnitType type = unit->type();
  const BWAPI::Position at = unit->position();
  // Beyond the longer weapon's range nothing is in reach.
  const int longest = std::max(type.groundWeapon().maxRange(), type.airWeapon().maxRange());
  BWAPI::UnitSet inReach;
  for (const UnitEntry& enemy : enemyEntriesWithin(gameInterface, at, longest + 1.0)) {
    const bool againstAir = enemy.type.isFlyer();
    const double distance = at.getDistance(enemy.position);
    if (weaponReaches(type.groundWeapon(), againstAir, distance) ||
        weaponReaches(type.airWeapon(), againstAir, distance))
      inReach.insert(inReach.end(), enemy.unit);
  }
  return inReach;
}

BWAPI::Unit* selectZerglingTarget(BWAPI::Unit* unit) {
  // (health fraction, handle): the weakest first, ties to the lower handle.
  std::vector<std::pair<double, BWAPI::Unit*>> damage;
  for (BWAPI::Unit* enemy : collectEnemiesInReach(unit)) damage.emplace_back(healthFraction(enemy), enemy);
  if (!damage.empty()) {
    const auto weakest = std::min_element(damage.begin(), damage.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return std::less<BWAPI::Unit*>{}(a.second, b.second);
    });
    if (weakest->first < DamagedBelow) return weakest->second;
  }
  return nearestThreat(unit);
}

void controlZergling(BWAPI::Unit* zergling, ModuleState& module) {
  // Retreat when clearly more hurt than the units around.
  if (retreatFromThreat(zergling)) return;

  // Bite, on a leash so a pack does not chase across the map.
  if (BWAPI::Unit* target = selectZerglingTarget(zergling)) {
    if (zergling->distanceTo(target) < BiteLeash && zergling->attack(target)) return;
  }

  if (defendOwnBaseSpots(zergling, module)) return;

  // Leave a walking Zergling to its current order.
  if (zergling->isMoving()) return;

  // Gather at home until the pack is big enough.
  const SpotSet& ownBaseSpots = module.baseTracker.ownBaseSpots;
  if (countUnitsOfTypeNear(zergling, BWAPI::UnitTypes::Zerg_Zergling) < PackSize && !ownBaseSpots.empty()) {
    zergling->rightClick(*ownBaseSpots.begin());
    return;
  }

  // Scout the most likely enemy start.
  const BWAPI::TilePosition farthest = farthestStartLocation();
  if (!gameInterface->isExplored(farthest.x, farthest.y)) {
    zergling->rightClick(BWAPI::toPixels(farthest));
    return;
  }

  // Advance on the known enemy base.
  const SpotSet& enemyBaseSpots = module.baseTracker.enemyBaseSpots;
  if (!enemyBaseSpots.empty()) zergling->rightClick(*enemyBaseSpots.begin());
}
