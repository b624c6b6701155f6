#pragma once
// Own base spots (groups of own buildings) and enemy base spots (groups of enemy buildings,
// remembered while out of sight).

#include <BWAPI.h>

#include "host/game_interface.h"
#include "world/spot_sets.h"

struct BaseTracker {
  SpotSet ownBaseSpots;
  SpotSet enemyBaseSpots;
};

// Visible units that the own player counts as enemies and whose type is a building.
BWAPI::UnitSet collectEnemyBuildings(BWAPI::Game* game);

// Own buildings grouped at 960 pixels, enemy buildings at 640.
void refreshBaseTracker(BaseTracker& tracker, BWAPI::Game* game = gameInterface);
// The same with the own units and the visible enemy units given, each in handle order.
void refreshBaseTracker(BaseTracker& tracker, BWAPI::Game* game, BWAPI::UnitView own,
                        BWAPI::UnitView enemies);

// Copies of ownBaseSpots and enemyBaseSpots.
SpotSet firstSetCopy(const BaseTracker& tracker);
SpotSet secondSetCopy(const BaseTracker& tracker);
