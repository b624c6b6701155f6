#pragma once
// Explored walkable ground connected to the own units, in 50-pixel cells, and the unexplored
// ring around it that scouts head for.

#include <BWAPI.h>

#include "world/spot_sets.h"

// 50-pixel cells of explored walkable ground, and the unexplored ring around them.
struct WalkGrid {
  std::set<BWAPI::Position> reachedCells;
  std::set<BWAPI::Position> frontierCells;
};

// Pixels: the side of a cell.
inline constexpr int WalkCellSize = 50;

// The cell (a corner on multiples of 50 pixels) holding point.
constexpr BWAPI::Position cellOf(BWAPI::Position point) {
  return {point.x - point.x % WalkCellSize, point.y - point.y % WalkCellSize};
}

// Fills from the cell of point across explored, wholly walkable cells; unexplored cells met on the
// way join the frontier. Changes only grid.
void exploreCell(WalkGrid& grid, BWAPI::Game* game, BWAPI::Position point);

// exploreCell at every seed's position (handle order), then at every cell of the frontier as it
// stood after the seeds.
void exploreFromSeeds(WalkGrid& grid, BWAPI::Game* game, const BWAPI::UnitSet& seeds);

// Copies of reachedCells and frontierCells.
std::set<BWAPI::Position> firstSetCopy(const WalkGrid& grid);
std::set<BWAPI::Position> secondSetCopy(const WalkGrid& grid);
