// Movement: a unit's step along its route (routes.h) by its type's speed,
// acceleration and turn rate; solid ground units slide along, step round and
// queue behind one another (collision.h).

#include "sim/engine/movement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "sim/engine/abilities.h"
#include "sim/engine/collision.h"
#include "sim/engine/routes.h"

namespace sim::engine {
namespace {

// Frames a unit is held up by others before it steps aside; before it stops
// short of a taken point within ArriveRadius pixels; before it gives up or
// plans again; and between tries of either side.
constexpr int SidestepAfter = 3, ArriveAfter = 12, GiveUpAfter = 240, FlipSideAfter = 32;
// Frames between new plans of a unit that terrain holds up.
constexpr int ReplanEvery = 8;
constexpr double ArriveRadius = 128;
// Pixels past a turn of its path within which a unit counts as having reached it.
constexpr double WaypointReach = 8;

// One frame's step of a solid unit towards (x, y): as far as others let it,
// sliding along them. Held up for a few frames, it steps aside too, away from
// what holds it (two meeting head-on both keep to their right), unless that
// one is going its way: then it queues behind. True when it got to (x, y).
bool stepSolid(World& world, Unit& unit, double x, double y, const Box& ignore) {
  UnitState& e = *unit.engine;
  const double fromX = e.x, fromY = e.y, dx = x - fromX, dy = y - fromY;
  const double step = std::sqrt(dx * dx + dy * dy);
  if (e.blocker > 0 && step > 0) {
    // Two of one side holding each other up (wedged in the mouth of a gap,
    // each waiting for the room the other stands in): the later one steps
    // back in place of forward until the other gets on.
    const Unit& other = world.units[std::size_t(e.blocker)];
    if (other.exists() && other.owner == unit.owner && other.flags.moving &&
        other.engine->blocker == unit.id && other.id < unit.id) {
      moveSolid(world, unit, fromX - dx, fromY - dy, ignore);
      if (e.blockedFrames < std::numeric_limits<std::uint16_t>::max()) ++e.blockedFrames;
      e.speed = std::min(e.speed, std::hypot(e.x - fromX, e.y - fromY));
      return false;
    }
  }
  const int blocker = moveSolid(world, unit, x, y, ignore);
  if (blocker == 0) {
    // Creeping within a pixel (braking towards a taken point) is not getting on.
    if (unit.position != Position{int(fromX), int(fromY)}) e.blockedFrames = 0;
    e.blocker = 0;
    return true;
  }
  e.blocker = std::max(blocker, 0);
  bool queue = false;
  if (blocker > 0) {
    const Unit& other = world.units[std::size_t(blocker)];
    if (other.flags.moving && other.engine->blockedFrames == 0 && !other.engine->path.empty()) {
      const Position ahead = other.engine->path.front();
      queue = (ahead.x - other.engine->x) * dx + (ahead.y - other.engine->y) * dy > 0;
    }
  }
  // Waiting behind one that goes its way unhindered is not being held up.
  if (!queue && e.blockedFrames < std::numeric_limits<std::uint16_t>::max()) ++e.blockedFrames;
  // A sidestep uses what the step forward left of the frame's way, so that the
  // two together never go farther than the unit's speed.
  const double left = step - std::hypot(e.x - fromX, e.y - fromY);
  if (blocker > 0 && left > 0) {
    const Unit& other = world.units[std::size_t(blocker)];
    if (!queue && e.blockedFrames >= SidestepAfter) {
      const double cross = dx * (other.engine->y - fromY) - dy * (other.engine->x - fromX);
      double side = cross > 0 ? -1 : 1;
      // Now and then the other way, out of a pocket.
      if ((e.blockedFrames / FlipSideAfter) % 2 == 1) side = -side;
      const double ux = dx / step, uy = dy / step, px = -uy * side, py = ux * side;
      // Half forward, half aside (0.7 of the way along each keeps within it).
      const double x0 = e.x, y0 = e.y;
      if (moveSolid(world, unit, x0 + (ux + px) * left * 0.7, y0 + (uy + py) * left * 0.7, ignore) != 0) {
        const double aside = left - std::hypot(e.x - x0, e.y - y0);
        moveSolid(world, unit, e.x + px * aside, e.y + py * aside, ignore);
      }
    }
  }
  const double moved = std::hypot(e.x - fromX, e.y - fromY);
  e.speed = std::min(e.speed, moved);
  return false;
}

// Cosine and sine of a turn rate (256ths of a full turn a frame), by rate.
const std::array<std::pair<double, double>, 256>& turnRates() {
  static const std::array<std::pair<double, double>, 256> rates = [] {
    std::array<std::pair<double, double>, 256> table{};
    for (int r = 0; r < 256; ++r) {
      const double angle = r * 2 * std::numbers::pi / 256;
      table[std::size_t(r)] = {std::cos(angle), std::sin(angle)};
    }
    return table;
  }();
  return rates;
}

// Turns the unit towards the next point of its path by at most its type's turn
// rate; true while it still faces more than a quarter turn away from it. The
// heading is a unit vector: facing the way already (the common case) costs no
// trigonometry.
bool turnTowards(Unit& unit, int turnRate) {
  UnitState& e = *unit.engine;
  if (e.path.empty()) return false;
  const double dx = e.path.front().x - e.x, dy = e.path.front().y - e.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return false;
  const double wx = dx / length, wy = dy / length;
  const double cosOff = e.headingX * wx + e.headingY * wy, sinOff = e.headingX * wy - e.headingY * wx;
  const auto [cosMost, sinMost] = turnRates()[std::size_t(std::clamp(turnRate, 0, 255))];
  if (cosOff >= cosMost) {
    e.headingX = wx, e.headingY = wy;
    return false;
  }
  // Clockwise (y grows down) when the way lies that side or straight behind.
  const double s = sinOff >= 0 ? sinMost : -sinMost;
  const double hx = e.headingX * cosMost - e.headingY * s, hy = e.headingX * s + e.headingY * cosMost;
  const double norm = std::sqrt(hx * hx + hy * hy);
  e.headingX = hx / norm, e.headingY = hy / norm;
  return e.headingX * wx + e.headingY * wy < 0;
}

}  // namespace

void stopMoving(Unit& unit) {
  unit.engine->path.clear();
  unit.engine->speed = 0;
  unit.flags.moving = false;
}

void dropPath(Unit& unit) {
  unit.engine->path.clear();
  unit.flags.moving = false;
}

bool advance(World& world, Unit& unit, double reach) {
  UnitState& e = *unit.engine;
  const Unit* target = e.goalUnit ? findUnit(world, e.goalUnit) : nullptr;
  auto arrivedAtTarget = [&] { return target && boxGap(boxOf(unit), boxOf(*target)) <= reach; };
  // Neither box moves before the step below, so the gap is read once for both uses.
  const double gap = target ? boxGap(boxOf(unit), boxOf(*target)) : 0;
  if (target && gap <= reach) {
    stopMoving(unit);
    return true;
  }
  // One step a frame: asked again in the same frame (by a second routine that
  // drives the unit), it stays where its step took it.
  if (e.movedFrame == world.frame) return false;
  if (isGround(unit) && e.activity != Activity::Gather && !isObstacle(unit) &&
      walkBlocked(world, int(e.x) >> 3, int(e.y) >> 3)) {
    // On an obstacle (a building put up over it): off it first, straight out by
    // the nearest open way, then on by a path planned from there. Workers on a
    // gathering trip close in on their field across its neighbours' tiles.
    const Position out = nearestOpenPoint(world, e.x, e.y, pathClass(unit));
    if (e.leaving && !e.path.empty()) {
      e.path.front() = out;
    } else {
      e.path.insert(e.path.begin(), out);
    }
    e.leaving = true;
  } else if (e.leaving) {
    e.leaving = false;
    replan(world, unit, target);
  }
  keepRouteClear(world, unit, target);
  if (e.path.empty()) {
    if (!target) {
      stopMoving(unit);
      return true;
    }
    // Past the path's end but not yet touching: close in directly.
    e.path.push_back(nearestPointOf(boxOf(*target), unit.position));
  }
  // A turn of the path behind the unit: within a walk tile of it (the path's
  // own precision) and past it, as one pushed or stepped aside may be, or on
  // its tile, as in a plan from a tile too close to a wall (whose centre the
  // box may not reach). Heading back to it would jam a crowd at a choke.
  if (isGround(unit) && !e.leaving && e.path.size() >= 2) {
    const Position turn = e.path[0], next = e.path[1];
    const double fromTurnX = e.x - turn.x, fromTurnY = e.y - turn.y;
    const bool past = fromTurnX * (next.x - turn.x) + fromTurnY * (next.y - turn.y) >= 0 &&
                      std::hypot(fromTurnX, fromTurnY) <= WaypointReach;
    const bool onTile = int(e.x) / 8 == turn.x / 8 && int(e.y) / 8 == turn.y / 8;
    if (past || onTile) e.path.erase(e.path.begin());
  }
  const double top = topSpeedOf(world, unit);  // pixels per frame
  if (top <= 0) {
    stopMoving(unit);
    return true;
  }
  // Momentum carries from one frame's step to the next only: one that took no
  // step last frame (stopped, holding, just made or unloaded) starts from rest.
  if (e.movedFrame != world.frame - 1 && e.movedFrame != world.frame) e.speed = 0;
  e.movedFrame = world.frame;
  const BWAPI::UnitTypeData& data = unit.type.data();
  const int acceleration = data.acceleration;
  // Speeds up by the acceleration (1/256 pixel per frame, per frame); the table's 1 marks units
  // that start and stop at once.
  const double rate = acceleration / 256.0;
  const bool instant = acceleration <= 1;
  if (turnTowards(unit, data.turnRadius)) {
    // More than a quarter turn away from its way: it brakes while it turns,
    // drifting on the way it faces, and sets off once it faces its way.
    e.speed = instant ? 0 : std::min(top, std::max(0.0, e.speed - rate));
    unit.flags.moving = true;
    const double x = e.x + e.headingX * e.speed, y = e.y + e.headingY * e.speed;
    if (e.speed <= 0) return false;
    if (isSolid(unit)) {
      moveSolid(world, unit, x, y, target ? footprintTiles(*target) : NoFootprint);
    } else if (!isGround(unit) || !blockedFor(world, int(x) / 8, int(y) / 8, pathClass(unit))) {
      e.x = x;
      e.y = y;
      unit.position = {int(x), int(y)};
    }
    return arrivedAtTarget();
  }
  if (instant) {
    e.speed = top;
  } else {
    // Brakes as hard for the last stretch, so it stops where it is going.
    // A unit going to another stops once within reach of it, short of the path's end.
    const double cap = target ? std::max(0.0, gap - reach) : std::numeric_limits<double>::infinity();
    // The way left, summed only as far as it matters: once it reaches the cap, or once the
    // braking speed it allows is clearly above the speed the unit would have anyway (the margin
    // covers the rounding of the square), the rest cannot change the answer, as the sum only grows.
    const double speedUp = std::min(top, e.speed + rate);
    const double noBraking = speedUp * speedUp * (1 + 1e-12);
    double left = 0;
    bool braking = true;
    Position from{int(e.x), int(e.y)};
    for (const Position p : e.path) {
      left += from.getDistance(p);
      from = p;
      if (left >= cap) break;
      if (2 * rate * left >= noBraking) {
        braking = false;
        break;
      }
    }
    if (braking) {
      left = std::min(left, cap);
      e.speed = std::min({top, e.speed + rate, std::max(rate, std::sqrt(2 * rate * left))});
    } else {
      e.speed = speedUp;
    }
  }
  double budget = e.speed;
  double x = e.x, y = e.y;
  std::size_t reached = 0;
  while (budget > 0 && reached < e.path.size()) {
    const Position next = e.path[reached];
    const double dx = next.x - x, dy = next.y - y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length <= budget) {
      x = next.x;
      y = next.y;
      budget -= length;
      ++reached;
    } else {
      x += dx / length * budget;
      y += dy / length * budget;
      budget = 0;
    }
  }
  unit.flags.moving = true;
  if (!isSolid(unit)) {
    // Workers on a gathering trip pass through units, not over cliffs: a step
    // that would take the centre off walkable ground keeps to the axis that
    // stays on it, or waits.
    const auto onGround = [&](double px, double py) {
      return world.map.isWalkable(int(px) >> 3, int(py) >> 3);
    };
    if (isGround(unit) && !onGround(x, y) && onGround(e.x, e.y)) {
      if (onGround(x, e.y)) {
        y = e.y;
      } else if (onGround(e.x, y)) {
        x = e.x;
      } else {
        x = e.x, y = e.y;
      }
      reached = 0;
    }
    e.x = x;
    e.y = y;
    unit.position = {int(x), int(y)};
  } else if (!stepSolid(world, unit, x, y, target ? footprintTiles(*target) : NoFootprint)) {
    // Off its path's line (pushed or stepped aside) and cut off by terrain:
    // it plans again from where it stands, now and then.
    if (e.blocker == 0 && static_cast<long long>(world.frame) - e.terrainPlanFrame >= ReplanEvery) {
      e.terrainPlanFrame = world.frame;
      replan(world, unit, target);
    }
    // Held up by other units: a unit going to a point stops once it has been
    // held near it a while (the point is taken, or others crowd round it), or
    // held anywhere for long; one going to a unit plans its way again.
    const bool near = !e.path.empty() && unit.position.getDistance(e.path.back()) <= ArriveRadius;
    if (!target && ((near && e.blockedFrames >= ArriveAfter) || e.blockedFrames >= GiveUpAfter)) {
      stopMoving(unit);
      e.blockedFrames = 0;
      return true;
    }
    if (target && e.blockedFrames >= GiveUpAfter) {
      e.blockedFrames = 0;
      moveToUnit(world, unit, *target);
    }
    return arrivedAtTarget();
  }
  e.path.erase(e.path.begin(), e.path.begin() + std::ptrdiff_t(reached));
  if (arrivedAtTarget() || (!target && e.path.empty())) {
    stopMoving(unit);
    return true;
  }
  return false;
}

}  // namespace sim::engine
