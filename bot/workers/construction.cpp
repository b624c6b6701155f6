#include "workers/construction.h"

#include <algorithm>
#include <set>

#include "host/game_interface.h"
#include "workers/unit_queries.h"

namespace {

using namespace BWAPI::UnitTypes;

bool isConditionMet(const ConstructionCondition& condition, BWAPI::UnitType building, BWAPI::Unit* scv,
                    UnitStates& scvStates) {
  const BWAPI::Player* self = gameInterface->self();
  switch (condition.check) {
    case ConstructionCheck::None:
      return true;
    case ConstructionCheck::FreeSupplyShareBelow: {
      // Half-units as reported. A total of 0 cannot be divided by; with nothing provided the
      // supply is as short as it gets.
      const int total = self->supplyTotal();
      if (total == 0) return true;
      return double(total - self->supplyUsed()) / double(total) < condition.value;
    }
    case ConstructionCheck::SupplyTotalBelow:
      return self->supplyTotal() < condition.value;
    case ConstructionCheck::MineralsAtLeast:
      return self->minerals() >= condition.value;
    case ConstructionCheck::GasAtLeast:
      return self->gas() >= condition.value;
    case ConstructionCheck::CountBelow:
      return countOwnUnits(condition.type) < condition.value;
    case ConstructionCheck::CountAtLeast:
      return countOwnUnits(condition.type) >= condition.value;
    case ConstructionCheck::NearCountAtLeast:
      return countUnitsOfTypeNear(scv, condition.type) >= condition.value;
    case ConstructionCheck::TanksAbove:
      return countOwnUnits(Terran_Siege_Tank_Tank_Mode) + countOwnUnits(Terran_Siege_Tank_Siege_Mode) >
             condition.value;
    case ConstructionCheck::FactoriesBelowOrGasAbove:
      return countOwnUnits(Terran_Factory) < 2 || self->gas() > condition.value;
    case ConstructionCheck::MineralsSaturated:
      return condition.value * countUnitsOfTypeNear(scv, Resource_Mineral_Field) <
             double(countMineralGatherersNear(scv));
    case ConstructionCheck::Elected:
      return isElectedBuilder(scv, scvStates);
    case ConstructionCheck::NotUnderway:
      return !isBuildingUnderway(scv, building);
    case ConstructionCheck::GeyserExists:
      return findNearestOfType(scv, Resource_Vespene_Geyser) != nullptr;
  }
  return false;
}

}  // namespace

bool isElectedBuilder(BWAPI::Unit* scv, UnitStates& scvStates) {
  // A lone SCV never builds.
  BWAPI::UnitSet group = collectUnitsOfTypeNear(scv, Terran_SCV);
  if (group.empty()) return false;
  group.insert(scv);

  // Gas carriers, builders and escorts neither stand nor count.
  BWAPI::UnitSet candidates;
  for (BWAPI::Unit* member : group) {
    if (member->isConstructing() || member->isCarryingGas()) continue;
    if (scvStates.try_emplace(member, 0).first->second == 1) continue;
    candidates.insert(member);
  }
  if (candidates.empty()) return false;

  return farthestFromCentroid(candidates) == scv;
}

BWAPI::Unit* farthestFromCentroid(const BWAPI::UnitSet& candidates) {
  // Centroid of the distinct positions, each term divided first, as the whole group computes it.
  std::set<BWAPI::Position> positions;
  for (BWAPI::Unit* candidate : candidates) positions.insert(candidate->position());
  const double count = double(positions.size());
  double sumX = 0;
  double sumY = 0;
  for (const BWAPI::Position& position : positions) {
    sumX += position.x / count;
    sumY += position.y / count;
  }
  const BWAPI::Position centroid{int(sumX), int(sumY)};

  // The candidate farthest from it, first in handle order among equals. When every candidate
  // stands on the centroid (all at one spot), nobody is elected.
  BWAPI::Unit* farthest = nullptr;
  double best = 0;
  for (BWAPI::Unit* candidate : candidates) {
    const double distance = candidate->distanceTo(centroid);
    if (distance > best) {
      best = distance;
      farthest = candidate;
    }
  }
  return farthest;
}

bool isBuildingUnderway(BWAPI::Unit* unit, BWAPI::UnitType building) {
  const BWAPI::UnitSet near = collectUnitsNear(unit);
  for (BWAPI::Unit* other : near) {
    if (other->type() == building && other->isBeingConstructed()) return true;
  }
  for (BWAPI::Unit* other : near) {
    if (other->type() != Terran_SCV || !other->isConstructing()) continue;
    // An SCV still walking to its site has no building yet, and blocks every rule.
    const BWAPI::Unit* site = other->buildUnit();
    if (site == nullptr || site->type() == building) return true;
  }
  for (BWAPI::Unit* other : near) {
    if (other->type() == Zerg_Drone && other->isConstructing() && other->buildType() == building) return true;
  }
  for (BWAPI::Unit* other : near) {
    if (other->type() == Zerg_Egg && other->buildType() == building) return true;
  }
  for (BWAPI::Unit* other : near) {
    if (other->isMorphing() && other->buildType() == building) return true;
  }
  return false;
}

bool isConstructionRuleMet(const ConstructionRule& rule, BWAPI::Unit* scv, UnitStates& scvStates) {
  for (const ConstructionCondition& condition : rule.conditions) {
    if (condition.check == ConstructionCheck::None) break;
    if (!isConditionMet(condition, rule.building, scv, scvStates)) return false;
  }
  return true;
}

bool tryConstructionRule(const ConstructionRule& rule, BWAPI::Unit* scv, UnitStates& scvStates) {
  if (!isConstructionRuleMet(rule, scv, scvStates)) return false;
  if (rule.site == ConstructionSite::Geyser) return tryBuildRefinery(scv);
  const PlacementPattern* pattern = findPlacementPattern(rule.building);
  return pattern != nullptr && tryBuildAround(scv, rule.building, *pattern);
}

bool tryConstructionRules(int first, int last, BWAPI::Unit* scv, UnitStates& scvStates) {
  const int end = std::min<int>(last, int(ConstructionRules.size()));
  for (int index = std::max(first, 0); index < end; ++index) {
    if (tryConstructionRule(ConstructionRules[index], scv, scvStates)) return true;
  }
  return false;
}
