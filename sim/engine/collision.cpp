// Unit collision over a uniform grid of buckets (one per 64 pixels square),
// refilled once a frame and kept up to date as units move, so a move looks at
// the few boxes around it and a frame costs about as much as its units.

#include "sim/engine/collision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sim::engine {
namespace {

namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;

constexpr int CellShift = 6;  // 64-pixel cells
// No unit's box reaches further from its centre than this (pixels).
constexpr int MaxExtent = 32;
// Pixels an idle unit steps aside per frame for one that bumps into it.
constexpr double GiveWayStep = 3;
// Stacked units are checked for overlap on one frame in this many, by id.
constexpr int SeparatePeriod = 4;
// Most pixels a stacked unit is pushed per check.
constexpr int SeparateStep = 4;
// Most pixels a unit that is not moving itself is pushed in a frame, all pushes together.
constexpr double MaxPushPerFrame = 4;

bool overlaps(const Box& a, const Box& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

enum class Collider : std::uint8_t { None, Ground, Air };

// Ground: isSolid (the same tests, in the order the refill wants). Air: a
// flyer or lifted unit that is no building, in play.
// The checks on the unit itself come first; most units fail them or their
// type's, and never need their engine state read.
Collider colliderOf(const Unit& unit) {
  if (!unit.exists() || !unit.completed || unit.loadedIn != 0) return Collider::None;
  const UnitType type = unit.type;
  const std::uint32_t flags = type.data().flags;
  if ((flags & BWAPI::Flyer) || unit.flags.lifted)
    return flags & BWAPI::Building ? Collider::None : Collider::Air;
  if (flags & BWAPI::Building) return Collider::None;
  // Gathering workers, most of the units in a game, before the types that never collide.
  const UnitState& e = *unit.engine;
  if (e.activity == Activity::Gather || e.combat.burrowed) return Collider::None;
  return type == UT::Zerg_Larva || type == UT::Zerg_Egg || type == UT::Zerg_Lurker_Egg ||
                 type == UT::Zerg_Cocoon
             ? Collider::None
             : Collider::Ground;
}

// Farthest any box of this type reaches from its centre.
int reachOf(const BWAPI::UnitTypeData& type) {
  return std::max({type.dimensionLeft, type.dimensionUp, type.dimensionRight, type.dimensionDown});
}

CollisionGrid& gridOf(World& world) {
  CollisionGrid& grid = world.engine->collision;
  const int width = (world.map.width * 32 >> CellShift) + 1,
            height = (world.map.height * 32 >> CellShift) + 1;
  if (grid.width != width || grid.height != height) {
    grid.width = width;
    grid.height = height;
    grid.cells.assign(2 * std::size_t(width) * height, {});
    grid.used.clear();
    grid.reach[0] = grid.reach[1] = 0;
  }
  return grid;
}

// The cell of a position among those of its kind.
int cellOf(const CollisionGrid& grid, Position p, bool air) {
  const int x = std::clamp(p.x >> CellShift, 0, grid.width - 1),
            y = std::clamp(p.y >> CellShift, 0, grid.height - 1);
  return (air ? grid.width * grid.height : 0) + y * grid.width + x;
}

// Inline: the refill enters every solid unit each frame.
__attribute__((always_inline)) inline void insert(CollisionGrid& grid, Unit& unit, bool air) {
  const int cell = cellOf(grid, unit.position, air);
  auto& entries = grid.cells[std::size_t(cell)];
  if (entries.empty()) grid.used.push_back(cell);
  // The type's figures read once, for the box and the reach.
  const BWAPI::UnitTypeData& type = unit.type.data();
  const Position p = unit.position;
  entries.push_back({unit.id,
                     {p.x - type.dimensionLeft, p.y - type.dimensionUp, p.x + type.dimensionRight,
                      p.y + type.dimensionDown},
                     air});
  grid.reach[air] = std::max(grid.reach[air], reachOf(type));
  unit.engine->collisionCell = cell;
  unit.engine->collisionEntry = int(entries.size()) - 1;
}

// The unit's entry follows it after a move; a unit without one gets one.
void update(CollisionGrid& grid, Unit& unit) {
  const int old = unit.engine->collisionCell;
  // Of the kind the unit was entered as.
  const int cell = cellOf(grid, unit.position, old >= grid.width * grid.height);
  if (old == cell) {
    auto& entries = grid.cells[std::size_t(cell)];
    // A unit has one entry at most: where it went, unless an erase moved it.
    const std::size_t at = std::size_t(unit.engine->collisionEntry);
    bool found = false;
    if (at < entries.size() && entries[at].id == unit.id) {
      entries[at].box = boxOf(unit), found = true;
    } else {
      for (CollisionEntry& entry : entries)
        if (entry.id == unit.id) entry.box = boxOf(unit), found = true;
    }
    if (found) {
      const bool air = cell >= grid.width * grid.height;
      grid.reach[air] = std::max(grid.reach[air], reachOf(unit.type.data()));
      return;
    }
  }
  bool air = false;
  if (old >= 0 && old != cell) {
    auto& entries = grid.cells[std::size_t(old)];
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].id == unit.id) {
        air = entries[i].air;
        entries.erase(entries.begin() + std::ptrdiff_t(i));
        break;
      }
  }
  insert(grid, unit, air);
}

// Calls f on every entry of the kind whose box meets area, cell by cell in rows.
// Only the cells the entries' boxes can reach area from are read: cells left
// out hold no box that meets it.
template <class F>
void forEachNear(const CollisionGrid& grid, bool air, const Box& area, F&& f) {
  const int reach = std::min(grid.reach[air], MaxExtent);
  const std::size_t base = air ? std::size_t(grid.width) * grid.height : 0;
  const int x0 = std::max(0, (area.left - reach) >> CellShift);
  const int x1 = std::min(grid.width - 1, (area.right + reach) >> CellShift);
  const int y0 = std::max(0, (area.top - reach) >> CellShift);
  const int y1 = std::min(grid.height - 1, (area.bottom + reach) >> CellShift);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      for (const CollisionEntry& entry : grid.cells[base + std::size_t(y) * grid.width + x]) {
        // Without branches: most entries near a move miss its area.
        const Box& b = entry.box;
        if (b.left <= area.right && area.left <= b.right && b.top <= area.bottom && area.top <= b.bottom)
          f(entry);
      }
}

// Paths hold to 8-pixel tiles, so a box off its tile's centre may overhang
// an obstacle by a few pixels; terrain counts only under the box less these.
constexpr int TerrainInset = 3;

// Walk tiles under a box of this type centred at (x, y), less the inset, that
// hold terrain or a building, not counting those in ignore (walk tiles: the
// target's footprint).
int blockedUnder(const World& world, UnitType type, int x, int y, const Box& ignore) {
  int n = 0;
  const int x0 = (x - type.dimensionLeft() + TerrainInset) >> 3,
            x1 = (x + type.dimensionRight() - TerrainInset) >> 3;
  const int y0 = (y - type.dimensionUp() + TerrainInset) >> 3,
            y1 = (y + type.dimensionDown() - TerrainInset) >> 3;
  const auto ignored = [&](int wx, int wy) {
    return wx >= ignore.left && wx <= ignore.right && wy >= ignore.top && wy <= ignore.bottom;
  };
  const int width = world.map.width * 4;
  const std::vector<std::uint8_t>& blocked = world.engine->blocked;
  if (x0 >= 0 && y0 >= 0 && x1 < width && y1 < world.map.height * 4 &&
      blocked.size() == std::size_t(width) * std::size_t(world.map.height * 4)) {
    // On the map once the obstacles are known, as nearly every box is: the tiles read straight.
    for (int wy = y0; wy <= y1; ++wy) {
      const std::uint8_t* row = &blocked[std::size_t(wy) * std::size_t(width)];
      for (int wx = x0; wx <= x1; ++wx)
        if (row[wx] != 0 && !ignored(wx, wy)) ++n;
    }
    return n;
  }
  for (int wy = y0; wy <= y1; ++wy)
    for (int wx = x0; wx <= x1; ++wx)
      if (walkBlocked(world, wx, wy) && !ignored(wx, wy)) ++n;
  return n;
}

// Pixels a unit may still be pushed this frame, separation and giving way
// together (the only moves beyond a unit's own speed).
double pushRoom(const World& world, Unit& unit) {
  UnitState& e = *unit.engine;
  if (e.pushFrame != world.frame) e.pushFrame = world.frame, e.pushed = 0;
  return std::max(0.0, MaxPushPerFrame - e.pushed);
}

bool givesWay(const Unit& other, const Unit& mover) {
  return other.owner == mover.owner && other.engine->activity == Activity::Idle && !other.flags.moving &&
         other.engine->combat.task == CombatTask::None && other.order != O::HoldPosition &&
         other.type.canMove() && other.type.topSpeed() > 0;
}

void place(World& world, Unit& unit, double x, double y) {
  unit.engine->x = x;
  unit.engine->y = y;
  unit.position = {int(x), int(y)};
  // Before the first frame's grid (a unit moved by hand) there is nothing to keep up.
  if (world.engine->collision.width > 0) update(world.engine->collision, unit);
}

// Moves the unit towards (x, y), x first, each axis stopping at the first box
// in the way (boxes it already overlaps do not stop it) and refused where its
// box would cover more terrain than it does, steps along a planned path too
// (one pushed off its path's line would walk into the wall beside a gap). The
// unit that stopped it, -1 for terrain alone, 0 when it got there.
int moveTowards(World& world, Unit& unit, double x, double y, const Box& ignore) {
  const CollisionGrid& grid = world.engine->collision;
  const UnitType type = unit.type;
  const int left = type.dimensionLeft(), right = type.dimensionRight();
  const int up = type.dimensionUp(), down = type.dimensionDown();
  const Box now = boxOf(unit);
  const int x0 = unit.position.x, y0 = unit.position.y;
  int ix = int(x), iy = int(y);
  const Box area{std::min(now.left, ix - left), std::min(now.top, iy - up), std::max(now.right, ix + right),
                 std::max(now.bottom, iy + down)};
  int blockerX = 0, blockerY = 0;
  bool terrain = false;
  // Two walk tiles clear of obstacles beyond the box's size class: no need to count.
  const int clearFrom = sizeClass(type) + 2;
  const auto under = [&](int px, int py) {
    return clearanceAt(world, px >> 3, py >> 3) >= clearFrom ? 0 : blockedUnder(world, type, px, py, ignore);
  };
  const int before = under(x0, y0);
  // A unit with a building put up on it walks out as it will.
  const bool onObstacle = walkBlocked(world, x0 >> 3, y0 >> 3);
  const auto fits = [&](int px, int py) { return onObstacle || under(px, py) <= before; };
  // The boxes near enough to matter, once.
  std::vector<CollisionEntry>& near = world.engine->collision.near;
  near.clear();
  forEachNear(grid, false, area, [&](const CollisionEntry& other) {
    if (!other.air && other.id != unit.id && !overlaps(other.box, now)) near.push_back(other);
  });
  double nx = x;
  if (ix != x0) {
    for (const CollisionEntry& other : near) {
      const Box& b = other.box;
      if (b.top > now.bottom || now.top > b.bottom) continue;
      if (ix > x0 && ix + right >= b.left && b.left > now.right) {
        ix = b.left - right - 1, blockerX = other.id;
      } else if (ix < x0 && ix - left <= b.right && b.right < now.left) {
        ix = b.right + left + 1, blockerX = other.id;
      }
    }
    // Stopped at the box's edge, and never beyond the way asked (the edge may lie
    // behind a fraction of a pixel already gone).
    if (blockerX) nx = std::clamp(double(ix), std::min(x, unit.engine->x), std::max(x, unit.engine->x));
    if (!fits(ix, y0)) nx = unit.engine->x, ix = x0, terrain = true;
  }
  double ny = y;
  if (iy != y0) {
    const Box moved{ix - left, y0 - up, ix + right, y0 + down};
    for (const CollisionEntry& other : near) {
      const Box& b = other.box;
      if (overlaps(b, moved) || b.left > moved.right || moved.left > b.right) continue;
      if (iy > y0 && iy + down >= b.top && b.top > moved.bottom) {
        iy = b.top - down - 1, blockerY = other.id;
      } else if (iy < y0 && iy - up <= b.bottom && b.bottom < moved.top) {
        iy = b.bottom + up + 1, blockerY = other.id;
      }
    }
    if (blockerY) ny = std::clamp(double(iy), std::min(y, unit.engine->y), std::max(y, unit.engine->y));
    if (!fits(ix, iy)) ny = unit.engine->y, terrain = true;
  }
  place(world, unit, nx, ny);
  if (blockerX || blockerY) return blockerX ? blockerX : blockerY;
  return terrain ? -1 : 0;
}

void pushTowards(World& world, Unit& unit, double x, double y) {
  UnitState& e = *unit.engine;
  const double room = pushRoom(world, unit), dx = x - e.x, dy = y - e.y;
  const double length = std::hypot(dx, dy);
  if (room <= 0 || length <= 0) return;
  const double part = std::min(1.0, room / length);
  const double fromX = e.x, fromY = e.y;
  moveTowards(world, unit, fromX + dx * part, fromY + dy * part, NoFootprint);
  e.pushed += std::hypot(e.x - fromX, e.y - fromY);
}

void separatePair(World& world, Unit& a, Unit& b) {
  const Box ba = boxOf(a), bb = boxOf(b);
  // The axis on which they overlap least; each moves half of it, within a step.
  const int dx = std::min(ba.right, bb.right) - std::max(ba.left, bb.left) + 1;
  const int dy = std::min(ba.bottom, bb.bottom) - std::max(ba.top, bb.top) + 1;
  const bool alongX = dx <= dy;
  int sign = alongX ? (a.position.x < b.position.x ? -1 : 1) : (a.position.y < b.position.y ? -1 : 1);
  if (alongX ? a.position.x == b.position.x : a.position.y == b.position.y) sign = a.id < b.id ? -1 : 1;
  const int push = std::min(SeparateStep, ((alongX ? dx : dy) + 1) / 2);
  for (Unit* u : {&a, &b}) {
    if (!u->type.canMove() || u->flags.moving) continue;
    const int s = u == &a ? sign : -sign;
    const double x = u->engine->x + (alongX ? s * push : 0), y = u->engine->y + (alongX ? 0 : s * push);
    pushTowards(world, *u, x, y);
  }
}

// Idle flyers of one owner drift apart until their centres are a quarter of a box apart.
void spreadFlyers(World& world, Unit& a, Unit& b) {
  if (a.owner != b.owner || a.flags.moving || b.flags.moving) return;
  const int spread = std::max(4, (a.type.dimensionLeft() + a.type.dimensionRight()) / 4);
  const int dx = b.position.x - a.position.x, dy = b.position.y - a.position.y;
  if (std::abs(dx) >= spread || std::abs(dy) >= spread) return;
  const int sx = dx != 0 ? (dx > 0 ? 1 : -1) : (a.id < b.id ? 1 : -1);
  const int sy = dy != 0 ? (dy > 0 ? 1 : -1) : 0;
  // Within the frame's pushes: in a stack, many may find the same one nearest.
  const double step = std::hypot(double(sx), double(sy));
  if (pushRoom(world, b) < step) return;
  place(world, b, b.engine->x + sx, b.engine->y + sy);
  b.engine->pushed += step;
}

}  // namespace

void prepareCollision(World& world) {
  CollisionGrid& grid = gridOf(world);
  for (const int cell : grid.used) grid.cells[std::size_t(cell)].clear();
  grid.used.clear();
  grid.reach[0] = grid.reach[1] = 0;
  grid.members.clear();
  for (Unit& unit : actorsOf(world)) {
    const Collider collider = colliderOf(unit);
    if (collider == Collider::None) continue;
    const bool air = collider == Collider::Air;
    insert(grid, unit, air);
    grid.members.emplace_back(unit.id, air);
  }
  // A ground unit standing on an obstacle (a building put up over it) walks off
  // it by the nearest open way, at its own speed; a moving one does so in its step.
  for (const auto& [id, air] : grid.members) {
    Unit& unit = world.units[std::size_t(id)];
    if (air || unit.flags.moving || !unit.type.canMove() || isObstacle(unit) ||
        !walkBlocked(world, unit.position.x >> 3, unit.position.y >> 3))
      continue;
    const Position out = nearestOpenPoint(world, unit.engine->x, unit.engine->y, sizeClass(unit.type));
    const double dx = out.x - unit.engine->x, dy = out.y - unit.engine->y, length = std::hypot(dx, dy);
    const double part = length > 0 ? std::min(1.0, unit.type.topSpeed() / length) : 0;
    moveTowards(world, unit, unit.engine->x + dx * part, unit.engine->y + dy * part, NoFootprint);
  }
  const int phase = world.frame % SeparatePeriod;
  for (const auto& member : grid.members) {
    const int id = member.first;
    const bool air = member.second;
    if ((id - 1) % SeparatePeriod != phase) continue;
    Unit& unit = world.units[std::size_t(id)];
    int other = 0;
    const Box box = boxOf(unit);
    forEachNear(grid, air, box, [&](const CollisionEntry& entry) {
      if (!other && entry.id != unit.id && entry.air == air) other = entry.id;
    });
    if (!other) continue;
    if (air) {
      spreadFlyers(world, unit, world.units[std::size_t(other)]);
    } else {
      separatePair(world, unit, world.units[std::size_t(other)]);
    }
  }
}

int moveSolid(World& world, Unit& unit, double x, double y, const Box& ignore) {
  const int blocker = moveTowards(world, unit, x, y, ignore);
  if (blocker <= 0) return blocker;
  Unit& other = world.units[std::size_t(blocker)];
  if (givesWay(other, unit)) {
    // Aside, square to the way the mover goes, on the side it already leans to.
    const double dx = x - unit.engine->x, dy = y - unit.engine->y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
      const double cross = dx * (other.engine->y - unit.engine->y) - dy * (other.engine->x - unit.engine->x);
      const double side = cross >= 0 ? 1 : -1;
      pushTowards(world, other, other.engine->x - side * dy / length * GiveWayStep,
                  other.engine->y + side * dx / length * GiveWayStep);
    }
  }
  return blocker;
}

}  // namespace sim::engine
