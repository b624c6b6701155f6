#pragma once
// What each player sees and has explored.

#include "sim/engine/units.h"

namespace sim::engine {

void updateVision(World& world);

}  // namespace sim::engine
