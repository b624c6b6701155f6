#include "production/research_buildings.h"

#include <cmath>
#include <optional>

#include "core/module_state.h"
#include "host/game_interface.h"
#include "production/construction_guards.h"
#include "units/combat_queries.h"
#include "workers/unit_queries.h"

namespace {

using namespace BWAPI::UnitTypes;

constexpr double SpotterLead = 160.0;  // pixels in front of the tank, toward the destination

bool hasStock(int minerals, int gas) {
  BWAPI::Player* self = gameInterface->self();
  return self->minerals() >= minerals && self->gas() >= gas;
}

}  // namespace

void controlAcademy(BWAPI::Unit* academy) {
  if (!passConstructionGuard(academy, constructionGuards::Academy)) return;
  if (academy->remainingResearchTime() > 0 || !hasStock(150, 150)) return;
  if (gameInterface->self()->upgradeLevel(BWAPI::UpgradeTypes::U_238_Shells) == 0) {
    academy->upgrade(BWAPI::UpgradeTypes::U_238_Shells);
  }
}

void controlArmory(BWAPI::Unit* armory) {
  if (!passConstructionGuard(armory, constructionGuards::Armory)) return;
  if (armory->isResearching() || armory->isUpgrading() || !hasStock(100, 100)) return;
  BWAPI::Player* self = gameInterface->self();
  if (self->upgradeLevel(BWAPI::UpgradeTypes::Terran_Vehicle_Weapons) == 0) {
    armory->upgrade(BWAPI::UpgradeTypes::Terran_Vehicle_Weapons);
    return;
  }
  if (self->upgradeLevel(BWAPI::UpgradeTypes::Terran_Vehicle_Plating) == 0) {
    armory->upgrade(BWAPI::UpgradeTypes::Terran_Vehicle_Plating);
  }
}

void controlScienceFacility(BWAPI::Unit* facility) {
  if (!passConstructionGuard(facility, constructionGuards::ScienceFacility)) return;
  if (facility->isConstructing() || facility->addon() != nullptr) return;
  if (hasStock(50, 50)) facility->buildAddon(Terran_Physics_Lab);
}

void controlPhysicsLab(BWAPI::Unit* lab) {
  if (!passConstructionGuard(lab, constructionGuards::PhysicsLab)) return;
  if (lab->isResearching() || lab->isUpgrading()) return;
  BWAPI::Player* self = gameInterface->self();
  const bool yamato = self->hasResearched(BWAPI::TechTypes::Yamato_Gun);
  if (!yamato && countOwnUnits(Terran_Battlecruiser) > 0 && hasStock(100, 100)) {
    lab->research(BWAPI::TechTypes::Yamato_Gun);
    return;
  }
  if (self->upgradeLevel(BWAPI::UpgradeTypes::Colossus_Reactor) == 0 && yamato && hasStock(150, 150)) {
    lab->upgrade(BWAPI::UpgradeTypes::Colossus_Reactor);
  }
}

void controlEngineeringBay(BWAPI::Unit* bay, ModuleState& module) {
  if (!passConstructionGuard(bay, constructionGuards::EngineeringBay)) return;

  // Airborne first; it never lands again.
  if (bay->order() == BWAPI::Orders::LiftingOff) return;
  if (!bay->isLifted()) {
    bay->lift();
    return;
  }

  const BWAPI::Position destination = attackDestination(module);
  const int siegedTanks = countOwnUnits(Terran_Siege_Tank_Siege_Mode);
  const int tanks = siegedTanks + countOwnUnits(Terran_Siege_Tank_Tank_Mode);

  // Wandering: nothing to spot for, or nothing to spot with and no base to wait over.
  if (destination == NoPosition || (tanks == 0 && countOwnUnits(Terran_Command_Center) == 0)) {
    const std::optional<BWAPI::Position> point = drawHiddenPoint(gameInterface, RoamingDraws);
    if (!point || bay->isMoving()) return;
    bay->rightClick(*point);
    return;
  }

  // Waiting over home while there is no tank to spot for. No own base spot yet (nothing seen by the base
  // tracker): stay put.
  if (tanks == 0) {
    if (!module.baseTracker.ownBaseSpots.empty()) bay->rightClick(*module.baseTracker.ownBaseSpots.begin());
    return;
  }

  // Spotting for the tank near the destination that is nearer to the bay.
  BWAPI::Unit* sieged = findNearestOfTypeTo(Terran_Siege_Tank_Siege_Mode, destination);
  BWAPI::Unit* mobile = findNearestOfTypeTo(Terran_Siege_Tank_Tank_Mode, destination);
  BWAPI::Unit* tank = mobile;
  if (sieged != nullptr && (mobile == nullptr || bay->distanceTo(sieged) < bay->distanceTo(mobile)))
    tank = sieged;
  if (tank == nullptr) return;
  const BWAPI::Position from = tank->position();
  const double angle = std::atan2(double(destination.y - from.y), double(destination.x - from.x));
  bay->rightClick(BWAPI::Position(static_cast<int>(from.x + SpotterLead * std::cos(angle)),
                                  static_cast<int>(from.y + SpotterLead * std::sin(angle))));
}
