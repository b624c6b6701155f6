#pragma once
// Training, Zerg eggs and larvae, research and upgrades.

#include "sim/engine/units.h"

namespace sim::engine {

void updateProduction(World& world, Unit& unit);
void updateLarvae(World& world, Unit& hatchery);
void completeUnit(World& world, Unit& unit);

}  // namespace sim::engine
