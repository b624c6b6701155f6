// Vision: each player sees the build tiles within sight range of its
// completed units; a tile once seen stays explored. Counts per tile are kept
// up to date as units cross tiles, so standing units cost nothing.

#include "sim/engine/vision.h"

namespace sim::engine {
namespace {

bool givesSight(const Unit& unit) {
  return unit.alive && unit.owner != NeutralPlayer && unit.loadedIn == 0 &&
         (unit.completed || unit.engine->morphFrom.isValid());
}

void count(World& world, PlayerState& player, int cx, int cy, int range, int delta) {
  auto& counts = world.engine->sightCount[player.id];
  const int w = world.map.width, h = world.map.height;
  if (counts.size() != std::size_t(w) * std::size_t(h)) return;  // the neutral player keeps no table
  const int reach = range / 32 + 1;
  const long long range2 = (long long)range * range;
  for (int ty = std::max(0, cy - reach); ty <= std::min(h - 1, cy + reach); ++ty)
    for (int tx = std::max(0, cx - reach); tx <= std::min(w - 1, cx + reach); ++tx) {
      const long long dx = (tx - cx) * 32, dy = (ty - cy) * 32;
      if (dx * dx + dy * dy > range2) continue;
      const std::size_t i = std::size_t(ty) * w + tx;
      std::uint16_t& c = counts[i];
      if (delta > 0) {
        if (c++ == 0) player.visible[i] = player.explored[i] = 1;
      } else if (c > 0 && --c == 0) {
        player.visible[i] = 0;
      }
    }
}

}  // namespace

void updateVision(World& world) {
  if (!world.engine->fogOfWar) return;
  const std::size_t tiles = std::size_t(world.map.width) * world.map.height;
  for (PlayerState& player : world.players) {
    if (player.id == NeutralPlayer) continue;
    auto& counts = world.engine->sightCount[player.id];
    if (counts.size() != tiles) {
      counts.assign(tiles, 0);
      player.visible.assign(tiles, 0);
      player.explored.resize(tiles, 0);
    }
  }
  for (Unit& unit : world.units) {
    if (!unit.id) continue;
    UnitState& e = *unit.engine;
    const bool sees = givesSight(unit);
    const int tx = unit.position.x / 32, ty = unit.position.y / 32, range = unit.type.sightRange();
    const bool counted = e.sightTileX >= 0;
    if (counted && sees && e.sightTileX == tx && e.sightTileY == ty && e.sightRange == range &&
        e.sightPlayer == unit.owner)
      continue;
    if (!counted && !sees) continue;
    if (counted)
      if (PlayerState* was = findPlayer(world, e.sightPlayer))
        count(world, *was, e.sightTileX, e.sightTileY, e.sightRange, -1);
    e.sightTileX = e.sightTileY = -1;
    PlayerState* owner = sees ? findPlayer(world, unit.owner) : nullptr;
    if (owner) {
      count(world, *owner, tx, ty, range, +1);
      e.sightTileX = tx;
      e.sightTileY = ty;
      e.sightRange = range;
      e.sightPlayer = owner->id;
    }
  }
}

}  // namespace sim::engine
