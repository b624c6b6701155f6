#include "workers/unit_queries.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "host/game_interface.h"

namespace {

// 640 pixels: the radius of every "near" question.
constexpr double NearRadius = 640.0;

BWAPI::UnitSet ownUnits() { return gameInterface->self()->units(); }

// Own units plus the neutral resources: the pool every near and nearest search walks.
BWAPI::UnitSet ownUnitsAndResources() {
  BWAPI::UnitSet pool = ownUnits();
  pool.merge(gameInterface->mineralFields());
  pool.merge(gameInterface->geysers());
  return pool;
}

bool isLoaded(const BWAPI::Unit* unit) { return unit->transport() != nullptr; }

// All three mineral field variants are resources, not units with a health of their own.
bool isResource(BWAPI::UnitType type) {
  return type.isMineralField() || type == BWAPI::UnitTypes::Resource_Vespene_Geyser;
}

BWAPI::Unit* nearestOfType(BWAPI::UnitType type, auto distanceOf) {
  BWAPI::Unit* best = nullptr;
  double bestDistance = FarAway;
  for (BWAPI::Unit* candidate : ownUnitsAndResources()) {
    if (candidate->type() != type) continue;
    const double d = distanceOf(candidate);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate;
    }
  }
  return best;
}

}  // namespace

BWAPI::UnitSet collectUnitsNear(BWAPI::Unit* unit) {
  BWAPI::UnitSet near;
  for (BWAPI::Unit* other : ownUnitsAndResources()) {
    if (!isLoaded(other) && unit->distanceTo(other) < NearRadius) near.insert(other);
  }
  near.erase(unit);
  return near;
}

BWAPI::UnitSet collectUnitsOfTypeNear(BWAPI::Unit* unit, BWAPI::UnitType type) {
  BWAPI::UnitSet near = collectUnitsNear(unit);
  std::erase_if(near, [type](const BWAPI::Unit* other) { return other->type() != type; });
  return near;
}

int countUnitsOfTypeNear(BWAPI::Unit* unit, BWAPI::UnitType type) {
  return static_cast<int>(collectUnitsOfTypeNear(unit, type).size());
}

BWAPI::UnitSet collectOwnUnitsOfType(BWAPI::UnitType type) {
  BWAPI::UnitSet pool = ownUnits();
  pool.merge(gameInterface->mineralFields());
  std::erase_if(pool, [type](const BWAPI::Unit* unit) { return isLoaded(unit) || unit->type() != type; });
  return pool;
}

int countOwnUnits(BWAPI::UnitType type) {
  const BWAPI::UnitSet own = ownUnits();
  return static_cast<int>(std::count_if(own.begin(), own.end(),
                                        [type](const BWAPI::Unit* unit) { return unit->type() == type; }));
}

BWAPI::Unit* findNearestOfType(BWAPI::Unit* unit, BWAPI::UnitType type) {
  return nearestOfType(type, [unit](const BWAPI::Unit* candidate) { return unit->distanceTo(candidate); });
}

BWAPI::Unit* findNearestOfTypeTo(BWAPI::UnitType type, BWAPI::Position position) {
  return nearestOfType(type,
                       [position](const BWAPI::Unit* candidate) { return candidate->distanceTo(position); });
}

double healthFraction(BWAPI::Unit* unit) {
  const BWAPI::UnitType type = unit->type();
  if (isResource(type)) return 0.0;
  const int maximum = type.maxHitPoints() + type.maxShields();
  // A type with no hit points at all has no meaningful health; treat it as spent.
  if (maximum <= 0) return 0.0;
  return static_cast<double>(unit->hitPoints() + unit->shields()) / static_cast<double>(maximum);
}

double averageHealthNear(BWAPI::Unit* unit) {
  const BWAPI::UnitSet near = collectUnitsNear(unit);
  if (near.empty()) return 0.0;
  double sum = 0.0;
  for (BWAPI::Unit* other : near) {
    if (!isResource(other->type())) sum += healthFraction(other);
  }
  // Resources stay in the divisor: a unit among mineral fields looks less healthy around it.
  return sum / static_cast<double>(near.size());
}

int countMineralGatherersNear(BWAPI::Unit* unit) {
  const BWAPI::UnitSet scvs = collectUnitsOfTypeNear(unit, BWAPI::UnitTypes::Terran_SCV);
  return static_cast<int>(std::count_if(scvs.begin(), scvs.end(),
                                        [](const BWAPI::Unit* scv) { return scv->isGatheringMinerals(); }));
}

int countGasGatherersNear(BWAPI::Unit* unit) {
  const BWAPI::UnitSet scvs = collectUnitsOfTypeNear(unit, BWAPI::UnitTypes::Terran_SCV);
  return static_cast<int>(
      std::count_if(scvs.begin(), scvs.end(), [](const BWAPI::Unit* scv) { return scv->isGatheringGas(); }));
}

int countEscorts(const ScvDuties& scvStates) {
  return static_cast<int>(std::count_if(scvStates.begin(), scvStates.end(),
                                        [](const auto& entry) { return entry.second == ScvDuty::Escort; }));
}

int countNearerUnits(BWAPI::Unit* unit, BWAPI::UnitType type, BWAPI::Position position) {
  const double own = unit->distanceTo(position);
  const BWAPI::UnitSet others = collectOwnUnitsOfType(type);
  return static_cast<int>(std::count_if(others.begin(), others.end(), [&](const BWAPI::Unit* other) {
    return other->distanceTo(position) < own;
  }));
}

BWAPI::Unit* nthNearestTank(int k, BWAPI::Position position) {
  BWAPI::UnitSet tanks = collectOwnUnitsOfType(BWAPI::UnitTypes::Terran_Siege_Tank_Siege_Mode);
  tanks.merge(collectOwnUnitsOfType(BWAPI::UnitTypes::Terran_Siege_Tank_Tank_Mode));
  if (tanks.empty()) return nullptr;
  if (k <= 0) k = 1;  // negative ranks are read as the nearest too

  std::vector<std::pair<double, BWAPI::Unit*>> byDistance;
  byDistance.reserve(tanks.size());
  for (BWAPI::Unit* tank : tanks) byDistance.emplace_back(tank->distanceTo(position), tank);
  std::sort(byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return std::less<BWAPI::Unit*>{}(a.second, b.second);
  });
  const std::size_t index = std::min(static_cast<std::size_t>(k), byDistance.size()) - 1;
  return byDistance[index].second;
}

BWAPI::Unit* findEscortedTank(BWAPI::Unit* escort, BWAPI::UnitType escortType, BWAPI::Position destination) {
  const int rank = countNearerUnits(escort, escortType, destination) + 1;
  int tanks = countOwnUnits(BWAPI::UnitTypes::Terran_Siege_Tank_Tank_Mode) +
              countOwnUnits(BWAPI::UnitTypes::Terran_Siege_Tank_Siege_Mode);
  if (tanks == 0) tanks = 1;
  int perTank = countOwnUnits(escortType) / tanks;
  if (perTank == 0) perTank = 1;
  return nthNearestTank(rank / perTank, destination);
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
  using namespace BWAPI::UnitTypes;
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
