/*
 * Runs one Terran scenario at frames 8 and 40 and reads from the order log which units were given
 * orders, so the split of units over the passes shows up as sets of ids.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/support/scenario_builder.h"

namespace {

using namespace vtest;

std::set<int> unitsOrderedOn(const vtest::ScenarioOutput& out, int frame) {
  std::set<int> ids;
  for (const json& line : out.orders)
    if (line.at("frame") == frame) ids.insert(line.at("unit").get<int>());
  return ids;
}

TEST(TerranDispatch, CombatUnitsActEvery8thFrameMedicsEvery40th) {
  const json units = {
      own(1, "Terran Marine", 400, 400),
      own(2, "Terran Medic", 450, 450),
      own(3, "Terran Battlecruiser", 500, 300, {{"completed", false}, {"flags", {"beingConstructed"}}}),
      own(4, "Terran Battlecruiser", 500, 500),
      own(5, "Terran Siege Tank Tank Mode", 1000, 1000),
      own(6, "Terran Wraith", 600, 500),
      own(7, "Terran Goliath", 1200, 1000),
      enemy(30, "Zerg Zergling", 600, 400),
  };
  json text = json::parse(versus("Terran", "Zerg", units).module({{"ownBaseSpots", {{300, 300}}}}).text());
  // The run list is written into the parsed scenario text. Frame 40 is 5 x 8, so it is due for
  // both intervals.
  text["run"] = {{{"event", "frame"}, {"frame", 8}}, {{"event", "frame"}, {"frame", 40}}};
  const vtest::ScenarioOutput out = vtest::runScenario(text.dump());
  ASSERT_EQ(out.exitCode, 0) << out.error;
  // Frame 8: pass 1 only; the Battlecruiser still being built is skipped.
  EXPECT_EQ(unitsOrderedOn(out, 8), (std::set<int>{1, 4, 5, 6, 7}));
  // Just single ids are looked up here, which leaves the other units' orders at this frame open.
  EXPECT_TRUE(unitsOrderedOn(out, 40).count(2));
  EXPECT_FALSE(unitsOrderedOn(out, 40).count(3));
}

}  // namespace
