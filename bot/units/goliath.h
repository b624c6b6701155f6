#pragma once
// Goliath control: Goliaths are shared out among the Siege Tanks by distance to the army's
// destination, stand just in front of their tank and fight only close to a tank.

#include <BWAPI.h>

#include <optional>

struct ModuleState;

// One call per own Goliath every 8th frame.
void controlGoliath(BWAPI::Unit* goliath, ModuleState& module);

// The first walkable point in front of tank towards destination: radii 64, 48, 32, 16 pixels
// (outer) and offsets -pi/4 .. pi/4 in steps of pi/8 (inner). None when every candidate is
// unwalkable.
std::optional<BWAPI::Position> escortPoint(BWAPI::Unit* tank, BWAPI::Position destination);
