#pragma once
// Marine control: fill Bunkers, back away when much more hurt than the neighbours, attack (with
// Stim Packs when close and healthy), then scout start locations and the exploration frontier.

#include <BWAPI.h>

#include <cstdint>
#include <map>

class VantorAIModule;

// One call per own Marine every 8th frame. A Marine without an entry in marineStates gets state 0
// and runs the normal ladder; state 1 hands it to controlScoutMarine. Nothing in the bot sets
// state 1: a Marine scouts only when its state was set from outside (preset module content).
void controlMarine(std::map<BWAPI::Unit*, std::int32_t>& marineStates, BWAPI::Unit* marine,
                   VantorAIModule& module);

// The scouting state (1): flee non-worker threats within 320 pixels, otherwise walk to the
// frontier cell nearest to the base (or to the Marine) that no enemy base spot guards. Reverts to
// state 0 when more than two scouts per own Command Center exist.
void controlScoutMarine(std::map<BWAPI::Unit*, std::int32_t>& marineStates, BWAPI::Unit* marine,
                        VantorAIModule& module);
