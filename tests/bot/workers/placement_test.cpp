/*
 * Checks where building sites are tried: first the radii and angles of each building's pattern,
 * then the arithmetic that turns two anchor points, an angle and a radius into a pixel, and last
 * the build orders an SCV gives in a scenario. One table of expected fans feeds both the pattern
 * test and the ring-order test, so a change to a pattern has to be repeated there. The worked
 * Bunker example, tile [34,37], ties the point arithmetic to the order tests.
 */
#include "workers/placement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/support/scenario_builder.h"

namespace {

using namespace vtest;
using BWAPI::Position;

// Angle k is firstDegrees + k * stepDegrees, so the Supply Depot's nine angles run from -120 to
// -120 + 8 * 30 = 120. A fan offers radii.size() * angleCount sites in all.
struct ExpectedFan {
  const char* name;
  BWAPI::UnitType building;
  std::vector<double> radii;  // pixels
  double firstDegrees;
  double stepDegrees;
  int angleCount;
};

const std::vector<ExpectedFan>& expectedFans() {
  using namespace BWAPI::UnitTypes;
  // The full circles stop one step short of +180, which would repeat -180: the Starport ends at
  // -180 + 19 * 18 = 162, the Science Facility at -180 + 15 * 22.5 = 157.5.
  static const std::vector<ExpectedFan> fans{
      {"Terran Supply Depot", Terran_Supply_Depot, {288, 512, 736, 960, 1184}, -120, 30, 9},
      {"Terran Barracks", Terran_Barracks, {256, 384, 512}, -60, 18, 7},
      {"Terran Bunker", Terran_Bunker, {128, 192, 256, 320, 384, 448, 512, 576}, -45, 18, 5},
      {"Terran Academy", Terran_Academy, {320, 480}, -90, 36, 5},
      {"Terran Engineering Bay", Terran_Engineering_Bay, {320, 384, 448, 512, 576}, -90, 18, 10},
      {"Terran Missile Turret", Terran_Missile_Turret, {128, 192, 256, 320, 384, 448, 512, 576}, 45, 45, 7},
      {"Terran Armory", Terran_Armory, {320, 576}, -120, 18, 14},
      {"Terran Factory", Terran_Factory, {288, 544, 800}, -60, 18, 7},
      {"Terran Starport", Terran_Starport, {512, 832}, -180, 18, 20},
      {"Terran Science Facility", Terran_Science_Facility, {512, 832}, -180, 22.5, 16},
  };
  return fans;
}

TEST(PlacementPatternTest, EveryBuildingYieldsItsRadiiAndAngles) {
  for (const ExpectedFan& fan : expectedFans()) {
    SCOPED_TRACE(fan.name);
    const PlacementPattern* pattern = findPlacementPattern(fan.building);
    // Stops here on null, because the next lines dereference the pattern.
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(collectPatternRadii(*pattern), fan.radii);
    const std::vector<double> angles = collectPatternAngles(*pattern);
    // The size must hold before the loop indexes angles[k].
    ASSERT_EQ(int(angles.size()), fan.angleCount);
    for (int k = 0; k < fan.angleCount; ++k) {
      const double degrees = fan.firstDegrees + k * fan.stepDegrees;
      EXPECT_NEAR(angles[k], degrees * std::numbers::pi / 180, 1e-9) << "angle " << k;
    }
  }
}

// The ninth angle is nominally the limit itself, 120 degrees. It has to come out a hair below 2 pi
// / 3, so a change in how the angles are computed that rounds the other way fails here.
TEST(PlacementPatternTest, SupplyDepotTriesTheSumJustBelowItsLimit) {
  const std::vector<double> angles = collectPatternAngles(placementPatterns::SupplyDepot);
  ASSERT_EQ(angles.size(), 9u);
  EXPECT_LT(angles.back(), 2 * std::numbers::pi / 3);
  EXPECT_NEAR(angles.back(), 2 * std::numbers::pi / 3, 1e-12);
}

// A Refinery goes on a geyser through tryBuildRefinery, so callers of the lookup must expect null
// for it.
TEST(PlacementPatternTest, RefineryHasNoFan) {
  EXPECT_EQ(findPlacementPattern(BWAPI::UnitTypes::Terran_Refinery), nullptr);
}

TEST(PlacementPatternTest, StalledStepStillEnds) {
  // Both steps are 0, so neither 100 nor 0 ever moves toward its limit of 200 or 1. Each list must
  // end after its first value instead of growing forever.
  const PlacementPattern stalled{100, 0, 200, false, 0, 0, 1, false};
  EXPECT_EQ(collectPatternRadii(stalled), std::vector<double>{100});
  EXPECT_EQ(collectPatternAngles(stalled), std::vector<double>{0});
}

TEST(PlacementPointTest, WorkedBunkerExample) {
  // Mineral field above the Command Center: angle 0 points straight down.
  const Position point = placementPoint({1000, 1000}, {1000, 1200}, -std::numbers::pi / 4, 128);
  // The midpoint is (1000, 1100). Turned -45 degrees from straight down, 128 pixels give 90.5 on
  // each axis, which is cut to 90.
  EXPECT_EQ(point, Position(1090, 1190));
  // 1090 / 32 is 34.06 and 1190 / 32 is 37.19, hence the tile [34,37] that the order tests below
  // expect.
  EXPECT_EQ(point.toTile(), BWAPI::TilePosition(34, 37));
}

TEST(PlacementPointTest, MidpointTruncatesTowardZero) {
  struct Case {
    Position a, b, midpoint;
  };
  // The halves are 250.5, 100.5, -1.5 and -2.5. The negative row tells truncation from flooring,
  // which would give (-2, -3).
  const Case cases[] = {
      {{301, 100}, {200, 100}, {250, 100}},
      {{300, 101}, {200, 100}, {250, 100}},
      {{-3, -5}, {0, 0}, {-1, -2}},
  };
  for (const Case& c : cases) {
    // With radius 0 the angle adds nothing, so the result is the midpoint alone.
    EXPECT_EQ(placementPoint(c.a, c.b, 0, 0), c.midpoint) << c.a.x << "," << c.a.y;
  }
}

TEST(PlacementPointTest, OffsetsTruncateTowardZero) {
  // From (0, 0) to (0, 0) the base direction is 0; at 180 degrees cos is -1 and sin a tiny
  // positive number, so 10.9 pixels back is -10 (not -11) and the y offset stays 0.
  EXPECT_EQ(placementPoint({0, 0}, {0, 0}, std::numbers::pi, 10.9), Position(-10, 0));
}

// Command Center below its mineral field, as in the worked example; SCV beside them.
Scenario baseScenario() {
  return terranWithoutStock({own(1, "Terran SCV", 1100, 1150), own(2, "Terran Command Center", 1000, 1200),
                             neutral(3, "Resource Mineral Field", 1000, 1000)});
}

TEST(TryBuildAroundTest, FirstBunkerSiteIsTheWorkedExample) {
  vtest::ScenarioSession session(baseScenario().text());
  EXPECT_TRUE(tryBuildAround(session.unit(1), BWAPI::UnitTypes::Terran_Bunker, placementPatterns::Bunker));
  // The single entry also shows that no further site is tried once an order is accepted.
  EXPECT_THAT(describedOrdersOf(session, 1), testing::ElementsAre("build Terran Bunker [34,37]"));
}

TEST(TryBuildAroundTest, OffersEverySiteRingByRingWhenAllAreRefused) {
  for (const ExpectedFan& fan : expectedFans()) {
    SCOPED_TRACE(fan.name);
    // The rule names no type or tile, so it refuses each build order and the whole fan is walked.
    vtest::ScenarioSession session(baseScenario().refuse({{{"order", "build"}}}).text());
    const PlacementPattern& pattern = *findPlacementPattern(fan.building);
    EXPECT_FALSE(tryBuildAround(session.unit(1), fan.building, pattern));
    const std::vector<json> orders = session.orders();
    // Refused orders are recorded too. The depot, for example, gives 5 * 9 = 45.
    ASSERT_EQ(orders.size(), fan.radii.size() * fan.angleCount);
    // Rings are the outer loop: order i lies on ring i / angleCount. A tile's centre is within 47
    // pixels of its point, less than half of any ring spacing near this base.
    for (std::size_t i = 0; i < orders.size(); ++i) {
      EXPECT_EQ(orders[i]["type"], fan.name);
      const Position centre{orders[i]["tile"][0].get<int>() * 32 + 16,
                            orders[i]["tile"][1].get<int>() * 32 + 16};
      // (1000, 1100) is the midpoint between the base's mineral field and Command Center, from
      // which the radii are measured.
      const double fromMidpoint = centre.getDistance({1000, 1100});
      std::size_t nearestRing = 0;
      for (std::size_t ring = 1; ring < fan.radii.size(); ++ring) {
        if (std::abs(fan.radii[ring] - fromMidpoint) < std::abs(fan.radii[nearestRing] - fromMidpoint)) {
          nearestRing = ring;
        }
      }
      // Integer division: with the Bunker's 5 angles, orders 0 to 4 belong to ring 0 and orders 5
      // to 9 to ring 1.
      EXPECT_EQ(nearestRing, i / fan.angleCount) << "order " << i;
    }
  }
}

TEST(TryBuildAroundTest, StopsAtTheFirstAcceptedSite) {
  vtest::ScenarioSession session(baseScenario().refuse({{{"order", "build"}, {"tile", {34, 37}}}}).text());
  EXPECT_TRUE(tryBuildAround(session.unit(1), BWAPI::UnitTypes::Terran_Bunker, placementPatterns::Bunker));
  // One refused order for [34,37] and one accepted for the next site.
  EXPECT_EQ(describedOrdersOf(session, 1).size(), 2u);
}

TEST(TryBuildAroundTest, AnchorsOnTheNearestCommandCenterAndTheFieldNearestToIt) {
  // Field 4 is nearer to the SCV but field 3 is nearer to Command Center 2; Command Center 5 is
  // farther from the SCV. The fan is that of the worked example, around 2 and 3.
  vtest::ScenarioSession session(
      terranWithoutStock({own(1, "Terran SCV", 1300, 1200), own(2, "Terran Command Center", 1000, 1200),
                          neutral(3, "Resource Mineral Field", 1000, 1000),
                          neutral(4, "Resource Mineral Field", 1300, 1100),
                          own(5, "Terran Command Center", 1900, 1900)})
          .text());
  // By their centres, Command Center 2 is 300 pixels from the SCV and 5 about 922. Field 3 is 200
  // from Command Center 2 and field 4 about 316, so choosing the field by the SCV's position would
  // shift the fan.
  EXPECT_TRUE(tryBuildAround(session.unit(1), BWAPI::UnitTypes::Terran_Bunker, placementPatterns::Bunker));
  EXPECT_THAT(describedOrdersOf(session, 1), testing::ElementsAre("build Terran Bunker [34,37]"));
}

TEST(TryBuildAroundTest, MissingAnchorPlacesNothing) {
  const Scenario noCommandCenter = terranWithoutStock(
      {own(1, "Terran SCV", 1100, 1150), neutral(3, "Resource Mineral Field", 1000, 1000)});
  const Scenario noMineralField =
      terranWithoutStock({own(1, "Terran SCV", 1100, 1150), own(2, "Terran Command Center", 1000, 1200)});
  // With either anchor absent the call must return false before it gives any order, rather than
  // build around a default point.
  for (const Scenario* scenario : {&noCommandCenter, &noMineralField}) {
    vtest::ScenarioSession session(scenario->text());
    EXPECT_FALSE(tryBuildAround(session.unit(1), BWAPI::UnitTypes::Terran_Supply_Depot,
                                placementPatterns::SupplyDepot));
    EXPECT_TRUE(session.orders().empty());
  }
}

TEST(TryBuildRefineryTest, BuildsOnTheNearestGeysersTileWithoutACommandCenter) {
  // Geysers are 4 x 2 tiles; centres at tile corner + (64, 32). The nearer one comes second.
  vtest::ScenarioSession session(
      terranWithoutStock({own(1, "Terran SCV", 500, 500),
                          neutral(2, "Resource Vespene Geyser", 50 * 32 + 64, 50 * 32 + 32),
                          neutral(3, "Resource Vespene Geyser", 30 * 32 + 64, 31 * 32 + 32)})
          .text());
  EXPECT_TRUE(tryBuildRefinery(session.unit(1)));
  // Geyser 3 has its centre at (1024, 1024). The order names its top left tile, (1024 - 64) / 32 =
  // 30 and (1024 - 32) / 32 = 31, not the tile under the centre.
  EXPECT_THAT(describedOrdersOf(session, 1), testing::ElementsAre("build Terran Refinery [30,31]"));
}

TEST(TryBuildRefineryTest, NoGeyserNoOrder) {
  vtest::ScenarioSession session(terranWithoutStock(json::array({own(1, "Terran SCV", 500, 500)})).text());
  EXPECT_FALSE(tryBuildRefinery(session.unit(1)));
  EXPECT_TRUE(session.orders().empty());
}

}  // namespace
