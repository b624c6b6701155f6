#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "tests/support/scenario_builder.h"

namespace {

using nlohmann::json;

// Zerglings and Mutalisks act every 8th frame; Larvae, Drones and Hatcheries only in the
// 40-frame pass, after the 8-frame one. Frames 8 and 40 each run on the same fresh state (the
// frame-8 orders would show at 40 as under way), with stock for the Drone (50) and the Lair
// (150 / 100) both.
TEST(ZergDispatch, EachTypeActsInItsOwnPass) {
  std::vector<std::pair<int, int>> frameAndUnit;
  std::vector<json> orders;
  for (const int frame : {8, 40}) {
    const vtest::Scenario scenario =
        vtest::Scenario(
            {vtest::own(1, "Zerg Larva", 500, 500), vtest::own(2, "Zerg Overlord", 600, 600),
             vtest::own(3, "Zerg Drone", 1300, 1400), vtest::neutral(4, "Resource Mineral Field", 1000, 1000),
             vtest::own(5, "Zerg Hatchery", 1000, 1200), vtest::own(6, "Zerg Spawning Pool", 700, 1500),
             vtest::own(7, "Zerg Zergling", 300, 300), vtest::own(8, "Zerg Mutalisk", 300, 400)})
            .players("Zerg", "Terran", {30, 36}, {56, 8})
            .stock({200, 100, 18, 8})
            .module({{"ownBaseSpots", {{1000, 1200}}}})
            .acceptAll()
            .run({{{"event", "frame"}, {"frame", frame}}});
    const vtest::ScenarioOutput output = vtest::runScenario(scenario.text());
    ASSERT_EQ(output.exitCode, 0) << output.error;
    for (const json& order : output.orders) {
      frameAndUnit.emplace_back(order.at("frame"), order.at("unit"));
      orders.push_back(order);
    }
  }
  const std::vector<std::pair<int, int>> expected = {{8, 7},  {8, 8},  {40, 7}, {40, 8},
                                                     {40, 1}, {40, 3}, {40, 5}};
  EXPECT_EQ(frameAndUnit, expected) << json(orders).dump();

  // The 40-frame orders of the economy: a Drone from the Larva, the lone Drone to its minerals,
  // the Lair.
  ASSERT_EQ(orders.size(), expected.size());
  EXPECT_EQ(orders[4].at("type"), "Zerg Drone");
  EXPECT_EQ(orders[5].at("order"), "rightClick");
  EXPECT_EQ(orders[5].at("target"), 4);
  EXPECT_EQ(orders[6].at("type"), "Zerg Lair");
}

}  // namespace
