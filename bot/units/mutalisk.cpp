#include "units/mutalisk.h"

#include "core/module_state.h"
#include "host/game_interface.h"
#include "targeting/target_selection.h"
#include "units/combat_queries.h"
#include "workers/unit_queries.h"

namespace {

// Other Mutalisks within 640 pixels that make a flock strong enough to take on anti-air.
constexpr int StrongFlock = 5;

bool isStrongFlock(BWAPI::Unit* mutalisk) {
  return countUnitsOfTypeNear(mutalisk, BWAPI::UnitTypes::Zerg_Mutalisk) >= StrongFlock;
}

bool isAntiAir(BWAPI::UnitType type) {
  return type.airWeapon().targetsAir() || type.groundWeapon().targetsAir();
}

}  // namespace

void controlMutalisk(BWAPI::Unit* mutalisk, ModuleState& module) {
  if (retreatFromThreat(mutalisk)) return;

  // A weak flock only picks on targets that cannot shoot at air units,
  // unless the target stands near one of our own Command Centers.
  if (BWAPI::Unit* target = selectMutaliskTarget(mutalisk, gameInterface)) {
    const bool worthIt =
        isStrongFlock(mutalisk) || isNearCommandCenter(target->position()) || !isAntiAir(target->type());
    if (worthIt && mutalisk->attack(target)) return;
  }

  if (defendOwnBaseSpots(mutalisk, module)) return;

  // Scout start locations while no enemy base is known.
  const SpotSet& enemyBaseSpots = module.baseTracker.enemyBaseSpots;
  if (enemyBaseSpots.empty()) {
    if (const auto start = scoutStartLocation()) {
      mutalisk->rightClick(BWAPI::toPixels(*start));
      return;
    }
  }

  // Gather at home until the flock is strong.
  const SpotSet& ownBaseSpots = module.baseTracker.ownBaseSpots;
  if (!isStrongFlock(mutalisk) && !ownBaseSpots.empty()) {
    mutalisk->rightClick(*ownBaseSpots.begin());
    return;
  }

  // A strong flock advances on the known enemy base.
  if (!enemyBaseSpots.empty()) {
    mutalisk->rightClick(*enemyBaseSpots.begin());
    return;
  }

  // Nothing known: explore the edge of explored ground.
  const std::set<BWAPI::Position>& frontier = module.walkGrid.frontierCells;
  if (!frontier.empty()) mutalisk->rightClick(nearestPosition(frontier, mutalisk->position()));
}
