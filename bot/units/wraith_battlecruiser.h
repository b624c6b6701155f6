#pragma once
// Wraiths scout (fleeing home from threats within 320 pixels); Battlecruisers attack the nearest
// enemy anywhere. Both otherwise fly to random points that are out of sight.

#include <BWAPI.h>

struct ModuleState;

// One call per own Wraith every 8th frame.
void controlWraith(BWAPI::Unit* wraith, ModuleState& module);
// One call per finished own Battlecruiser every 8th frame.
void controlBattlecruiser(BWAPI::Game* game, BWAPI::Unit* battlecruiser);
