#include "world/spot_sets.h"

#include <algorithm>
#include <functional>

namespace {

// Pixels: one spot per cluster of mineral fields.
constexpr double ResourceSpotRadius = 320.0;

}  // namespace

SpotSet updateSpots(BWAPI::Game* game, SpotSet previous, BWAPI::UnitSet units, double radius) {
  const std::vector<BWAPI::Unit*> ordered(units.begin(), units.end());
  return updateSpots(game, previous, BWAPI::UnitView(ordered), radius);
}

std::vector<BWAPI::Unit*> inHandleOrder(BWAPI::UnitView view) {
  std::vector<BWAPI::Unit*> units(view.begin(), view.end());
  std::sort(units.begin(), units.end(), std::less<BWAPI::Unit*>{});
  units.erase(std::unique(units.begin(), units.end()), units.end());
  return units;
}

SpotSet updateSpots(BWAPI::Game* game, const SpotSet& previous, BWAPI::UnitView units, double radius) {
  SpotSet result;

  // A spot in sight survives only while the unit that gave it still stands exactly there.
  for (const BWAPI::Position& spot : previous) {
    const BWAPI::TilePosition tile = spot.toTile();
    if (!game->isVisible(tile.x, tile.y)) {
      result.insert(spot);
      continue;
    }
    const bool occupied = std::any_of(units.begin(), units.end(),
                                      [&](const BWAPI::Unit* unit) { return unit->position() == spot; });
    if (occupied) result.insert(spot);
  }

  // Spots added here count for the units that follow.
  for (BWAPI::Unit* unit : units) {
    const bool covered = std::any_of(result.begin(), result.end(), [&](const BWAPI::Position& spot) {
      return unit->distanceTo(spot) < radius;
    });
    if (!covered) result.insert(unit->position());
  }
  return result;
}

void refreshResourceSpots(SpotSet& resourceSpots, BWAPI::Game* game) {
  const std::vector<BWAPI::Unit*> fields = inHandleOrder(game->mineralFieldsView());
  SpotSet fresh = updateSpots(game, resourceSpots, BWAPI::UnitView(fields), ResourceSpotRadius);
  resourceSpots.clear();
  resourceSpots = std::move(fresh);
}

SpotSet firstSetCopy(const SpotSet& spots) { return spots; }
