#pragma once
// Marine control: fill Bunkers, back away when much more hurt than the neighbours, attack (with
// Stim Packs when close and healthy), then scout start locations and the exploration frontier.

#include <BWAPI.h>

#include "core/module_state.h"

// One call per own Marine every 8th frame. A Marine without an entry in marineStates becomes
// Normal and runs the normal ladder; Scouting hands it to controlScoutMarine. Nothing in the bot
// sets Scouting: a Marine scouts only when its state was set from outside (preset module content).
void controlMarine(MarineStates& marineStates, BWAPI::Unit* marine, ModuleState& module);

// The Scouting state: flee non-worker threats within 320 pixels, otherwise walk to the frontier
// cell nearest to the base (or to the Marine) that no enemy base spot guards. Reverts to Normal
// when more than two scouts per own Command Center exist.
void controlScoutMarine(MarineStates& marineStates, BWAPI::Unit* marine, ModuleState& module);
