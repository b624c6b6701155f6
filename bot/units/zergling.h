#pragma once
// Zergling control: back off when badly hurt, bite the weakest enemy in reach,
// defend the own bases, gather at home until a pack of 10 stands together,
// then run to the farthest start location and on to the enemy base.

#include <BWAPI.h>

struct ModuleState;

void controlZergling(BWAPI::Unit* zergling, ModuleState& module);

// The most damaged enemy in reach when one is below 0.9 of its health, else
// the nearest threat; nullptr when there is neither.
BWAPI::Unit* selectZerglingTarget(BWAPI::Unit* unit);

// Visible enemy units that unit's own weapons reach (range inclusive, centre
// to centre), in handle order.
BWAPI::UnitSet collectEnemiesInReach(BWAPI::Unit* unit);
