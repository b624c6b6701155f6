#pragma once
// Applying the orders the bots issued.

#include "sim/engine/units.h"

namespace sim::engine {

void applyPendingOrders(World& world);
// Ends whatever the unit was doing (as a new order does) and leaves it idle.
void becomeIdle(World& world, Unit& unit);

}  // namespace sim::engine
