#pragma once
// The module the host drives: match start, one call per frame, unit creation and destruction.

#include <BWAPI.h>

#include <cstdint>
#include <map>

#include "world/base_tracker.h"
#include "world/cloak_sightings.h"
#include "world/spot_sets.h"
#include "world/walk_grid.h"

using UnitStates = std::map<BWAPI::Unit*, std::int32_t>;

class VantorAIModule : public BWAPI::AIModule {
 public:
  ~VantorAIModule() override;
  void gameStarted() override;
  void frameTick() override;
  void unitCreated(BWAPI::Unit* unit) override;
  void unitDestroyed(BWAPI::Unit* unit) override;

  // Declaration order is construction order.
  SpotSet resourceSpots;
  BaseTracker baseTracker;
  UnitStates scvStates;
  UnitStates marineStates;
  WalkGrid walkGrid;
  CloakSightings cloakSightings;
};

// Each starting worker to the nearest mineral field no other starting worker took; one worker
// trained or morphed by every Command Center, Larva and Nexus.
void assignStartingWorkers(BWAPI::Game* game);
