// Routes: ground units follow shortest paths over walk tiles (8 pixels) from
// the planner (sim/path/), smoothed by line of sight and cached per obstacle
// version. A path keeps the unit's box clear of terrain and buildings: it is
// planned on the tiles where a unit of its size class can stand (see
// sizeClass). Flyers go straight.

#include "sim/engine/routes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "sim/path/planner.h"

namespace sim::engine {
namespace {

// Paths kept before the cache is emptied (a bound on memory, not on behaviour).
constexpr std::size_t MaxCachedPaths = 8192;
// Walk tiles searched around a blocked goal point for an open one.
constexpr int MaxSnapRadius = 24;
// Pixels around a target's box that count as reaching it.
constexpr int GoalMargin = 10;

struct Rect {
  int x0, y0, x1, y1;  // walk tiles, inclusive
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  Rect grown(int k) const { return x0 > x1 ? *this : Rect{x0 - k, y0 - k, x1 + k, y1 + k}; }
};

constexpr Rect NoRect{1, 1, 0, 0};

// Samples the segment every 4 pixels: enough for 8-pixel tiles. Tiles inside
// ignore (around the target's own footprint) do not count. Sample i lies
// d * i / steps along each axis, rounded toward zero, kept as a quotient and
// remainder in place of a division per sample.
bool lineIsClear(const World& world, Position a, Position b, int k, const Rect& ignore = NoRect) {
  const int dx = b.x - a.x, dy = b.y - a.y;
  const double ddx = dx, ddy = dy;
  const int steps = std::max(1, int(std::ceil(std::sqrt(ddx * ddx + ddy * ddy) / 4.0)));
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int qx = std::abs(dx) / steps * sx, rx = std::abs(dx) % steps;
  const int qy = std::abs(dy) / steps * sy, ry = std::abs(dy) % steps;
  const int width = world.map.width * 4, height = world.map.height * 4;
  const std::vector<std::uint8_t>& grid = world.engine->clearance;
  int x = a.x, y = a.y, ex = 0, ey = 0;
  const auto inside = [&](Position p) { return p.x >= 0 && p.y >= 0 && p.x < width * 8 && p.y < height * 8; };
  const std::vector<std::uint8_t>& far = world.engine->reach;
  if (grid.size() == std::size_t(width) * height && far.size() == grid.size() && inside(a) && inside(b)) {
    // Every sample lies between the ends, so on the map. Samples are at most 4
    // pixels apart on each axis, so the 2r - 1 after one whose tile is r + k + 1
    // from the nearest obstacle stay within r tiles of it, where the unit fits.
    const std::uint8_t* reach = far.data();
    const int adx = std::abs(dx), ady = std::abs(dy);
    for (int i = 0; i <= steps;) {
      const int tx = x >> 3, ty = y >> 3;
      const int free = reach[ty * width + tx] - k - 1;
      if (free < 0 && !ignore.contains(tx, ty)) return false;
      if (free <= 0) {
        ++i;
        x += qx, ex += rx, y += qy, ey += ry;
        if (ex >= steps) ex -= steps, x += sx;
        if (ey >= steps) ey -= steps, y += sy;
        continue;
      }
      i += 2 * free;
      if (i > steps) return true;
      x = a.x + sx * (adx * i / steps), ex = adx * i % steps;
      y = a.y + sy * (ady * i / steps), ey = ady * i % steps;
    }
    return true;
  }
  for (int i = 0; i <= steps; ++i) {
    if (blockedFor(world, x / 8, y / 8, k) && !ignore.contains(x / 8, y / 8)) return false;
    x += qx, ex += rx, y += qy, ey += ry;
    if (ex >= steps) ex -= steps, x += sx;
    if (ey >= steps) ey -= steps, y += sy;
  }
  return true;
}

Position tileCentre(int node, int width) { return {(node % width) * 8 + 4, (node / width) * 8 + 4}; }

// The planner for the world's obstacles: built with them on the first step
// (units.cpp), from the terrain alone before it.
sim::path::Planner& plannerOf(World& world) {
  std::optional<sim::path::Planner>& planner = world.engine->planner;
  const int width = world.map.width * 4, height = world.map.height * 4;
  if (!planner || planner->width() != width || planner->height() != height) {
    std::vector<std::uint8_t> blocked(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        blocked[std::size_t(y) * std::size_t(width) + std::size_t(x)] = walkBlocked(world, x, y);
    planner.emplace(width, height, blocked);
  }
  return *planner;
}

// The tile of the goal a path aims at: of those where the unit fits and that it
// can reach, the nearest to it; else the goal's tile nearest to it, for which
// the planner finds the nearest it can reach.
sim::path::Cell goalTile(const sim::path::Planner& planner, int k, sim::path::Cell start, const Rect& goal) {
  const std::uint32_t home = planner.open(k, start.x, start.y) ? planner.component(k, start.x, start.y) : 0;
  sim::path::Cell best{std::clamp(start.x, goal.x0, goal.x1), std::clamp(start.y, goal.y0, goal.y1)};
  long long bestD2 = -1;
  for (int y = goal.y0; y <= goal.y1; ++y)
    for (int x = goal.x0; x <= goal.x1; ++x) {
      if (!planner.open(k, x, y) || (home != 0 && planner.component(k, x, y) != home)) continue;
      const long long dx = x - start.x, dy = y - start.y, d2 = dx * dx + dy * dy;
      if (bestD2 < 0 || d2 < bestD2) best = {x, y}, bestD2 = d2;
    }
  return best;
}

// A shortest path for size class k from the start walk tile to a tile of goal
// where the unit can stand. When the goal cannot be reached the path leads to
// the reachable tile nearest to it. Waypoints are pixel positions, last one the
// place to stop at.
PlannedPath searchPath(World& world, int k, int sx, int sy, const Rect& goal, Position finalPoint) {
  PathCache& cache = world.engine->pathCache;
  sim::path::Planner& planner = plannerOf(world);
  const int width = planner.width(), height = planner.height();
  ++cache.searches;
  const sim::path::Cell target = goalTile(planner, k, {sx, sy}, goal);
  const sim::path::Route route = planner.find(k, {sx, sy}, target);
  // Every tile along the route's straight and diagonal legs (a first leg out of
  // a place where the unit does not fit is taken whole).
  std::vector<int> nodes{sy * width + sx};
  for (std::size_t i = 1; i < route.turns.size(); ++i) {
    const sim::path::Cell a = route.turns[i - 1], b = route.turns[i];
    const int dx = (b.x > a.x) - (b.x < a.x), dy = (b.y > a.y) - (b.y < a.y);
    const int n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    const bool line = a.x + n * dx == b.x && a.y + n * dy == b.y;
    for (int s = line ? 1 : n; s <= n; ++s)
      nodes.push_back(line ? (a.y + s * dy) * width + a.x + s * dx : b.y * width + b.x);
  }
  const int start = nodes.front(), end = nodes.back();
  const bool reached = route.reachesGoal;
  // String pulling: keep a node only where the straight line from the last kept one is blocked.
  std::vector<Position> waypoints;
  Position anchor = tileCentre(start, width);
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const Position candidate = tileCentre(nodes[i], width);
    if (!lineIsClear(world, anchor, candidate, k)) {
      anchor = tileCentre(nodes[i - 1], width);
      waypoints.push_back(anchor);
    }
  }
  const Position last = tileCentre(end, width);
  const bool finalReachable = reached && !blockedFor(world, finalPoint.x / 8, finalPoint.y / 8, k) &&
                              lineIsClear(world, last, finalPoint, k);
  waypoints.push_back(finalReachable ? finalPoint : last);
  // A path of the planner reads the whole map's tiles.
  return {std::move(waypoints), finalPoint, world.engine->obstacleVersion, {0, 0, width - 1, height - 1}};
}

void plan(World& world, Unit& unit, const Rect& goal, Position finalPoint, const Rect& ignore = NoRect) {
  UnitState& e = *unit.engine;
  e.path.clear();
  e.pathVersion = world.engine->obstacleVersion;
  const Position here{int(e.x), int(e.y)};
  const int k = pathClass(unit);
  if (!isGround(unit) || lineIsClear(world, here, finalPoint, k, ignore.grown(k))) {
    e.path.push_back(finalPoint);
    return;
  }
  // Wedged where the planner's tiles leave its box no room (a Larva's unit
  // between two buildings, one a building went up beside): out to the nearest
  // tile where it fits first, then on from there. Workers on a gathering trip
  // keep their timed ways.
  Position start = here;
  const bool wedged = e.activity != Activity::Gather && blockedFor(world, here.x / 8, here.y / 8, k);
  if (wedged) {
    start = nearestOpenPoint(world, e.x, e.y, k);
    e.path.push_back(start);
    if (lineIsClear(world, start, finalPoint, k, ignore.grown(k))) {
      e.path.push_back(finalPoint);
      return;
    }
  }
  PathCache& cache = world.engine->pathCache;
  if (cache.version != world.engine->obstacleVersion || cache.paths.size() > MaxCachedPaths) {
    if (cache.earlier.size() + cache.paths.size() > MaxCachedPaths) {
      cache.earlier.clear();
      cache.changes.clear();
    } else {
      for (auto& [key, planned] : cache.paths) cache.earlier.insert_or_assign(key, std::move(planned));
    }
    cache.paths.clear();
    cache.version = world.engine->obstacleVersion;
  }
  const int sx = std::clamp(start.x / 8, 0, world.map.width * 4 - 1);
  const int sy = std::clamp(start.y / 8, 0, world.map.height * 4 - 1);
  const std::array<int, 6> key{k, sy * world.map.width * 4 + sx, goal.x0, goal.y0, goal.x1, goal.y1};
  auto found = cache.paths.find(key);
  if (found != cache.paths.end() && found->second.finalPoint != finalPoint) {
    // Another point in the same goal tile: the path ends at that point, so it is planned for it.
    found->second = searchPath(world, k, sx, sy, goal, finalPoint);
  } else if (found == cache.paths.end()) {
    // A search asked the same again reads the same clearance, so it finds the
    // same path unless some of that changed since.
    const auto before = cache.earlier.find(key);
    if (before != cache.earlier.end() && before->second.finalPoint == finalPoint &&
        std::none_of(cache.changes.begin(), cache.changes.end(), [&](const ClearanceChange& c) {
          const std::array<int, 4>& r = before->second.read;
          return c.version > before->second.version && c.tiles[0] <= r[2] && c.tiles[2] >= r[0] &&
                 c.tiles[1] <= r[3] && c.tiles[3] >= r[1];
        })) {
      PlannedPath again = before->second;
      again.version = world.engine->obstacleVersion;
      found = cache.paths.emplace(key, std::move(again)).first;
    } else {
      found = cache.paths.emplace(key, searchPath(world, k, sx, sy, goal, finalPoint)).first;
    }
  }
  const std::vector<Position>& planned = found->second.path;
  e.path.insert(e.path.end(), planned.begin(), planned.end());
}

Rect rectAround(const Box& box, int margin, const World& world) {
  const int maxX = world.map.width * 4 - 1, maxY = world.map.height * 4 - 1;
  return {std::clamp((box.left - margin) / 8, 0, maxX), std::clamp((box.top - margin) / 8, 0, maxY),
          std::clamp((box.right + margin) / 8, 0, maxX), std::clamp((box.bottom + margin) / 8, 0, maxY)};
}

// Walk tiles under a building's or sieged tank's box (nothing for other units).
Rect walkFootprint(const Unit& unit) {
  if (!unit.type.isBuilding() && !isObstacle(unit)) return NoRect;
  const Box r = obstacleTiles(unit);
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

bool isGround(const Unit& unit) { return !unit.type.isFlyer() && !unit.flags.lifted; }

// Workers on a gathering trip plan as points: mineral lines are laid out for
// them, and their trips keep the game's timing.
int pathClass(const Unit& unit) {
  return unit.engine->activity == Activity::Gather ? 0 : sizeClass(unit.type);
}

void moveToPosition(World& world, Unit& unit, Position goal) {
  unit.engine->goalUnit = 0;
  unit.engine->goalPosition = goal;
  int gx = std::clamp(goal.x / 8, 0, world.map.width * 4 - 1);
  int gy = std::clamp(goal.y / 8, 0, world.map.height * 4 - 1);
  const int k = pathClass(unit);
  if (isGround(unit) && blockedFor(world, gx, gy, k)) {
    // A point on a building or cliff, or too close to one for the unit's box:
    // aim at the nearest walk tile where it fits instead.
    for (int r = 1; r <= MaxSnapRadius && blockedFor(world, gx, gy, k); ++r) {
      bool found = false;
      for (int dy = -r; dy <= r && !found; ++dy)
        for (int dx = -r; dx <= r && !found; ++dx)
          if ((std::abs(dx) == r || std::abs(dy) == r) && !blockedFor(world, gx + dx, gy + dy, k)) {
            gx += dx, gy += dy;
            found = true;
          }
    }
    goal = {gx * 8 + 4, gy * 8 + 4};
  }
  plan(world, unit, Rect{gx, gy, gx, gy}, goal);
}

std::vector<Position> pathKeptFor(const World& world, const Unit& unit, Position goal) {
  const UnitState& e = *unit.engine;
  if (!isGround(unit) || e.activity != Activity::Move || e.goalUnit != 0 || e.goalPosition != goal ||
      e.pathVersion != world.engine->obstacleVersion)
    return {};
  return e.path;
}

void resumePath(Unit& unit, Position goal, std::vector<Position> path) {
  unit.engine->goalUnit = 0;
  unit.engine->goalPosition = goal;
  unit.engine->path = std::move(path);
}

void moveToUnit(World& world, Unit& unit, const Unit& target) {
  unit.engine->goalUnit = target.id;
  const Box box = boxOf(target);
  unit.engine->goalPosition = nearestPointOf(box, Position{int(unit.engine->x), int(unit.engine->y)});
  const Rect footprint = walkFootprint(target);
  // The walk tiles an obstacle blocks reach past its box, to whole tiles: the
  // goal ring then starts one walk tile outside them, and as many more as the
  // unit's box needs (it closes in directly from there).
  Rect goal = rectAround(box, GoalMargin, world);
  if (target.type.isBuilding() || isObstacle(target)) {
    const int maxX = world.map.width * 4 - 1, maxY = world.map.height * 4 - 1;
    const int k = pathClass(unit);
    goal = {std::clamp(std::min(goal.x0, footprint.x0 - 1 - k), 0, maxX),
            std::clamp(std::min(goal.y0, footprint.y0 - 1 - k), 0, maxY),
            std::clamp(std::max(goal.x1, footprint.x1 + 1 + k), 0, maxX),
            std::clamp(std::max(goal.y1, footprint.y1 + 1 + k), 0, maxY)};
  }
  plan(world, unit, goal, unit.engine->goalPosition, footprint);
}

void replan(World& world, Unit& unit, const Unit* target) {
  if (target) {
    moveToUnit(world, unit, *target);
  } else {
    moveToPosition(world, unit, unit.engine->goalPosition);
  }
}

void keepRouteClear(World& world, Unit& unit, const Unit* target) {
  UnitState& e = *unit.engine;
  if (!isGround(unit) || e.leaving || e.pathVersion == world.engine->obstacleVersion || e.path.empty())
    return;
  e.pathVersion = world.engine->obstacleVersion;
  const int k = pathClass(unit);
  const Rect ignore = target ? walkFootprint(*target).grown(k) : NoRect;
  Position from{int(e.x), int(e.y)};
  bool clear = true;
  for (const Position p : e.path) {
    clear = clear && lineIsClear(world, from, p, k, ignore);
    from = p;
  }
  if (!clear) replan(world, unit, target);
}

Box footprintTiles(const Unit& unit) {
  const Rect r = walkFootprint(unit);
  return {r.x0, r.y0, r.x1, r.y1};
}

}  // namespace sim::engine
