#pragma once
// Where a Terran building goes: a fan of candidate points around the base, each offered to the
// host in turn until a build order is accepted. The host's answer is the only placement test.

#include <BWAPI.h>

#include <array>
#include <numbers>
#include <vector>

// A fan of rings (radii in pixels) and directions (radians, 0 pointing from the mineral field
// through the Command Center). Each list starts at its first value and adds the step while the
// value is below the limit, or not above it when the limit is included.
struct PlacementPattern {
  double firstRadius;
  double radiusStep;
  double radiusLimit;
  bool radiusLimitIncluded;
  double firstAngle;
  double angleStep;
  double angleLimit;
  bool angleLimitIncluded;
};

namespace placementAngles {
inline constexpr double Pi = std::numbers::pi;
inline constexpr double PiOver3 = Pi / 3;
inline constexpr double TwoPiOver3 = 2 * Pi / 3;  // 2.0943951023931953
inline constexpr double PiOver2 = Pi / 2;
inline constexpr double PiOver4 = Pi / 4;           // 0.7853981633974483
inline constexpr double PiOver5 = Pi / 5;           // 0.6283185307179586
inline constexpr double PiOver6 = Pi / 6;           // 0.5235987755982988
inline constexpr double PiOver8 = Pi / 8;           // 0.39269908169872414
inline constexpr double PiOver10 = Pi / 10;         // 0.3141592653589793
inline constexpr double SevenPiOver4 = 7 * Pi / 4;  // 5.497787143782138
}  // namespace placementAngles

namespace placementPatterns {
using namespace placementAngles;
// The depot's last angle is the accumulated sum just below 2π/3, so nine angles are tried.
inline constexpr PlacementPattern SupplyDepot{288, 224, 1184, true, -TwoPiOver3, PiOver6, TwoPiOver3, false};
inline constexpr PlacementPattern Barracks{256, 128, 640, false, -PiOver3, PiOver10, PiOver3, false};
inline constexpr PlacementPattern Bunker{128, 64, 640, false, -PiOver4, PiOver10, PiOver4, false};
inline constexpr PlacementPattern Academy{320, 160, 640, false, -PiOver2, PiOver5, PiOver2, false};
inline constexpr PlacementPattern EngineeringBay{320, 64, 640, false, -PiOver2, PiOver10, PiOver2, false};
// Also covers the mineral side: +45° round to +315°.
inline constexpr PlacementPattern MissileTurret{128, 64, 640, false, PiOver4, PiOver4, SevenPiOver4, true};
inline constexpr PlacementPattern Armory{320, 256, 800, false, -TwoPiOver3, PiOver10, TwoPiOver3, false};
inline constexpr PlacementPattern Factory{288, 256, 800, true, -PiOver3, PiOver10, PiOver3, false};
inline constexpr PlacementPattern Starport{512, 320, 1024, false, -Pi, PiOver10, Pi, false};
inline constexpr PlacementPattern ScienceFacility{512, 320, 1024, false, -Pi, PiOver8, Pi, false};
}  // namespace placementPatterns

struct BuildingPattern {
  BWAPI::UnitType building;
  PlacementPattern pattern;
};

inline constexpr std::array<BuildingPattern, 10> BuildingPatterns{{
    {BWAPI::UnitTypes::Terran_Supply_Depot, placementPatterns::SupplyDepot},
    {BWAPI::UnitTypes::Terran_Barracks, placementPatterns::Barracks},
    {BWAPI::UnitTypes::Terran_Bunker, placementPatterns::Bunker},
    {BWAPI::UnitTypes::Terran_Academy, placementPatterns::Academy},
    {BWAPI::UnitTypes::Terran_Engineering_Bay, placementPatterns::EngineeringBay},
    {BWAPI::UnitTypes::Terran_Missile_Turret, placementPatterns::MissileTurret},
    {BWAPI::UnitTypes::Terran_Armory, placementPatterns::Armory},
    {BWAPI::UnitTypes::Terran_Factory, placementPatterns::Factory},
    {BWAPI::UnitTypes::Terran_Starport, placementPatterns::Starport},
    {BWAPI::UnitTypes::Terran_Science_Facility, placementPatterns::ScienceFacility},
}};

// The pattern of a building type; nullptr for a type without one (the Refinery among them).
const PlacementPattern* findPlacementPattern(BWAPI::UnitType building);

// The pattern's rings, nearest first, and its angles, in increasing order. Bounded: a pattern
// whose step does not advance yields its first value only.
std::vector<double> collectPatternRadii(const PlacementPattern& pattern);
std::vector<double> collectPatternAngles(const PlacementPattern& pattern);

// The point radius pixels from the midpoint of a and b (coordinates halved toward zero), at angle
// radians from the direction a → b. Offsets are truncated toward zero.
BWAPI::Position placementPoint(BWAPI::Position a, BWAPI::Position b, double angle, double radius);

// Offers the pattern's sites around the Command Center nearest to scv (anchored on that Command
// Center's nearest mineral field), ring by ring, until the host accepts a build order. False when
// there is no anchor or every site was refused.
bool tryBuildAround(BWAPI::Unit* scv, BWAPI::UnitType building, const PlacementPattern& pattern);

// Orders a Refinery on the tile of the geyser nearest to scv; false without a geyser or when the
// host refuses.
bool tryBuildRefinery(BWAPI::Unit* scv);
