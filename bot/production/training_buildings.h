#pragma once
// Training buildings: each decides afresh on every visit (every 40th frame) what to train or add,
// giving at most one order. Counts include unfinished units, so nothing is over-ordered.

#include <BWAPI.h>

struct ModuleState;

// SCVs up to one per nearby mineral field, then the Comsat Station once an Academy stands, then
// SCVs up to 1.8 per field, three per Refinery and one per tank without an escort.
void controlCommandCenter(BWAPI::Unit* commandCenter, ModuleState& module);
// Four Marines per Bunker, one more while no enemy base is known.
void controlBarracks(BWAPI::Unit* barracks, ModuleState& module);
// The Machine Shop, then Goliaths one for one with tanks (with an Armory), then up to 20 tanks.
void controlFactory(BWAPI::Unit* factory);
// The Control Tower, then three Wraiths, then Battlecruisers once a Physics Lab stands.
void controlStarport(BWAPI::Unit* starport);
// Tank Siege Mode, then Charon Boosters once two Goliaths exist.
void controlMachineShop(BWAPI::Unit* shop);
// Marks an undetected enemy within 640 pixels; the charged station nearest to the nearest
// sighting scans it and forgets the sightings within 256 pixels of it.
void controlComsatStation(BWAPI::Unit* comsat, ModuleState& module);
