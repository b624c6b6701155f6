#pragma once
// Construction of buildings and add-ons, creep and Pylon power.

#include "sim/engine/units.h"

namespace sim::engine {

bool siteIsLegal(World& world, UnitType type, TilePosition tile, int builder);
// The worker has reached its site: the building starts (or the order fails).
void placeBuilding(World& world, Unit& worker);
void updateConstruction(World& world, Unit& unit);
void finishBuilding(World& world, Unit& building);
void spreadCreep(World& world, const Unit& source);
void updatePower(World& world);

}  // namespace sim::engine
