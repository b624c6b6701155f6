// Worlds set up by a scenario carry on when stepped: work under way at the
// start (mining, an SCV on its building, an attack) continues.

#include <gtest/gtest.h>

#include "tests/support/scenario_harness.h"

namespace {

// Player 1's units work; the bot plays player 2, which owns nothing.
const char* const Scenario = R"({
  "self": 2,
  "players": [{"id": 1, "race": "Terran", "minerals": 0, "supplyTotal": 20, "supplyUsed": 4},
              {"id": 2, "race": "Zerg"}, {"id": 3, "race": "Zerg"}],
  "units": [
    {"id": 1, "type": "Terran Command Center", "owner": 1, "x": 448, "y": 400},
    {"id": 2, "type": "Resource Mineral Field", "owner": 0, "x": 256, "y": 400, "resources": 1500},
    {"id": 3, "type": "Terran SCV", "owner": 1, "x": 300, "y": 420, "order": "MiningMinerals", "target": 2,
     "flags": ["gatheringMinerals"]},
    {"id": 4, "type": "Terran Supply Depot", "owner": 1, "x": 816, "y": 400, "completed": false, "hp": 250,
     "flags": ["beingConstructed"]},
    {"id": 5, "type": "Terran SCV", "owner": 1, "x": 780, "y": 440, "order": "ConstructingBuilding",
     "buildUnit": 4, "flags": ["constructing"]},
    {"id": 6, "type": "Terran Marine", "owner": 1, "x": 300, "y": 900, "order": "AttackUnit", "target": 7},
    {"id": 7, "type": "Zerg Overlord", "owner": 3, "x": 300, "y": 1300}
  ],
  "run": [{"event": "step", "frames": 400}]
})";

TEST(ScenarioStep, WorkUnderWayAtTheStartGoesOn) {
  vtest::ScenarioSession session(Scenario);
  session.runEvents();
  sim::World& world = session.world();
  EXPECT_GE(world.player(1)->minerals, 16);
  EXPECT_LT(world.unit(2)->resources, 1500);
  // Half built (250 of 500 hit points) when the scenario starts: about 280 of its 600 frames left.
  EXPECT_TRUE(world.unit(4)->completed);
  EXPECT_EQ(world.player(1)->supplyTotal, 36);
  EXPECT_FALSE(world.unit(5)->flags.constructing);
  // The Marine walks some 240 px into its 128 px range (60 frames at 4 px), then fires 6 a shot every
  // 15 to 17 frames: at least 18 shots in the 340 frames left.
  EXPECT_EQ(world.unit(6)->order, BWAPI::Orders::AttackUnit);
  EXPECT_GT(world.unit(6)->position.y, 1000);
  EXPECT_GT(world.unit(7)->hitPoints, 0);
  EXPECT_LE(world.unit(7)->hitPoints, 200 - 18 * 6);
}

}  // namespace
