#pragma once
// Mutalisk control: like the Zergling's ladder, but a small flock only picks on
// targets that cannot shoot at air units, and the flock scouts every unexplored
// start location and then the edge of explored ground.

#include <BWAPI.h>

struct ModuleState;

void controlMutalisk(BWAPI::Unit* mutalisk, ModuleState& module);
