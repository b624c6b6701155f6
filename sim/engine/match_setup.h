#pragma once
// The start of a melee match: every player's town hall on its start location,
// four workers (Zerg also an Overlord and three Larvae), 50 minerals, and the
// map's resources. Units present at the start are not announced as created.

#include <cstdint>
#include <vector>

#include "sim/maps/map_format.h"
#include "sim/world.h"

namespace sim::engine {

// Players get ids 1, 2, ... in the order of races, each the enemy of all
// others; the seed shuffles which start location each one gets and seeds the
// engine's generator. Fog of war is on.
World newMatchWorld(const maps::MapData& map, const std::vector<BWAPI::Race>& races, std::uint64_t seed);

}  // namespace sim::engine
