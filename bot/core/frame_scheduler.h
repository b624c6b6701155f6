#pragma once
// The per-frame work: every 8th frame each own unit goes to the routine of its type (pass 1);
// every 40th frame the world model is refreshed and a second set of types is visited (pass 2).

#include <BWAPI.h>

struct ModuleState;

// A row of a dispatch table: the routine that one unit type is handed to.
struct DispatchRow {
  BWAPI::UnitType type;
  void (*routine)(BWAPI::Unit* unit, ModuleState& module);
};

// Frame 0, 8, 16, ...: pass 1. Frame 0, 40, 80, ...: then the world-model refresh and pass 2.
// Does nothing in a replay.
void runFrame(ModuleState& module, BWAPI::Game* game);

// The cloak sightings, resource spots, base tracker and walk-grid frontier, in that order.
void refreshWorldModel(ModuleState& module, BWAPI::Game* game);

// Creep Colony: morph into a Sunken Colony with 50 minerals in stock. Nothing else is checked; the
// host refuses what cannot be done and the rule is simply applied again 8 frames later.
void controlCreepColony(BWAPI::Unit* colony);
