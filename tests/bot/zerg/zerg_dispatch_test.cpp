#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "support/scenario_harness.h"

namespace {

using nlohmann::json;

// Zerglings and Mutalisks act every 8th frame; Larvae, Drones and Hatcheries only in the
// 40-frame pass, after the 8-frame one.
TEST(ZergDispatch, EachTypeActsInItsOwnPass) {
  const json scenario = {
      {"players",
       {{{"id", 1},
         {"race", "Zerg"},
         {"minerals", 150},
         {"gas", 100},
         {"supplyTotal", 18},
         {"supplyUsed", 8},
         {"startLocation", {30, 36}}},
        {{"id", 2}, {"race", "Terran"}, {"startLocation", {56, 8}}}}},
      {"units",
       {{{"id", 1}, {"type", "Zerg Larva"}, {"owner", 1}, {"x", 500}, {"y", 500}},
        {{"id", 2}, {"type", "Zerg Overlord"}, {"owner", 1}, {"x", 600}, {"y", 600}},
        {{"id", 3}, {"type", "Zerg Drone"}, {"owner", 1}, {"x", 1300}, {"y", 1400}},
        {{"id", 4}, {"type", "Resource Mineral Field"}, {"owner", 0}, {"x", 1000}, {"y", 1000}},
        {{"id", 5}, {"type", "Zerg Hatchery"}, {"owner", 1}, {"x", 1000}, {"y", 1200}},
        {{"id", 6}, {"type", "Zerg Spawning Pool"}, {"owner", 1}, {"x", 700}, {"y", 1500}},
        {{"id", 7}, {"type", "Zerg Zergling"}, {"owner", 1}, {"x", 300}, {"y", 300}},
        {{"id", 8}, {"type", "Zerg Mutalisk"}, {"owner", 1}, {"x", 300}, {"y", 400}}}},
      {"module", {{"ownBaseSpots", {{1000, 1200}}}}},
      {"orders", {{"accept", "all"}}},
      {"run", {{{"event", "frame"}, {"frame", 8}}, {{"event", "frame"}, {"frame", 40}}}},
  };
  const vtest::ScenarioOutput output = vtest::runScenario(scenario.dump());
  ASSERT_EQ(output.exitCode, 0) << output.error;

  std::vector<std::pair<int, int>> frameAndUnit;
  for (const json& order : output.orders) frameAndUnit.emplace_back(order.at("frame"), order.at("unit"));
  const std::vector<std::pair<int, int>> expected = {{8, 7},  {8, 8},  {40, 7}, {40, 8},
                                                     {40, 1}, {40, 3}, {40, 5}};
  EXPECT_EQ(frameAndUnit, expected) << json(output.orders).dump();

  // The 40-frame orders of the economy: a Drone from the Larva, the lone Drone to its minerals,
  // the Lair.
  ASSERT_EQ(output.orders.size(), expected.size());
  EXPECT_EQ(output.orders[4].at("type"), "Zerg Drone");
  EXPECT_EQ(output.orders[5].at("order"), "rightClick");
  EXPECT_EQ(output.orders[5].at("target"), 4);
  EXPECT_EQ(output.orders[6].at("type"), "Zerg Lair");
}

}  // namespace
