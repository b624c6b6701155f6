#include "world/spot_sets.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/scenario_builder.h"

namespace {

using BWAPI::Position;

struct SpotCase {
  std::string name;
  nlohmann::json visible;  // the map's visible tiles: true, false or rectangles
  SpotSet previous;
  std::vector<Position> fields;  // mineral fields, given ids 1, 2, ... in this order
  double radius;
  SpotSet expected;
};

// Mineral fields serve as the units: the game lists those on tiles in sight.
nlohmann::json fieldScenario(const SpotCase& c) {
  nlohmann::json units = nlohmann::json::array();
  int id = 1;
  for (const Position& p : c.fields) {
    units.push_back(vtest::neutral(id++, "Resource Mineral Field", p.x, p.y));
  }
  return {{"map", {{"visible", c.visible}}}, {"units", units}, {"run", nlohmann::json::array()}};
}

class UpdateSpotsTest : public ::testing::TestWithParam<SpotCase> {};

TEST_P(UpdateSpotsTest, GivesExpectedSpots) {
  const SpotCase& c = GetParam();
  vtest::ScenarioSession session(fieldScenario(c).dump());
  BWAPI::Game* game = session.game();
  EXPECT_EQ(updateSpots(game, c.previous, game->mineralFields(), c.radius), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateSpotsTest,
    ::testing::Values(SpotCase{"CoveredUnitAddsNothing",
                               true,
                               {},
                               {{100, 100}, {200, 100}, {500, 100}},
                               320.0,
                               {{100, 100}, {500, 100}}},
                      SpotCase{"DistanceEqualToRadiusIsOutside",
                               true,
                               {},
                               {{100, 100}, {420, 100}},
                               320.0,
                               {{100, 100}, {420, 100}}},
                      SpotCase{"HandleOrderDecidesTheGroups",
                               true,
                               {},
                               {{350, 100}, {100, 100}, {600, 100}},
                               320.0,
                               {{350, 100}}},
                      SpotCase{
                          "OutOfSightSpotKeptWithoutUnits", false, {{1000, 1000}}, {}, 320.0, {{1000, 1000}}},
                      SpotCase{"InSightSpotKeptByUnitExactlyOnIt",
                               true,
                               {{1000, 1000}},
                               {{1000, 1000}, {1100, 1000}},
                               320.0,
                               {{1000, 1000}}},
                      // The unit one pixel off does not save the spot but then gives its own.
                      SpotCase{"InSightSpotDroppedWhenUnitOnePixelOff",
                               true,
                               {{1000, 1000}},
                               {{1001, 1000}},
                               320.0,
                               {{1001, 1000}}},
                      // Kept spots cover units of other groups too: the spot out of sight (tile
                      // column 31), the fields in sight (columns 32 and beyond).
                      SpotCase{"KeptSpotCoversNearbyUnits",
                               nlohmann::json::array({{32, 0, 63, 63}}),
                               {{1000, 1000}},
                               {{1200, 1000}, {1400, 1000}},
                               320.0,
                               {{1000, 1000}, {1400, 1000}}}),
    [](const auto& test) { return test.param.name; });

}  // namespace
