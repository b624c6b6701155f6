#include "production/training_buildings.h"

#include "core/module_state.h"
#include "host/game_interface.h"
#include "production/construction_guards.h"
#include "units/combat_queries.h"
#include "workers/unit_queries.h"

namespace {

using namespace BWAPI::UnitTypes;

constexpr int ComsatEnergy = 50;          // energy of one Scanner Sweep
constexpr double SightingRadius = 640.0;  // pixels from the Comsat Station

// The player's stock, read once per visit.
struct Stock {
  int minerals;
  int gas;
  int freeSupply;  // half-units
};

Stock readStock() {
  BWAPI::Player* self = gameInterface->self();
  return {self->minerals(), self->gas(), self->supplyTotal() - self->supplyUsed()};
}

int countTanks() {
  return countOwnUnits(Terran_Siege_Tank_Tank_Mode) + countOwnUnits(Terran_Siege_Tank_Siege_Mode);
}

}  // namespace

void controlCommandCenter(BWAPI::Unit* cc, ModuleState& module) {
  if (!passConstructionGuard(cc, constructionGuards::CommandCenter)) return;
  const Stock stock = readStock();
  const int fields = countUnitsOfTypeNear(cc, Resource_Mineral_Field);
  const int miners = countMineralGatherersNear(cc);

  // One SCV per mineral field comes before anything else.
  if (!cc->isTraining() && miners < fields && stock.minerals >= 50 && stock.freeSupply > 0) {
    cc->train(Terran_SCV);
    return;
  }

  // The Comsat Station, even while an SCV is in training; a refusal falls through to training.
  if (cc->addon() == nullptr && stock.minerals >= 50 && stock.gas >= 50 &&
      countOwnUnits(Terran_Academy) > 0) {
    if (cc->buildAddon(Terran_Comsat_Station)) return;
  }

  // Only an exactly full supply stops here; an overdrawn one (a depot lost) still asks the host.
  if (cc->isTraining() || stock.freeSupply == 0 || stock.minerals < 50) return;

  // Saturation: 1.8 per field, 3 per Refinery, one escort per tank.
  if (1.8 * fields > miners || countGasGatherersNear(cc) < 3 * countUnitsOfTypeNear(cc, Terran_Refinery) ||
      countEscorts(module.scvStates) < countTanks()) {
    cc->train(Terran_SCV);
  }
}

void controlBarracks(BWAPI::Unit* barracks, ModuleState& module) {
  if (!passConstructionGuard(barracks, constructionGuards::Barracks)) return;
  const Stock stock = readStock();
  if (barracks->isTraining() || stock.minerals < 50 || stock.freeSupply < 2) return;
  const int marines = countOwnUnits(Terran_Marine);
  const int bunkerRoom = 4 * countOwnUnits(Terran_Bunker);
  if (marines < bunkerRoom || (marines == bunkerRoom && module.baseTracker.enemyBaseSpots.empty())) {
    barracks->train(Terran_Marine);
  }
}

void controlFactory(BWAPI::Unit* factory) {
  if (!passConstructionGuard(factory, constructionGuards::Factory)) return;
  const Stock stock = readStock();

  // Busy while training or while its add-on is being built.
  if (factory->isTraining()) return;
  BWAPI::Unit* addon = factory->addon();
  if (addon != nullptr && addon->isBeingConstructed()) return;

  // The Machine Shop first, whatever the host answers.
  if (addon == nullptr && stock.minerals >= 50 && stock.gas >= 50) {
    factory->buildAddon(Terran_Machine_Shop);
    return;
  }

  const int tanks = countTanks();
  // Goliaths one for one with tanks, unless an Armory is just being started nearby.
  if (stock.minerals >= 100 && stock.gas >= 50 && stock.freeSupply >= 4 && countOwnUnits(Terran_Armory) > 0 &&
      !isBuildingUnderway(factory, Terran_Armory) && countOwnUnits(Terran_Goliath) < tanks) {
    factory->train(Terran_Goliath);
    return;
  }

  // The first ten tanks.
  if (stock.minerals >= 150 && stock.gas >= 100 && stock.freeSupply >= 4 && tanks < 10) {
    factory->train(Terran_Siege_Tank_Tank_Mode);
    return;
  }

  // Tanks eleven to twenty only from a reserve.
  if (stock.minerals >= 400 && stock.gas >= 200 && stock.freeSupply >= 8 && tanks < 20) {
    factory->train(Terran_Siege_Tank_Tank_Mode);
  }
}

void controlStarport(BWAPI::Unit* starport) {
  if (!passConstructionGuard(starport, constructionGuards::Starport)) return;
  const Stock stock = readStock();

  if (starport->isTraining()) return;

  // The Control Tower first, whatever the host answers.
  if (starport->addon() == nullptr && stock.minerals >= 50 && stock.gas >= 50) {
    starport->buildAddon(Terran_Control_Tower);
    return;
  }

  // Up to three Wraiths. No supply test: the host refuses a Wraith without room.
  if (stock.minerals >= 150 && stock.gas >= 100 && countOwnUnits(Terran_Wraith) < 3) {
    starport->train(Terran_Wraith);
    return;
  }

  // Battlecruisers once the Control Tower and a Physics Lab stand.
  if (stock.minerals >= 400 && stock.gas >= 200 && stock.freeSupply >= 8 && starport->addon() != nullptr &&
      countOwnUnits(Terran_Physics_Lab) > 0) {
    starport->train(Terran_Battlecruiser);
  }
}

void controlMachineShop(BWAPI::Unit* shop) {
  if (!passConstructionGuard(shop, constructionGuards::MachineShop)) return;
  if (shop->remainingResearchTime() > 0) return;
  const Stock stock = readStock();
  BWAPI::Player* self = gameInterface->self();
  const bool siegeMode = self->hasResearched(BWAPI::TechTypes::Tank_Siege_Mode);

  if (!siegeMode && stock.minerals >= 150 && stock.gas >= 150) {
    shop->research(BWAPI::TechTypes::Tank_Siege_Mode);
    return;
  }
  if (self->upgradeLevel(BWAPI::UpgradeTypes::Charon_Boosters) == 0 && stock.minerals >= 100 &&
      stock.gas >= 100 && siegeMode && countOwnUnits(Terran_Goliath) >= 2) {
    shop->upgrade(BWAPI::UpgradeTypes::Charon_Boosters);
  }
}

void controlComsatStation(BWAPI::Unit* comsat, ModuleState& module) {
  if (!passConstructionGuard(comsat, constructionGuards::ComsatStation)) return;
  if (comsat->energy() < ComsatEnergy) return;

  // Note an enemy nearby that is in sight but cannot be targeted (cloaked or burrowed).
  BWAPI::Unit* enemy = nearestEnemy(comsat);
  if (enemy != nullptr && !enemy->isDetected() && comsat->distanceTo(enemy) < SightingRadius) {
    markCloakSighting(enemy->position(), module.cloakSightings, gameInterface);
  }

  // Scan the sighting nearest to this station...
  if (module.cloakSightings.empty()) return;
  const BWAPI::Position target =
      nearestPosition(cloakSightingSpots(module.cloakSightings), comsat->position());

  // ...from the charged station nearest to it, so one sighting costs one scan.
  BWAPI::Unit* chosen = nullptr;
  double best = FarAway;
  for (BWAPI::Unit* station : collectOwnUnitsOfType(Terran_Comsat_Station)) {
    if (station->energy() < ComsatEnergy) continue;
    const double d = station->position().getDistance(target);
    if (d < best) {
      best = d;
      chosen = station;
    }
  }

  if (chosen != comsat) return;
  clearCloakSightingsNear(module.cloakSightings, target);
  comsat->useTech(BWAPI::TechTypes::Scanner_Sweep, target);
}
