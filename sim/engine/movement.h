#pragma once
// Moving units: flyers straight, ground units along planned paths.

#include "sim/engine/units.h"

namespace sim::engine {

void moveToPosition(World& world, Unit& unit, Position goal);
void moveToUnit(World& world, Unit& unit, const Unit& target);
// Advances the unit along its path; true once it has arrived.
bool advance(World& world, Unit& unit, double reach);
void stopMoving(Unit& unit);

}  // namespace sim::engine
