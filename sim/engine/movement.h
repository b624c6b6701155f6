#pragma once
// Moving units along their routes (routes.h): flyers straight, ground units along planned paths.

#include "sim/engine/units.h"

namespace sim::engine {

// Advances the unit along its path; true once it has arrived.
bool advance(World& world, Unit& unit, double reach);
// Halts the unit where it is: no path, no speed.
void stopMoving(Unit& unit);
// Drops the unit's path for a new order: it keeps its heading and speed, which the next frame's
// step carries on with, and which lapse if it takes no step then (stop, hold position).
void dropPath(Unit& unit);

}  // namespace sim::engine
