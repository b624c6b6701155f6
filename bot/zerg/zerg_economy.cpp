#include "zerg/zerg_economy.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "host/game_interface.h"
#include "workers/placement.h"
#include "workers/unit_queries.h"

namespace {

using namespace BWAPI::UnitTypes;

// The fan of angles on every ring, radians.
constexpr double FanFirstAngle = -1.5707963267948966;  // -pi/2
constexpr double FanAngleStep = 0.3141592653589793;    // pi/10
constexpr double FanAngleLimit = 1.5707963267948966;   // pi/2, excluded

// Drone gathering balance (Drones within 640 pixels).
constexpr int MinMineralDronesForGas = 6;
constexpr int MaxGasDronesForGas = 3;

BWAPI::Player* self() { return gameInterface->self(); }

int lairsAndHatcheries() { return countOwnUnits(Zerg_Lair) + countOwnUnits(Zerg_Hatchery); }

bool holds(const DroneCondition& test, BWAPI::Unit* drone) {
  switch (test.check) {
    case DroneCheck::MineralsAtLeast:
      return self()->minerals() >= test.value;
    case DroneCheck::GasAtLeast:
      return self()->gas() >= test.value;
    case DroneCheck::GeysersNear:
      return countUnitsOfTypeNear(drone, Resource_Vespene_Geyser) > 0;
    case DroneCheck::Elected:
      return isElectedDrone(drone);
    case DroneCheck::CountIs:
      return countOwnUnits(test.type) == test.value;
    case DroneCheck::CountAtLeast:
      return countOwnUnits(test.type) >= test.value;
    case DroneCheck::NotUnderway:
      return !isBuildingUnderway(drone, test.type);
    case DroneCheck::FrameAtLeast:
      return gameInterface->frameCount() >= test.value;
    case DroneCheck::FrameAtMost:
      return gameInterface->frameCount() <= test.value;
    case DroneCheck::ColoniesNearBelow:
      return countUnitsOfTypeNear(drone, Zerg_Sunken_Colony) +
                 countUnitsOfTypeNear(drone, Zerg_Creep_Colony) <
             test.value;
  }
  return false;
}

bool appliesTo(const DroneBuildRule& rule, BWAPI::Unit* drone) {
  for (int i = 0; i < rule.conditionCount; ++i) {
    if (!holds(rule.conditions[i], drone)) return false;
  }
  return true;
}

// The Zerg building a Drone builds around: its nearest Hive, else Lair, else Hatchery.
BWAPI::Unit* findZergAnchor(BWAPI::Unit* drone) {
  for (BWAPI::UnitType type : {Zerg_Hive, Zerg_Lair, Zerg_Hatchery}) {
    if (BWAPI::Unit* anchor = findNearestOfType(drone, type)) return anchor;
  }
  return nullptr;
}

// True as soon as the host accepts a build order for the rule's building.
bool tryDroneBuildRule(const DroneBuildRule& rule, BWAPI::Unit* drone) {
  if (rule.onGeyser) {
    BWAPI::Unit* geyser = findNearestOfType(drone, Resource_Vespene_Geyser);
    return geyser != nullptr && drone->build(geyser->tilePosition(), rule.building);
  }
  BWAPI::Unit* anchor = findZergAnchor(drone);
  if (anchor == nullptr) return false;
  BWAPI::Unit* mineral = findNearestOfType(anchor, Resource_Mineral_Field);
  if (mineral == nullptr) return false;
  const std::vector<double> angles = collectFanAngles();
  for (int radius : collectRingRadii(rule)) {
    for (double angle : angles) {
      const BWAPI::Position site = placementPoint(mineral->position(), anchor->position(), angle, radius);
      if (drone->build(BWAPI::toTile(site), rule.building)) return true;
    }
  }
  return false;
}

int countDronesNearWhere(BWAPI::Unit* unit, bool (BWAPI::Unit::*gathering)() const) {
  int count = 0;
  for (const UnitEntry& other : nearEntries(unit)) {
    if (other.type == Zerg_Drone && (other.unit->*gathering)()) ++count;
  }
  return count;
}

}  // namespace

std::vector<int> collectRingRadii(const DroneBuildRule& rule) {
  std::vector<int> radii;
  if (rule.onGeyser) return radii;
  for (int radius = rule.firstRadius; radius < rule.radiusLimit; radius += DroneRingStep)
    radii.push_back(radius);
  return radii;
}

std::vector<double> collectFanAngles() {
  std::vector<double> angles;
  for (double angle = FanFirstAngle; angle < FanAngleLimit; angle += FanAngleStep) angles.push_back(angle);
  return angles;
}

void controlLarva(BWAPI::Unit* larva) {
  BWAPI::Player* player = self();
  const int minerals = player->minerals();
  const int gas = player->gas();
  const int freeSupply = player->supplyTotal() - player->supplyUsed();  // half-units
  const int drones = countOwnUnits(Zerg_Drone);
  const int overlords = countOwnUnits(Zerg_Overlord);

  // Nothing a Larva becomes costs less than 50 minerals.
  if (minerals < 50) return;

  // The first seven Drones, while the first Overlord is not yet being added.
  if (drones < 7 && overlords == 1 && !isBuildingUnderway(larva, Zerg_Overlord)) {
    morphUnit(larva, Zerg_Drone);
    return;
  }
  // The second Overlord at seven Drones.
  if (minerals >= 100 && drones == 7 && overlords == 1 && !isBuildingUnderway(larva, Zerg_Overlord)) {
    morphUnit(larva, Zerg_Overlord);
    return;
  }
  // Drones up to fifteen once the second Overlord exists or is on its way.
  if (freeSupply >= 1 && (overlords >= 2 || isBuildingUnderway(larva, Zerg_Overlord)) && drones < 15) {
    morphUnit(larva, Zerg_Drone);
    return;
  }
  // Up to four Overlords once a second Hatchery stands.
  if (minerals >= 100 && overlords < 4 && lairsAndHatcheries() >= 2 &&
      !isBuildingUnderway(larva, Zerg_Overlord)) {
    morphUnit(larva, Zerg_Overlord);
    return;
  }
  // Mutalisks once the Spire exists.
  if (freeSupply >= 2 && minerals >= 100 && gas >= 100 && countOwnUnits(Zerg_Spire) >= 1) {
    morphUnit(larva, Zerg_Mutalisk);
    return;
  }
  // More Overlords when supply runs short.
  if (freeSupply < 4 && overlords >= 4 && minerals >= 100 && lairsAndHatcheries() >= 2 &&
      !isBuildingUnderway(larva, Zerg_Overlord)) {
    morphUnit(larva, Zerg_Overlord);
    return;
  }
  // Zerglings for minerals that gas cannot match.
  if ((minerals >= 300 && gas < 200 && countOwnUnits(Zerg_Mutalisk) > 6) || (minerals >= 500 && gas < 100)) {
    morphUnit(larva, Zerg_Zergling);
  }
}

void controlHatchery(BWAPI::Unit* hatchery) {
  BWAPI::Player* player = self();
  if (hatchery->isMorphing()) return;
  if (player->minerals() < 150 || player->gas() < 100) return;
  if (countOwnUnits(Zerg_Spawning_Pool) < 1 || countOwnUnits(Zerg_Lair) != 0) return;
  if (isBuildingUnderway(hatchery, Zerg_Lair)) return;
  morphUnit(hatchery, Zerg_Lair);
}

bool isElectedDrone(BWAPI::Unit* drone) {
  // A lone Drone never builds.
  const BWAPI::UnitType type = drone->type();
  const EntryList near = nearEntries(drone);
  const auto isPeer = [type](const UnitEntry& entry) { return entry.type == type; };
  if (std::none_of(near.begin(), near.end(), isPeer)) return false;

  // In handle order, the drone in its place among its neighbours: the first of equally far
  // candidates wins.
  // Kept between calls, so that a Drone's turn allocates nothing here.
  static std::vector<UnitEntry> candidates;
  candidates.clear();
  const auto consider = [&](const UnitEntry& member) {
    if (!member.unit->isConstructing()) candidates.push_back(member);
  };
  const UnitEntry self{drone, drone->position(), type, true};
  bool selfVisited = false;
  for (const UnitEntry& member : near) {
    if (!isPeer(member)) continue;
    if (!selfVisited && std::less<BWAPI::Unit*>{}(drone, member.unit)) {
      consider(self);
      selfVisited = true;
    }
    consider(member);
  }
  if (!selfVisited) consider(self);
  if (candidates.empty()) return false;

  // The farthest candidate from the centroid of their distinct positions.
  return farthestFromCentroid(candidates) == drone;
}

int countMineralDronesNear(BWAPI::Unit* unit) {
  return countDronesNearWhere(unit, &BWAPI::Unit::isGatheringMinerals);
}

int countGasDronesNear(BWAPI::Unit* unit) { return countDronesNearWhere(unit, &BWAPI::Unit::isGatheringGas); }

void controlDrone(BWAPI::Unit* drone) {
  // A Drone that is constructing is busy.
  if (drone->isConstructing()) return;

  // Construction rules; the first accepted build order ends the visit.
  for (const DroneBuildRule& rule : DroneBuildRules) {
    if (appliesTo(rule, drone) && tryDroneBuildRule(rule, drone)) return;
  }

  // Gas workers stay on gas.
  if (drone->isGatheringGas()) return;

  // Send a Drone to gas while the minerals near it are well worked and gas is not.
  if (countUnitsOfTypeNear(drone, Zerg_Extractor) > 0 &&
      countMineralDronesNear(drone) >= MinMineralDronesForGas &&
      countGasDronesNear(drone) <= MaxGasDronesForGas) {
    BWAPI::Unit* extractor = findNearestOfType(drone, Zerg_Extractor);
    if (extractor != nullptr && extractor->isCompleted()) {
      drone->rightClick(extractor);
      return;
    }
  }

  // Mineral workers keep mining.
  if (drone->isGatheringMinerals()) return;

  // Everything else goes to the nearest mineral field.
  if (BWAPI::Unit* mineral = findNearestOfType(drone, Resource_Mineral_Field)) drone->rightClick(mineral);
}
