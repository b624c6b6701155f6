#include "world/walk_grid.h"

#include <vector>

namespace {

// Pixels: cells closer than this to the top or left edge, or past the right or bottom edge by
// less than this, are never used.
constexpr int EdgeMargin = 25;

bool isInBounds(BWAPI::Position cell, BWAPI::Game* game) {
  const int right = game->mapWidth() * BWAPI::TileSize - EdgeMargin;
  const int bottom = game->mapHeight() * BWAPI::TileSize - EdgeMargin;
  return cell.x <= right && cell.y <= bottom && cell.x >= EdgeMargin && cell.y >= EdgeMargin;
}

// Any of 16 samples, 16 pixels apart, on an explored build tile.
bool isCellExplored(BWAPI::Position cell, BWAPI::Game* game) {
  for (int dx = 0; dx <= 48; dx += 16) {
    for (int dy = 0; dy <= 48; dy += 16) {
      const BWAPI::TilePosition tile = BWAPI::Position(cell.x + dx, cell.y + dy).toTile();
      if (game->isExplored(tile.x, tile.y)) return true;
    }
  }
  return false;
}

// All of 49 samples, 8 pixels apart, on walkable walk tiles.
bool isCellWalkable(BWAPI::Position cell, BWAPI::Game* game) {
  for (int dx = 0; dx <= 48; dx += 8) {
    for (int dy = 0; dy <= 48; dy += 8) {
      if (!game->isWalkable((cell.x + dx) / BWAPI::WalkTileSize, (cell.y + dy) / BWAPI::WalkTileSize)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void exploreCell(WalkGrid& grid, BWAPI::Game* game, BWAPI::Position point) {
  // A work list instead of recursion: an open map explored at once holds tens of thousands of
  // cells, far deeper than a call stack. The resulting sets do not depend on the visiting order.
  std::vector<BWAPI::Position> pending{cellOf(point)};
  while (!pending.empty()) {
    const BWAPI::Position cell = pending.back();
    pending.pop_back();
    if (!isInBounds(cell, game) || grid.reachedCells.contains(cell)) continue;
    if (!isCellExplored(cell, game)) {
      grid.frontierCells.insert(cell);
      continue;
    }
    grid.frontierCells.erase(cell);
    if (!isCellWalkable(cell, game)) continue;
    grid.reachedCells.insert(cell);
    // Pushed in reverse so they are examined in the order right, left, down, up.
    pending.push_back({cell.x, cell.y - WalkCellSize});
    pending.push_back({cell.x, cell.y + WalkCellSize});
    pending.push_back({cell.x - WalkCellSize, cell.y});
    pending.push_back({cell.x + WalkCellSize, cell.y});
  }
}

void exploreFromSeeds(WalkGrid& grid, BWAPI::Game* game, const BWAPI::UnitSet& seeds) {
  for (BWAPI::Unit* seed : seeds) exploreCell(grid, game, seed->position());
  const std::set<BWAPI::Position> frontier = grid.frontierCells;
  for (const BWAPI::Position& cell : frontier) exploreCell(grid, game, cell);
}

std::set<BWAPI::Position> firstSetCopy(const WalkGrid& grid) { return grid.reachedCells; }
std::set<BWAPI::Position> secondSetCopy(const WalkGrid& grid) { return grid.frontierCells; }
