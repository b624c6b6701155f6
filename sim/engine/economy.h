#pragma once
// The gather cycle of workers.

#include "sim/engine/units.h"

namespace sim::engine {

void startGather(World& world, Unit& worker, Unit& resource);
void returnCargo(World& world, Unit& worker);
void updateGather(World& world, Unit& worker);
// The worker gives up its resource (and its place at it).
void releaseResource(World& world, Unit& worker);

}  // namespace sim::engine
