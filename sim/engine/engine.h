#pragma once
// The match engine: advances a world frame by frame.

#include "sim/world.h"

namespace sim::engine {

// Applies the accepted pending orders, then simulates one frame and advances
// world.frame by one. Units created or destroyed during the step are appended
// to world.events for the caller to report to the bots.
void stepFrame(World& world);

}  // namespace sim::engine
