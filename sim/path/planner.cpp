// Jump point search (Harabor and Grastien 2011) with the straight jumps of each size class kept
// per tile (the straight half of JPS+, 2014): a jump along a row or column is one read, and a
// diagonal is stepped tile by tile, a flag byte per tile telling at once that the tile's
// straight jumps find nothing. A diagonal tile that finds jump points pushes them directly and
// its diagonal goes on (the online pruning of intermediate jump points). It is optimal, and a
// building changes the tables only on the rows and columns through it.
//
// Measured on the grid benchmark's ten maps (bench/paths_bench.cpp): the block-based form, which
// scans 64-tile windows of row and column bitmaps with no tables, took a median of 110 us and a
// 99th percentile of 1.2 ms per problem on the 1,024 x 1,024 maps; the straight tables cut those
// by a third. The diagonal tables of full JPS+ and subgoal graphs answer faster still, but a
// building changes their entries along whole diagonals (JPS+) or the graph's edges across the map
// (subgoals), where the straight tables change on a few rows and columns.
//
// The search's estimate adds landmarks (differential heuristics, Goldberg and Harrelson 2005;
// Sturtevant et al. 2009) to the octile distance: four tiles far apart, each with its distance
// to every tile measured at set-up, two bytes a tile. On the benchmark's maps the median problem
// then costs a half to a fifth of the time (side by side: ArcticStation 71 to 22 us, CatwalkAlley
// 60 to 13 us, Cauldron 67 to 36 us), for about 50 ms more set-up on the 1,024 x 1,024 maps.
// Packing the open list's f and g into one integer key gained only 5 % (and rounds costs the
// order must tell apart), and a small hash table of the tiles reached in place of a table per tile
// of the map lost 15 %: the search is bound by how many tiles it expands, not by where they live.
//
// Whether a goal can be reached, and the nearest reachable tile when it cannot, is components.cpp's.

#include "sim/path/planner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace sim::path {
namespace {

constexpr double Sqrt2 = 1.4142135623730951;
// A jump one tile further back along the line: d > 0 tiles to a jump point, else -d open tiles.
std::int16_t onward(int next) { return std::int16_t(next > 0 ? next + 1 : next - 1); }

double octile(int dx, int dy) {
  dx = std::abs(dx), dy = std::abs(dy);
  return std::max(dx, dy) + (Sqrt2 - 1) * std::min(dx, dy);
}

}  // namespace

void Planner::Bitmap::reset(int bits, int lines) {
  stride = (bits + 64 + 127) / 64 + 1;
  words.assign(std::size_t(stride) * std::size_t(lines + 2), 0);
}

void Planner::Bitmap::set(int i, int bit, bool on) {
  std::uint64_t* l = words.data() + std::size_t(i + 1) * std::size_t(stride);
  const unsigned b = unsigned(bit + 64);
  const std::uint64_t m = std::uint64_t(1) << (b & 63);
  l[b >> 6] = on ? l[b >> 6] | m : l[b >> 6] & ~m;
}

Planner::Planner(int width, int height, const std::vector<std::uint8_t>& blocked)
    : width_(width), height_(height) {
  if (width <= 0 || height <= 0 || blocked.size() != std::size_t(width) * std::size_t(height))
    throw std::invalid_argument("path planner: the blocked grid does not match the map's size");
  blocked_.resize(blocked.size());
  for (std::size_t i = 0; i < blocked.size(); ++i) blocked_[i] = blocked[i] != 0;
  for (int k = 0; k < SizeClasses; ++k) {
    Layer& layer = layers_[k];
    layer.rows.reset(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (fits(k, x, y)) layer.rows.set(y, x, true);
    layer.flags.assign(std::size_t(width + 2) * std::size_t(height + 2), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) layer.flag(width + 2, x, y) = open(k, x, y) ? OpenFlag : 0;
    layer.jumps.assign(std::size_t(width) * std::size_t(height), Jumps{});
    for (int y = 0; y < height; ++y) jumpRow(k, y, 0, width - 1);
    for (int x = 0; x < width; ++x) jumpColumn(k, x, 0, height - 1);
    const int across = sectorsAcross(), down = (height + SectorSize - 1) >> SectorBits;
    layer.local.assign(std::size_t(width) * std::size_t(height), 0);
    layer.sectors.assign(std::size_t(across) * std::size_t(down), Sector{});
    for (int sy = 0; sy < down; ++sy)
      for (int sx = 0; sx < across; ++sx) labelSector(k, sx, sy);
    for (int sy = 0; sy < down; ++sy)
      for (int sx = 0; sx < across; ++sx) linkSector(k, sx, sy);
    connect(k);
  }
  placeLandmarks();
  nodes_.assign(blocked.size(), Node{0, -1, 0});
}

bool Planner::fits(int k, int x, int y) const {
  if (x - k < 0 || y - k < 0 || x + k >= width_ || y + k >= height_) return false;
  for (int j = y - k; j <= y + k; ++j)
    for (int i = x - k; i <= x + k; ++i)
      if (blocked_[std::size_t(j) * std::size_t(width_) + std::size_t(i)]) return false;
  return true;
}

void Planner::update(const std::vector<std::uint8_t>& blocked, int x0, int y0, int x1, int y1) {
  if (blocked.size() != blocked_.size())
    throw std::invalid_argument("path planner: the blocked grid does not match the map's size");
  x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(width_ - 1, x1), y1 = std::min(height_ - 1, y1);
  if (x0 > x1 || y0 > y1) return;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(width_) + std::size_t(x);
      blocked_[i] = blocked[i] != 0;
    }
  for (int k = 0; k < SizeClasses; ++k) {
    Layer& layer = layers_[k];
    bool changed = false;
    const int ax0 = std::max(0, x0 - k), ay0 = std::max(0, y0 - k);
    const int ax1 = std::min(width_ - 1, x1 + k), ay1 = std::min(height_ - 1, y1 + k);
    for (int y = ay0; y <= ay1; ++y)
      for (int x = ax0; x <= ax1; ++x) {
        const bool now = fits(k, x, y);
        if (now == open(k, x, y)) continue;
        layer.rows.set(y, x, now);
        setFlag(layer.flag(width_ + 2, x, y), OpenFlag, now);
        // The landmarks' distances hold while tiles only close; one that opens where set-up saw
        // it closed may give a shorter way than they measured.
        if (now && k == 0 && !setupOpen_.test(y, x)) landmarks_ = 0;
        changed = true;
      }
    if (!changed) continue;
    // A jump along a line reads the line and the two beside it.
    for (int y = ay0 - 1; y <= ay1 + 1; ++y) jumpRow(k, y, ax0, ax1);
    for (int x = ax0 - 1; x <= ax1 + 1; ++x) jumpColumn(k, x, ay0, ay1);
    // The sectors the change touches get their pieces again; those west and north of them link
    // to their pieces.
    const int before = layer.components;
    const int sx0 = ax0 >> SectorBits, sx1 = ax1 >> SectorBits, sy0 = ay0 >> SectorBits,
              sy1 = ay1 >> SectorBits;
    for (int sy = sy0; sy <= sy1; ++sy)
      for (int sx = sx0; sx <= sx1; ++sx) labelSector(k, sx, sy);
    for (int sy = sy0 - 1; sy <= sy1; ++sy)
      for (int sx = sx0 - 1; sx <= sx1; ++sx) linkSector(k, sx, sy);
    connect(k);
    splits_ += std::max(0, layer.components - before);
  }
}

Route Planner::find(int k, Cell start, Cell goal) {
  if (k < 0 || k >= SizeClasses) throw std::invalid_argument("path planner: no such size class");
  const auto onMap = [&](Cell c) { return c.x >= 0 && c.y >= 0 && c.x < width_ && c.y < height_; };
  if (!onMap(start) || !onMap(goal)) throw std::invalid_argument("path planner: a tile off the map");
  if (!open(k, start.x, start.y)) {
    // Standing where the class does not fit (a building placed beside it): out to the nearest
    // tile where it does, then on from there.
    const Cell out = nearest(k, 0, start);
    if (out.x < 0) return Route{false, {start}, 0};
    Route route = find(k, out, goal);
    route.turns.insert(route.turns.begin(), start);
    route.length += std::hypot(out.x - start.x, out.y - start.y);
    return route;
  }
  const std::uint32_t id = component(k, start.x, start.y);
  const bool reachable = open(k, goal.x, goal.y) && component(k, goal.x, goal.y) == id;
  Route route = search(k, start, reachable ? goal : nearest(k, id, goal));
  route.reachesGoal = reachable;
  return route;
}

// Per tile, the jump along each straight direction: d > 0, a jump point d tiles on (the first tile
// with a forced neighbour: a tile beside the line open where the one before it is not); d <= 0,
// none, the line open for -d tiles. Worked out from the line's far end back.
// Only the tiles whose jumps read changed tiles, columns (rows) [lo, hi] of the line and the two
// beside it: from just past the span back along the line until a jump comes out as it was.
void Planner::jumpRow(int k, int y, int lo, int hi) {
  if (y < 0 || y >= height_) return;
  Layer& layer = layers_[k];
  const Bitmap& rows = layer.rows;
  const auto forced = [&](int x, int before) {
    return (rows.test(y - 1, x) && !rows.test(y - 1, before)) ||
           (rows.test(y + 1, x) && !rows.test(y + 1, before));
  };
  Jumps* line = layer.jumps.data() + std::size_t(y) * std::size_t(width_);
  for (int x = std::min(width_ - 1, hi + 1); x >= 0; --x) {
    const std::int16_t d = !rows.test(y, x + 1) ? 0 : forced(x + 1, x) ? 1 : onward(line[x + 1].east);
    if (x < lo - 2 && d == line[x].east) break;
    line[x].east = d;
    setFlag(layer.flag(width_ + 2, x, y), foundFlag(East), d > 0);
  }
  for (int x = std::max(0, lo - 1); x < width_; ++x) {
    const std::int16_t d = !rows.test(y, x - 1) ? 0 : forced(x - 1, x) ? 1 : onward(line[x - 1].west);
    if (x > hi + 2 && d == line[x].west) break;
    line[x].west = d;
    setFlag(layer.flag(width_ + 2, x, y), foundFlag(West), d > 0);
  }
}

void Planner::jumpColumn(int k, int x, int lo, int hi) {
  if (x < 0 || x >= width_) return;
  Layer& layer = layers_[k];
  const Bitmap& rows = layer.rows;
  const auto forced = [&](int y, int before) {
    return (rows.test(y, x - 1) && !rows.test(before, x - 1)) ||
           (rows.test(y, x + 1) && !rows.test(before, x + 1));
  };
  const auto at = [&](int y) -> Jumps& {
    return layer.jumps[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
  };
  for (int y = std::min(height_ - 1, hi + 1); y >= 0; --y) {
    const std::int16_t d = !rows.test(y + 1, x) ? 0 : forced(y + 1, y) ? 1 : onward(at(y + 1).south);
    if (y < lo - 2 && d == at(y).south) break;
    at(y).south = d;
    setFlag(layer.flag(width_ + 2, x, y), foundFlag(South), d > 0);
  }
  for (int y = std::max(0, lo - 1); y < height_; ++y) {
    const std::int16_t d = !rows.test(y - 1, x) ? 0 : forced(y - 1, y) ? 1 : onward(at(y - 1).north);
    if (y > hi + 2 && d == at(y).north) break;
    at(y).north = d;
    setFlag(layer.flag(width_ + 2, x, y), foundFlag(North), d > 0);
  }
}

// Dial's algorithm: the step costs 5 and 7 are whole, so buckets by distance replace a heap.
void Planner::measureFrom(int source, std::vector<std::uint32_t>& dist) const {
  dist.assign(std::size_t(width_) * std::size_t(height_), Far);
  std::vector<int> buckets[8];  // by distance modulo 8, past the longest step
  dist[std::size_t(source)] = 0;
  buckets[0].push_back(source);
  std::size_t pending = 1;
  const std::uint8_t* const flags = layers_[0].flags.data();
  const int stride = width_ + 2;
  for (std::uint32_t d = 0; pending > 0; ++d) {
    std::vector<int>& bucket = buckets[d & 7];
    for (std::size_t i = 0; i < bucket.size(); ++i) {
      const int t = bucket[i];
      --pending;
      if (dist[std::size_t(t)] != d) continue;
      const int x = t % width_, y = t / width_;
      const std::uint8_t* f = flags + std::ptrdiff_t(y + 1) * stride + (x + 1);
      const auto reach = [&](int to, std::uint32_t cost) {
        if (dist[std::size_t(to)] <= d + cost) return;
        dist[std::size_t(to)] = d + cost;
        buckets[(d + cost) & 7].push_back(to);
        ++pending;
      };
      const bool e = f[1] & OpenFlag, w = f[-1] & OpenFlag, s = f[stride] & OpenFlag,
                 n = f[-stride] & OpenFlag;
      if (e) reach(t + 1, 5);
      if (w) reach(t - 1, 5);
      if (s) reach(t + width_, 5);
      if (n) reach(t - width_, 5);
      if (e && s && (f[stride + 1] & OpenFlag)) reach(t + width_ + 1, 7);
      if (w && s && (f[stride - 1] & OpenFlag)) reach(t + width_ - 1, 7);
      if (e && n && (f[-stride + 1] & OpenFlag)) reach(t - width_ + 1, 7);
      if (w && n && (f[-stride - 1] & OpenFlag)) reach(t - width_ - 1, 7);
    }
    bucket.clear();
  }
}

// In the small class's largest component: the first landmark farthest from its first tile, each
// next one farthest from those before it, so that they stand apart at its ends.
void Planner::placeLandmarks() {
  const std::size_t tiles = std::size_t(width_) * std::size_t(height_);
  setupOpen_ = layers_[0].rows;
  landmarkDistance_.assign(tiles * Landmarks, Unmeasured);
  std::vector<std::uint32_t> size(layers_[0].root.size() + 1, 0);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) ++size[component(0, x, y)];
  std::uint32_t largest = 0;
  for (std::uint32_t c = 1; c < size.size(); ++c)
    if (largest == 0 || size[c] > size[largest]) largest = c;
  if (largest == 0) return;
  int first = 0;
  while (component(0, first % width_, first / width_) != largest) ++first;
  std::vector<std::uint32_t> dist, nearest(tiles, Far);
  measureFrom(first, dist);
  nearest = dist;
  for (int l = 0; l < Landmarks; ++l) {
    std::size_t farthest = std::size_t(first);
    for (std::size_t t = 0; t < tiles; ++t)
      if (nearest[t] != Far && nearest[t] > nearest[farthest]) farthest = t;
    measureFrom(int(farthest), dist);
    // A landmark with a tile too far to keep in two bytes is left out whole: an estimate that
    // read it on some tiles of a component and not on others would not be consistent.
    if (std::any_of(dist.begin(), dist.end(), [](std::uint32_t d) { return d != Far && d >= Unmeasured; }))
      break;
    for (std::size_t t = 0; t < tiles; ++t) {
      landmarkDistance_[t * Landmarks + std::size_t(l)] =
          dist[t] == Far ? Unmeasured : std::uint16_t(dist[t]);
      // The first tile's distances only led to the first landmark.
      nearest[t] = l == 0 ? dist[t] : std::min(nearest[t], dist[t]);
    }
    landmarks_ = l + 1;
  }
}

Route Planner::search(int k, Cell start, Cell goal) {
  const Layer& layer = layers_[k];
  if (++epoch_ >= (std::uint32_t(1) << 31)) {
    for (Node& n : nodes_) n.mark = 0;
    epoch_ = 1;
  }
  const std::uint32_t fresh = epoch_ * 2;
  // The open list: a 4-ary heap, smallest f first, then larger g (nearer the goal), then tile.
  const auto first = [](const Open& a, const Open& b) {
    if (a.f != b.f) return a.f < b.f;
    if (a.g != b.g) return a.g > b.g;
    return a.node < b.node;
  };
  const auto push = [&](const Open& e) {
    std::size_t i = heap_.size();
    heap_.push_back(e);
    while (i > 0 && first(e, heap_[(i - 1) / 4])) {
      heap_[i] = heap_[(i - 1) / 4];
      i = (i - 1) / 4;
    }
    heap_[i] = e;
  };
  const auto pop = [&] {
    const Open top = heap_.front();
    const Open last = heap_.back();
    heap_.pop_back();
    const std::size_t size = heap_.size();
    if (size == 0) return top;
    std::size_t i = 0;
    for (;;) {
      const std::size_t c = 4 * i + 1;
      if (c >= size) break;
      std::size_t best = c;
      for (std::size_t j = c + 1; j < std::min(c + 4, size); ++j)
        if (first(heap_[j], heap_[best])) best = j;
      if (!first(heap_[best], last)) break;
      heap_[i] = heap_[best];
      i = best;
    }
    heap_[i] = last;
    return top;
  };
  heap_.clear();
  // The estimate to the goal: the octile distance, or where the landmarks' distances tell more,
  // the most they tell: a tile a landmark's distances put d further than the goal (or nearer)
  // is at least d from it. Each is consistent, and so is the larger of them.
  const std::uint16_t* const marks = landmarkDistance_.data();
  const std::uint16_t* const goalMarks = marks + std::size_t(goal.y * width_ + goal.x) * Landmarks;
  const bool landmarks = landmarks_ > 0 && goalMarks[0] != Unmeasured;
  const auto h = [&](int tx, int ty) {
    const double plain = octile(goal.x - tx, goal.y - ty);
    if (!landmarks) return plain;
    const std::uint16_t* m = marks + std::size_t(ty * width_ + tx) * Landmarks;
    int most = 0;
    for (int l = 0; l < Landmarks; ++l)
      if (m[l] != Unmeasured && goalMarks[l] != Unmeasured)
        most = std::max(most, std::abs(m[l] - goalMarks[l]));
    return std::max(plain, most * 0.2);
  };
  const int startNode = start.y * width_ + start.x, goalNode = goal.y * width_ + goal.x;
  nodes_[std::size_t(startNode)] = Node{0, -1, fresh};
  heap_.push_back({h(start.x, start.y), 0, startNode});
  // The tile expanded, its place and its cost.
  int n = startNode, x = start.x, y = start.y;
  double g = 0;
  // A successor of the tile expanded, reached along a straight or diagonal line, or a diagonal
  // then a straight one.
  const auto relax = [&](int tx, int ty) {
    const int to = ty * width_ + tx;
    Node& next = nodes_[std::size_t(to)];
    const double cost = g + octile(tx - x, ty - y);
    if (next.mark == fresh + 1 || (next.mark == fresh && next.g <= cost)) return;
    next = Node{cost, n, fresh};
    push({cost + h(tx, ty), cost, to});
  };
  // The jump point (or the goal) along a straight direction from a tile, relaxed.
  const auto jump = [&](int fx, int fy, int dx, int dy) {
    const Jumps& j = layer.jumps[std::size_t(fy) * std::size_t(width_) + std::size_t(fx)];
    const int d = dx > 0 ? j.east : dx < 0 ? j.west : dy > 0 ? j.south : j.north;
    const int along =
        dy == 0 ? (goal.y == fy ? (goal.x - fx) * dx : 0) : (goal.x == fx ? (goal.y - fy) * dy : 0);
    if (along > 0 && along <= (d > 0 ? d : -d)) return relax(goal.x, goal.y);
    if (d > 0) relax(fx + d * dx, fy + d * dy);
  };
  // Diagonal steps while both tiles beside each are open. A tile whose straight jumps along the
  // direction's two components find jump points is one itself; its successors are those jump
  // points, so they are pushed at once (with the tile as their path's turn) and the diagonal goes
  // on, as expanding the tile would only push them and the diagonal's next jump point.
  const int stride = width_ + 2;
  const std::uint8_t* const flags = layer.flags.data();
  const auto diagonal = [&](int dx, int dy) {
    const std::uint8_t across = foundFlag(dx > 0 ? East : West), down = foundFlag(dy > 0 ? South : North);
    const std::ptrdiff_t side = std::ptrdiff_t(dy) * stride;
    const std::uint8_t* t = flags + std::ptrdiff_t(y + 1) * stride + (x + 1);
    for (int cx = x, cy = y;;) {
      if (!(t[dx] & OpenFlag) || !(t[side] & OpenFlag)) return;
      t += side + dx;
      const std::uint8_t here = *t;
      if (!(here & OpenFlag)) return;
      cx += dx, cy += dy;
      if (cx == goal.x && cy == goal.y) return relax(cx, cy);
      // Most tiles of a diagonal find nothing either way, which the flags tell at once.
      if ((here & across) || cy == goal.y) jump(cx, cy, dx, 0);
      if ((here & down) || cx == goal.x) jump(cx, cy, 0, dy);
    }
  };
  while (!heap_.empty()) {
    const Open top = pop();
    Node& node = nodes_[std::size_t(top.node)];
    if (node.mark != fresh || top.g > node.g) continue;
    node.mark = fresh + 1;
    if (top.node == goalNode) break;
    n = top.node, x = n % width_, y = n / width_, g = node.g;
    // The direction it was reached in: the last leg's.
    int dx = 0, dy = 0;
    if (node.parent >= 0) {
      const int ddx = x - node.parent % width_, ddy = y - node.parent / width_;
      const int ax = std::abs(ddx), ay = std::abs(ddy);
      dx = ax >= ay ? (ddx > 0) - (ddx < 0) : 0;
      dy = ay >= ax ? (ddy > 0) - (ddy < 0) : 0;
    }
    if (dx == 0 && dy == 0) {
      for (int s = -1; s <= 1; s += 2) {
        jump(x, y, s, 0);
        jump(x, y, 0, s);
        diagonal(s, -1);
        diagonal(s, 1);
      }
    } else if (dx != 0 && dy != 0) {
      jump(x, y, dx, 0);
      jump(x, y, 0, dy);
      diagonal(dx, dy);
    } else if (dy == 0) {
      jump(x, y, dx, 0);
      for (const int side : {-1, 1})
        if (layer.rows.test(y + side, x) && !layer.rows.test(y + side, x - dx)) {
          jump(x, y, 0, side);
          diagonal(dx, side);
        }
    } else {
      jump(x, y, 0, dy);
      for (const int side : {-1, 1})
        if (layer.rows.test(y, x + side) && !layer.rows.test(y - dy, x + side)) {
          jump(x, y, side, 0);
          diagonal(side, dy);
        }
    }
  }
  if (nodes_[std::size_t(goalNode)].mark != fresh + 1)
    throw std::logic_error("path planner: no path inside one component");
  Route route{true, {}, nodes_[std::size_t(goalNode)].g};
  for (int t = goalNode; t >= 0; t = nodes_[std::size_t(t)].parent) {
    route.turns.push_back({t % width_, t / width_});
    const int p = nodes_[std::size_t(t)].parent;
    if (p < 0) break;
    // A diagonal then a straight leg turns where the diagonal ends.
    const int ddx = t % width_ - p % width_, ddy = t / width_ - p / width_;
    const int ax = std::abs(ddx), ay = std::abs(ddy), d = std::min(ax, ay);
    if (d > 0 && ax != ay)
      route.turns.push_back(
          {p % width_ + d * ((ddx > 0) - (ddx < 0)), p / width_ + d * ((ddy > 0) - (ddy < 0))});
  }
  std::reverse(route.turns.begin(), route.turns.end());
  return route;
}

std::size_t Planner::memoryBytes() const {
  std::size_t bytes = blocked_.capacity() + nodes_.capacity() * sizeof(Node) +
                      heap_.capacity() * sizeof(Open) + landmarkDistance_.capacity() * sizeof(std::uint16_t) +
                      setupOpen_.words.capacity() * sizeof(std::uint64_t);
  for (const Layer& layer : layers_) {
    bytes += layer.flags.capacity();
    bytes += layer.rows.words.capacity() * sizeof(std::uint64_t) + layer.jumps.capacity() * sizeof(Jumps) +
             layer.local.capacity() * sizeof(std::uint16_t) + layer.root.capacity() * sizeof(std::uint32_t);
    for (const Sector& sector : layer.sectors)
      bytes += sizeof(Sector) + (sector.east.capacity() + sector.south.capacity()) * sizeof(Link);
  }
  return bytes;
}

}  // namespace sim::path
