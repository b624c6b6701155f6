#include "world/base_tracker.h"

namespace {

// Pixels. Own bases spread wider than the enemy buildings we glimpse.
constexpr double OwnBaseRadius = 960.0;
constexpr double EnemyBaseRadius = 640.0;

BWAPI::UnitSet collectOwnBuildings(BWAPI::Game* game) {
  BWAPI::UnitSet buildings;
  for (BWAPI::Unit* unit : game->self()->units()) {
    if (unit->type().isBuilding()) buildings.insert(unit);
  }
  return buildings;
}

}  // namespace

BWAPI::UnitSet collectEnemyBuildings(BWAPI::Game* game) {
  BWAPI::Player* self = game->self();
  BWAPI::UnitSet buildings;
  for (BWAPI::Unit* unit : game->visibleUnits()) {
    if (self->isEnemy(unit->owner()) && unit->type().isBuilding()) buildings.insert(unit);
  }
  return buildings;
}

void refreshBaseTracker(BaseTracker& tracker, BWAPI::Game* game) {
  SpotSet own = updateSpots(game, tracker.ownBaseSpots, collectOwnBuildings(game), OwnBaseRadius);
  tracker.ownBaseSpots.clear();
  tracker.ownBaseSpots = std::move(own);
  SpotSet enemy = updateSpots(game, tracker.enemyBaseSpots, collectEnemyBuildings(game), EnemyBaseRadius);
  tracker.enemyBaseSpots.clear();
  tracker.enemyBaseSpots = std::move(enemy);
}

SpotSet firstSetCopy(const BaseTracker& tracker) { return tracker.ownBaseSpots; }
SpotSet secondSetCopy(const BaseTracker& tracker) { return tracker.enemyBaseSpots; }
