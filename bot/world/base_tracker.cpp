#include "world/base_tracker.h"

#include <vector>

namespace {

// Pixels. Own bases spread wider than the enemy buildings we glimpse.
constexpr double OwnBaseRadius = 960.0;
constexpr double EnemyBaseRadius = 640.0;

std::vector<BWAPI::Unit*> buildingsAmong(BWAPI::UnitView units) {
  std::vector<BWAPI::Unit*> buildings;
  for (BWAPI::Unit* unit : units) {
    if (unit->type().isBuilding()) buildings.push_back(unit);
  }
  return buildings;
}

std::vector<BWAPI::Unit*> visibleEnemies(BWAPI::Game* game) {
  BWAPI::Player* self = game->self();
  std::vector<BWAPI::Unit*> enemies;
  for (BWAPI::Unit* unit : inHandleOrder(game->visibleUnitsView())) {
    if (self->isEnemy(unit->owner())) enemies.push_back(unit);
  }
  return enemies;
}

}  // namespace

BWAPI::UnitSet collectEnemyBuildings(BWAPI::Game* game) {
  const std::vector<BWAPI::Unit*> buildings = buildingsAmong(visibleEnemies(game));
  return BWAPI::UnitSet(buildings.begin(), buildings.end());
}

void refreshBaseTracker(BaseTracker& tracker, BWAPI::Game* game) {
  const std::vector<BWAPI::Unit*> own = inHandleOrder(game->self()->unitsView());
  refreshBaseTracker(tracker, game, own, visibleEnemies(game));
}

void refreshBaseTracker(BaseTracker& tracker, BWAPI::Game* game, BWAPI::UnitView own,
                        BWAPI::UnitView enemies) {
  SpotSet ownSpots = updateSpots(game, tracker.ownBaseSpots, buildingsAmong(own), OwnBaseRadius);
  tracker.ownBaseSpots.clear();
  tracker.ownBaseSpots = std::move(ownSpots);
  SpotSet enemySpots = updateSpots(game, tracker.enemyBaseSpots, buildingsAmong(enemies), EnemyBaseRadius);
  tracker.enemyBaseSpots.clear();
  tracker.enemyBaseSpots = std::move(enemySpots);
}

SpotSet firstSetCopy(const BaseTracker& tracker) { return tracker.ownBaseSpots; }
SpotSet secondSetCopy(const BaseTracker& tracker) { return tracker.enemyBaseSpots; }
