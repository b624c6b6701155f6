#pragma once
// A unit's route: asked of the planner (sim/path/) for a goal point or unit, kept while the
// obstacles it was planned around stand, planned again when one comes into its way. The step
// along it (movement.h) reads these; nothing here steps a unit.

#include <vector>

#include "sim/engine/units.h"

namespace sim::engine {

// Not flying and not lifted off: walks on walk tiles around terrain and buildings.
bool isGround(const Unit& unit);
// The size class the unit's route is planned for (see sizeClass).
int pathClass(const Unit& unit);

void moveToPosition(World& world, Unit& unit, Position goal);
void moveToUnit(World& world, Unit& unit, const Unit& target);
// The route again, from where the unit stands: to its goal unit when it has one, else to its goal
// position.
void replan(World& world, Unit& unit, const Unit* target);
// Buildings came or went since the unit's route was planned: plans it again if one now stands in
// the way.
void keepRouteClear(World& world, Unit& unit, const Unit* target);
// The path of a unit already walking to goal, planned since the last building came or went (the
// bot repeats its orders); empty for any other.
std::vector<Position> pathKeptFor(const World& world, const Unit& unit, Position goal);
// Sends the unit to goal along a path from pathKeptFor.
void resumePath(Unit& unit, Position goal, std::vector<Position> path);
// Walk tiles under a building's or sieged tank's box, which a unit going to it may enter
// (NoFootprint for other units).
Box footprintTiles(const Unit& unit);

}  // namespace sim::engine
