#pragma once
// The module the host drives: match start, one call per frame, unit creation and destruction.

#include <BWAPI.h>

#include "core/module_state.h"

class VantorAIModule : public BWAPI::AIModule, public ModuleState {
 public:
  ~VantorAIModule() override;
  void gameStarted() override;
  void frameTick() override;
  void unitCreated(BWAPI::Unit* unit) override;
  void unitDestroyed(BWAPI::Unit* unit) override;
};

// Each starting worker to the nearest mineral field no other starting worker took; one worker
// trained or morphed by every Command Center, Larva and Nexus.
void assignStartingWorkers(BWAPI::Game* game);
