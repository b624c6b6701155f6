#include "units/medic.h"

#include "core/module_state.h"
#include "host/game_interface.h"
#include "targeting/heal_repair_selection.h"
#include "workers/unit_queries.h"

namespace {

constexpr double HomeRadius = 320;  // pixels; the Medic walks home only when strictly farther

bool isBusyWith(BWAPI::Unit* medic, BWAPI::Unit* unit) {
  return medic->target() == unit || medic->orderTarget() == unit;
}

}  // namespace

void controlMedic(BWAPI::Unit* medic, ModuleState& module) {
  using BWAPI::UnitTypes::Terran_Marine;
  if (medic->isBeingConstructed()) return;
  // Heal; a Medic already on its patient still goes on, and may be sent after a Marine below.
  BWAPI::Unit* patient = selectHealTarget(medic, gameInterface);
  if (patient != nullptr && !isBusyWith(medic, patient)) {
    medic->rightClick(patient);
    return;
  }
  // Front line: the Marine nearest to the enemy base; a refusal falls through.
  const SpotSet& enemySpots = module.baseTracker.enemyBaseSpots;
  if (!enemySpots.empty()) {
    BWAPI::Unit* front = findNearestOfTypeTo(Terran_Marine, *enemySpots.begin());
    if (front != nullptr && medic->target() != front && medic->rightClick(front)) return;
  }
  // Else keep with the nearest Marine.
  BWAPI::Unit* nearest = findNearestOfType(medic, Terran_Marine);
  if (nearest != nullptr && medic->target() != nearest) {
    medic->rightClick(nearest);
    return;
  }
  // No Marine to follow: back home.
  const SpotSet& ownSpots = module.baseTracker.ownBaseSpots;
  if (!ownSpots.empty() && medic->distanceTo(*ownSpots.begin()) > HomeRadius)
    medic->rightClick(*ownSpots.begin());
}
