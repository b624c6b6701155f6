/*
 * Turns a building type into build orders on concrete tiles. The type's pattern is expanded into
 * lists of radii and angles, each pair becomes a map point relative to the mineral field and
 * Command Center, and the points are offered to the host until one is accepted. Refineries bypass
 * the fan and go straight to a geyser's tile.
 */
#include "workers/placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "workers/unit_queries.h"

namespace {

// No pattern has more than 20 entries; the cap only guards a malformed pattern.
constexpr int MaxPatternEntries = 64;

// For the Barracks, radii from 256 by 128 with 640 excluded give 256, 384 and 512; angles from
// -60° by 18° below 60° give seven values, the last 48°.
std::vector<double> collectSteps(double first, double step, double limit, bool limitIncluded) {
  std::vector<double> values;
  for (double value = first; limitIncluded ? value <= limit : value < limit; value += step) {
    values.push_back(value);
    // Tested after the push, so a zero, negative or NaN step still yields the first value and then
    // stops.
    if (!(step > 0) || values.size() >= MaxPatternEntries) break;
  }
  return values;
}

// Truncates toward zero; values beyond the int range (never met with real radii) are clamped so
// the conversion stays defined.
int truncateToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  // Clamping comes before the cast because converting an out-of-range double to int is undefined.
  return static_cast<int>(std::clamp(std::trunc(value), lowest, highest));
}

}  // namespace

const PlacementPattern* findPlacementPattern(BWAPI::UnitType building) {
  for (const BuildingPattern& entry : BuildingPatterns) {
    if (entry.building == building) return &entry.pattern;
  }
  return nullptr;
}

std::vector<double> collectPatternRadii(const PlacementPattern& pattern) {
  return collectSteps(pattern.firstRadius, pattern.radiusStep, pattern.radiusLimit,
                      pattern.radiusLimitIncluded);
}

std::vector<double> collectPatternAngles(const PlacementPattern& pattern) {
  return collectSteps(pattern.firstAngle, pattern.angleStep, pattern.angleLimit, pattern.angleLimitIncluded);
}

// For a = (100, 200), b = (300, 200), angle 0 and radius 128, the midpoint is (200, 200) and the
// result (328, 200), just beyond b.
BWAPI::Position placementPoint(BWAPI::Position a, BWAPI::Position b, double angle, double radius) {
  // Summed in 64 bits so that far-off positions cannot overflow; / 2 truncates toward zero.
  const auto midX = static_cast<int>((std::int64_t{a.x} + b.x) / 2);
  const auto midY = static_cast<int>((std::int64_t{a.y} + b.y) / 2);
  const double theta = std::atan2(double(b.y) - a.y, double(b.x) - a.x) + angle;
  const int offsetX = truncateToInt(radius * std::cos(theta));
  const int offsetY = truncateToInt(radius * std::sin(theta));
  return {midX + offsetX, midY + offsetY};
}

bool tryBuildAround(BWAPI::Unit* scv, BWAPI::UnitType building, const PlacementPattern& pattern) {
  BWAPI::Unit* commandCenter = findNearestOfType(scv, BWAPI::UnitTypes::Terran_Command_Center);
  if (commandCenter == nullptr) return false;
  // Searched from the Command Center rather than from scv, so SCVs sharing a Command Center get
  // the same fan.
  BWAPI::Unit* mineralField = findNearestOfType(commandCenter, BWAPI::UnitTypes::Resource_Mineral_Field);
  if (mineralField == nullptr) return false;

  const std::vector<double> angles = collectPatternAngles(pattern);
  for (double radius : collectPatternRadii(pattern)) {
    for (double angle : angles) {
      const BWAPI::Position site =
          placementPoint(mineralField->position(), commandCenter->position(), angle, radius);
      if (scv->build(site.toTile(), building)) return true;
    }
  }
  return false;
}

bool tryBuildRefinery(BWAPI::Unit* scv) {
  BWAPI::Unit* geyser = findNearestOfType(scv, BWAPI::UnitTypes::Resource_Vespene_Geyser);
  if (geyser == nullptr) return false;
  return scv->build(geyser->tilePosition(), BWAPI::UnitTypes::Terran_Refinery);
}
