#pragma once
// Research buildings: a short fixed list of techs and upgrades, each to its first level, and the
// Engineering Bay, which researches nothing and hovers as a spotter in front of the tanks.

#include <BWAPI.h>

struct ModuleState;

// U-238 Shells. Every 40th frame.
void controlAcademy(BWAPI::Unit* academy);
// Terran Vehicle Weapons, then Terran Vehicle Plating. Every 40th frame.
void controlArmory(BWAPI::Unit* armory);
// The Physics Lab add-on. Every 8th frame.
void controlScienceFacility(BWAPI::Unit* facility);
// Yamato Gun once a Battlecruiser exists, then Colossus Reactor. Every 8th frame.
void controlPhysicsLab(BWAPI::Unit* lab);
// Lifts off, then hovers 160 pixels beyond a tank near the army's destination, on the side facing
// it; without tanks it waits over the own base; without a destination it roams to unseen places.
// Every 8th frame.
void controlEngineeringBay(BWAPI::Unit* bay, ModuleState& module);

// Draws of a roaming point before the Engineering Bay gives up for this visit, so that a map in
// full sight cannot stall the frame.
inline constexpr int RoamingDraws = 256;
