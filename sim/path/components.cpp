// Whether a goal can be reached is read from connected components per class: with no corner
// cutting, 8-connected tiles connect exactly as 4-connected ones do. A goal in another component
// becomes the tile of the start's component nearest to it, found by rings of sectors around the
// goal, so an unreachable goal never costs a search of the whole component (rings of tiles cost
// up to 1.7 ms for a large unit's goal across the map from a small component). Components are joined from the
// pieces of 32 x 32-tile sectors: a building relabels the sectors it touches and joins the map's
// few thousand pieces again, a bounded cost, where repairing the tile labels themselves costs
// as much as the smaller side of a split, or both sides of a cut that a long way round still joins
// (measured: up to 4.1 ms on the benchmark's maps, against 1 ms wanted).

#include <algorithm>
#include <limits>

#include "sim/path/planner.h"

namespace sim::path {

std::uint32_t Planner::component(int k, int x, int y) const {
  const Layer& layer = layers_[k];
  const std::uint16_t piece = layer.local[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
  if (piece == 0) return 0;
  const Sector& sector = layer.sectors[std::size_t((y >> SectorBits) * sectorsAcross() + (x >> SectorBits))];
  return layer.root[sector.first + piece - 1] + 1;
}

// Flood fill by 4-neighbours within the sector, in tile order, so that pieces are numbered the
// same for the same tiles.
void Planner::labelSector(int k, int sx, int sy) {
  Layer& layer = layers_[k];
  const int x0 = sx << SectorBits, y0 = sy << SectorBits;
  const int x1 = std::min(width_, x0 + SectorSize) - 1, y1 = std::min(height_, y0 + SectorSize) - 1;
  std::uint16_t* const local = layer.local.data();
  for (int y = y0; y <= y1; ++y) std::fill_n(local + y * width_ + x0, x1 - x0 + 1, std::uint16_t(0));
  std::uint16_t pieces = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (local[y * width_ + x] != 0 || !open(k, x, y)) continue;
      local[y * width_ + x] = ++pieces;
      fill_.assign(1, y * width_ + x);
      while (!fill_.empty()) {
        const int t = fill_.back();
        fill_.pop_back();
        const int tx = t % width_, ty = t / width_;
        const auto visit = [&](int nx, int ny) {
          if (nx < x0 || nx > x1 || ny < y0 || ny > y1 || !open(k, nx, ny)) return;
          std::uint16_t& l = local[ny * width_ + nx];
          if (l != 0) return;
          l = pieces;
          fill_.push_back(ny * width_ + nx);
        };
        visit(tx - 1, ty), visit(tx + 1, ty), visit(tx, ty - 1), visit(tx, ty + 1);
      }
    }
  layer.sectors[std::size_t(sy * sectorsAcross() + sx)].pieces = pieces;
}

// The pieces that touch across the sector's east and south edges, each pair once a run.
void Planner::linkSector(int k, int sx, int sy) {
  if (sx < 0 || sy < 0) return;
  Layer& layer = layers_[k];
  Sector& sector = layer.sectors[std::size_t(sy * sectorsAcross() + sx)];
  const int x0 = sx << SectorBits, y0 = sy << SectorBits;
  const int x1 = std::min(width_, x0 + SectorSize) - 1, y1 = std::min(height_, y0 + SectorSize) - 1;
  const std::uint16_t* const local = layer.local.data();
  const auto link = [](std::vector<Link>& links, std::uint16_t here, std::uint16_t there) {
    if (here == 0 || there == 0) return;
    if (links.empty() || links.back().here != here || links.back().there != there)
      links.push_back({here, there});
  };
  sector.east.clear(), sector.south.clear();
  if (x1 + 1 < width_)
    for (int y = y0; y <= y1; ++y) link(sector.east, local[y * width_ + x1], local[y * width_ + x1 + 1]);
  if (y1 + 1 < height_)
    for (int x = x0; x <= x1; ++x) link(sector.south, local[y1 * width_ + x], local[(y1 + 1) * width_ + x]);
}

void Planner::connect(int k) {
  Layer& layer = layers_[k];
  std::uint32_t total = 0;
  for (Sector& sector : layer.sectors) sector.first = total, total += sector.pieces;
  std::vector<std::uint32_t>& root = layer.root;
  root.resize(total);
  for (std::uint32_t i = 0; i < total; ++i) root[i] = i;
  const auto find = [&](std::uint32_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  const auto unite = [&](std::uint32_t a, std::uint32_t b) {
    a = find(a), b = find(b);
    if (a != b) root[std::max(a, b)] = std::min(a, b);
  };
  const std::size_t across = std::size_t(sectorsAcross());
  for (std::size_t i = 0; i < layer.sectors.size(); ++i) {
    const Sector& sector = layer.sectors[i];
    for (const Link& l : sector.east)
      unite(sector.first + l.here - 1, layer.sectors[i + 1].first + l.there - 1);
    for (const Link& l : sector.south)
      unite(sector.first + l.here - 1, layer.sectors[i + across].first + l.there - 1);
  }
  layer.components = 0;
  for (std::uint32_t i = 0; i < total; ++i) {
    root[i] = find(i);
    layer.components += root[i] == i;
  }
}

// The tile least far from from, ties going to a tile off from's row and column, then to the
// first by row and column: the one that rings of tiles outward from it meet first. Sectors are
// taken in rings outward, each only when it holds a piece of the component and could hold a tile
// as near as the best so far, so a far component costs its sectors, not every tile between.
Cell Planner::nearest(int k, std::uint32_t id, Cell from) const {
  const Layer& layer = layers_[k];
  const int across = sectorsAcross(), down = (height_ + SectorSize - 1) >> SectorBits;
  const int fsx = from.x >> SectorBits, fsy = from.y >> SectorBits;
  Cell best{-1, -1};
  long long bestD2 = std::numeric_limits<long long>::max();
  bool bestOnLine = true;
  const auto scan = [&](int sx, int sy) {
    if (sx < 0 || sy < 0 || sx >= across || sy >= down) return;
    const Sector& sector = layer.sectors[std::size_t(sy * across + sx)];
    const int x0 = sx << SectorBits, y0 = sy << SectorBits;
    const int x1 = std::min(width_, x0 + SectorSize) - 1, y1 = std::min(height_, y0 + SectorSize) - 1;
    const long long gx = std::max({x0 - from.x, 0, from.x - x1}),
                    gy = std::max({y0 - from.y, 0, from.y - y1});
    if (gx * gx + gy * gy > bestD2) return;
    const auto ours = [&](std::uint16_t piece) {
      return piece != 0 && (id == 0 || layer.root[sector.first + piece - 1] + 1 == id);
    };
    bool holds = false;
    for (std::uint16_t piece = 1; piece <= sector.pieces && !holds; ++piece) holds = ours(piece);
    if (!holds) return;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        if (!ours(layer.local[std::size_t(y) * std::size_t(width_) + std::size_t(x)])) continue;
        const long long dx = x - from.x, dy = y - from.y, d2 = dx * dx + dy * dy;
        const bool onLine = dx == 0 || dy == 0;
        if (d2 < bestD2 ||
            (d2 == bestD2 &&
             (onLine < bestOnLine || (onLine == bestOnLine && (y < best.y || (y == best.y && x < best.x))))))
          bestD2 = d2, bestOnLine = onLine, best = {x, y};
      }
  };
  for (int r = 0; r <= std::max(across, down); ++r) {
    // No tile of a sector r sectors out is nearer than this.
    const long long least = r == 0 ? 0 : (long long)(r - 1) * SectorSize + 1;
    if (least * least > bestD2) break;
    if (r == 0) {
      scan(fsx, fsy);
      continue;
    }
    for (int sx = fsx - r; sx <= fsx + r; ++sx) scan(sx, fsy - r), scan(sx, fsy + r);
    for (int sy = fsy - r + 1; sy <= fsy + r - 1; ++sy) scan(fsx - r, sy), scan(fsx + r, sy);
  }
  return best;
}

}  // namespace sim::path
