#pragma once
// The SCV's decision ladder (every 40th frame) and its tank-escort duty.

#include <BWAPI.h>

struct ModuleState;

// scv: an own Terran SCV. Gives it at most one order besides refused build orders; may make it an
// escort (scvStates value 1), which lasts until the SCV is destroyed.
void controlScv(BWAPI::Unit* scv, ModuleState& module);

// An escort repairs nearby tanks and keeps station 64 to 160 pixels behind its assigned tank,
// seen from the army's destination.
void controlEscortScv(BWAPI::Unit* scv, ModuleState& module, BWAPI::Game* game);
