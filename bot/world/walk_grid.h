#pragma once

#include "world/spot_sets.h"

// 50-pixel cells of explored walkable ground, and the unexplored ring around them.
struct WalkGrid {
  std::set<BWAPI::Position> reachedCells;
  std::set<BWAPI::Position> frontierCells;
};
