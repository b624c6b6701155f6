#pragma once
// Medic control: heal the chosen patient, else keep with the Marine nearest to the enemy base (or
// to the Medic), else walk home. All orders are right-clicks.

#include <BWAPI.h>

struct ModuleState;

// One call per own Medic every 40th frame.
void controlMedic(BWAPI::Unit* medic, ModuleState& module);
