/*
 * Drives the Zerg economy controllers on scripted worlds and checks the orders that come out. The
 * usual path is to describe a world with a vtest::Scenario, open a ScenarioSession on its text,
 * call a controller once on unit 1 and read the session's order log. Parameter tables hold rows on
 * both sides of a threshold, so a changed limit shows up as one named case. The Drone tests build
 * on each other: election decides who may build, the construction rules follow, and gathering
 * comes when nothing was built. Unit ids link the worlds to the expectations and must stay in
 * step.
 */
#include "zerg/zerg_economy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scenario_builder.h"

namespace {

using nlohmann::json;

// Player 1 (Zerg) with the given stock on start tile (30, 36) against player 2 (Terran) on (56, 8),
// every order accepted, on a 64 x 64 map without start tiles of its own.
vtest::Scenario zergScenario(int minerals, int gas = 0, int supplyTotal = 18, int supplyUsed = 8) {
  vtest::Scenario s;
  // The two supply numbers are handed over as they are; nothing here derives them from the units a
  // test adds later, so a row must state supply that suits its own unit counts.
  s.players("Zerg", "Terran", {30, 36}, {56, 8})
      .stock({minerals, gas, supplyTotal, supplyUsed})
      .acceptAll()
      .map({{"width", 64}, {"height", 64}});
  return s;
}

// A Zerg base: Hatchery (id 2) at (1000, 1200) with its mineral field (id 3) at (1000, 1000), so
// building sites lie on the side away from the minerals: ring r, angle -90 degrees is (1000 + r, 1100).
json zergBase() {
  // Sites are laid around the midpoint of the Hatchery and its minerals, y = (1200 + 1000) / 2 =
  // 1100. Moving either unit shifts the tiles expected in the construction tests below.
  return json::array(
      {vtest::own(2, "Zerg Hatchery", 1000, 1200), vtest::neutral(3, "Resource Mineral Field", 1000, 1000)});
}

// count Drones at (1000 + 2k, 1400), ids 100, 101, ...; a Drone at the rim is elected over them.
json droneCluster(int count, const json& extra = json::object()) {
  // Two pixels of spacing keep the group's centroid next to its members, so that a single Drone
  // well outside is the farthest from it. The ids run up from 100, so a test must keep its other
  // units below that.
  json drones = json::array();
  for (int k = 0; k < count; ++k)
    drones.push_back(vtest::own(100 + k, "Zerg Drone", 1000 + 2 * k, 1400, extra));
  return drones;
}

// Keeps the order in which the orders were given, which the ring-by-ring checks rely on. The
// accepted flag is not looked at, so refused attempts are returned as well; a test that cares
// reads the flag itself.
std::vector<json> ordersOf(const std::vector<json>& orders, int unit, const std::string& kind) {
  std::vector<json> picked;
  for (const json& order : orders) {
    if (order.at("unit") == unit && order.at("order") == kind) picked.push_back(order);
  }
  return picked;
}

// ---------------------------------------------------------------- Larva

struct LarvaCase {
  const char* name;
  int minerals = 0;
  int gas = 0;
  // Written by hand in each row beside the unit counts. What matters for the ladder is the
  // difference of the two: 64 and 61 leave 3 free.
  int supplyTotal = 0;
  int supplyUsed = 0;
  int drones = 0;
  int overlords = 0;
  int hatcheries = 0;
  bool overlordEgg = false;  // an Egg morphing into an Overlord beside the Larva
  int spires = 0;
  int mutalisks = 0;
  const char* expected;  // morph type, or nullptr for no order
};

class LarvaLadder : public testing::TestWithParam<LarvaCase> {};

// One call on one Larva must give either a single morph or nothing at all. An empty result is a
// real outcome: a step whose unit is wanted but not yet affordable can hold the Larva back instead
// of letting a cheaper, later step spend the minerals.
TEST_P(LarvaLadder, MorphsTheFirstTypeWhoseStepHolds) {
  const LarvaCase& c = GetParam();
  vtest::Scenario world = zergScenario(c.minerals, c.gas, c.supplyTotal, c.supplyUsed);
  world.add(vtest::own(1, "Zerg Larva", 500, 500));
  // One counter runs through all the loops below, so ids stay distinct whatever the counts are,
  // and clear of the Larva's id 1.
  int id = 10;
  // Other own units stand far from the Larva: only the Egg is meant to be near it.
  for (int k = 0; k < c.drones; ++k) world.add(vtest::own(id++, "Zerg Drone", 1500 + 4 * k, 1500));
  for (int k = 0; k < c.overlords; ++k) world.add(vtest::own(id++, "Zerg Overlord", 1500 + 4 * k, 1700));
  for (int k = 0; k < c.hatcheries; ++k) world.add(vtest::own(id++, "Zerg Hatchery", 1500 + 200 * k, 1900));
  // Spires would all land on one spot; the rows ask for one at the most.
  for (int k = 0; k < c.spires; ++k) world.add(vtest::own(id++, "Zerg Spire", 300, 1800));
  for (int k = 0; k < c.mutalisks; ++k) world.add(vtest::own(id++, "Zerg Mutalisk", 1500 + 4 * k, 1300));
  // The Egg is 40 pixels from the Larva, while the other units are more than 1200 away. Its
  // buildType makes it stand for an Overlord on the way, which is what the ladder has to notice to
  // avoid ordering a second one.
  if (c.overlordEgg) world.add(vtest::own(id++, "Zerg Egg", 540, 500, {{"buildType", "Zerg Overlord"}}));

  // The text is taken here, so units have to be added to the world before this point.
  vtest::ScenarioSession session(world.text());
  controlLarva(session.unit(1));

  const std::vector<json> orders = session.orders();
  if (c.expected == nullptr) {
    // The message is evaluated on failure alone, when there is a first order to show; on success
    // the list is empty and front() must not run.
    EXPECT_TRUE(orders.empty()) << orders.front().dump();
  } else {
    // Fatal on purpose, because the next lines index the first order.
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].at("order"), "morph");
    EXPECT_EQ(orders[0].at("type"), c.expected);
  }
}

// Neighbouring rows differ in the value that decides. With 7 Drones and 99 minerals the Larva
// waits for the 100 of a second Overlord, but an Overlord Egg beside it settles that step and a
// Drone comes out. With 4 Overlords, 61 of 64 supply leaves 3 free and gives another Overlord,
// while 60 leaves 4 and gives none. A Mutalisk comes with 2 free and not with 1. At 300 minerals
// and 199 gas, Zerglings come beside 7 Mutalisks but not beside 6.
INSTANTIATE_TEST_SUITE_P(Steps, LarvaLadder,
                         testing::Values(LarvaCase{.name = "Minerals49NoOrder",
                                                   .minerals = 49,
                                                   .supplyTotal = 18,
                                                   .supplyUsed = 8,
                                                   .drones = 6,
                                                   .overlords = 1,
                                                   .hatcheries = 1,
                                                   .expected = nullptr},
                                         LarvaCase{.name = "Minerals50SixDrones",
                                                   .minerals = 50,
                                                   .supplyTotal = 18,
                                                   .supplyUsed = 8,
                                                   .drones = 6,
                                                   .overlords = 1,
                                                   .hatcheries = 1,
                                                   .expected = "Zerg Drone"},
                                         LarvaCase{.name = "OverlordEggNoSupply",
                                                   .minerals = 50,
                                                   .supplyTotal = 18,
                                                   .supplyUsed = 18,
                                                   .drones = 6,
                                                   .overlords = 1,
                                                   .hatcheries = 1,
                                                   .overlordEgg = true,
                                                   .expected = nullptr},
                                         LarvaCase{.name = "SevenDronesSecondOverlord",
                                                   .minerals = 100,
                                                   .supplyTotal = 18,
                                                   .supplyUsed = 14,
                                                   .drones = 7,
                                                   .overlords = 1,
                                                   .hatcheries = 1,
                                                   .expected = "Zerg Overlord"},
                                         LarvaCase{.name = "SevenDrones99Minerals",
                                                   .minerals = 99,
                                                   .supplyTotal = 18,
                                                   .supplyUsed = 14,
                                                   .drones = 7,
                                                   .overlords = 1,
                                                   .hatcheries = 1,
                                                   .expected = nullptr},
                                         LarvaCase{.name = "SevenDrones99MineralsEgg",
                                                   .minerals = 99,
                                                   .supplyTotal = 18,
                                                   .supplyUsed = 14,
                                                   .drones = 7,
                                                   .overlords = 1,
                                                   .hatcheries = 1,
                                                   .overlordEgg = true,
                                                   .expected = "Zerg Drone"},
                                         LarvaCase{.name = "FourteenDrones",
                                                   .minerals = 120,
                                                   .supplyTotal = 32,
                                                   .supplyUsed = 31,
                                                   .drones = 14,
                                                   .overlords = 2,
                                                   .hatcheries = 1,
                                                   .expected = "Zerg Drone"},
                                         LarvaCase{.name = "FifteenDronesNoOrder",
                                                   .minerals = 120,
                                                   .supplyTotal = 32,
                                                   .supplyUsed = 31,
                                                   .drones = 15,
                                                   .overlords = 2,
                                                   .hatcheries = 1,
                                                   .expected = nullptr},
                                         LarvaCase{.name = "ThirdOverlordTwoHatcheries",
                                                   .minerals = 100,
                                                   .supplyTotal = 32,
                                                   .supplyUsed = 31,
                                                   .drones = 15,
                                                   .overlords = 2,
                                                   .hatcheries = 2,
                                                   .expected = "Zerg Overlord"},
                                         LarvaCase{.name = "OverlordEggBlocksFourOverlords",
                                                   .minerals = 100,
                                                   .supplyTotal = 32,
                                                   .supplyUsed = 32,
                                                   .drones = 15,
                                                   .overlords = 2,
                                                   .hatcheries = 2,
                                                   .overlordEgg = true,
                                                   .expected = nullptr},
                                         LarvaCase{.name = "Mutalisk",
                                                   .minerals = 100,
                                                   .gas = 100,
                                                   .supplyTotal = 64,
                                                   .supplyUsed = 62,
                                                   .drones = 15,
                                                   .overlords = 4,
                                                   .hatcheries = 1,
                                                   .spires = 1,
                                                   .expected = "Zerg Mutalisk"},
                                         LarvaCase{.name = "MutaliskNeedsTwoSupply",
                                                   .minerals = 100,
                                                   .gas = 100,
                                                   .supplyTotal = 64,
                                                   .supplyUsed = 63,
                                                   .drones = 15,
                                                   .overlords = 4,
                                                   .hatcheries = 1,
                                                   .spires = 1,
                                                   .expected = nullptr},
                                         LarvaCase{.name = "OverlordWhenSupplyShort",
                                                   .minerals = 100,
                                                   .supplyTotal = 64,
                                                   .supplyUsed = 61,
                                                   .drones = 15,
                                                   .overlords = 4,
                                                   .hatcheries = 2,
                                                   .expected = "Zerg Overlord"},
                                         LarvaCase{.name = "NoOverlordWithFourFree",
                                                   .minerals = 100,
                                                   .supplyTotal = 64,
                                                   .supplyUsed = 60,
                                                   .drones = 15,
                                                   .overlords = 4,
                                                   .hatcheries = 2,
                                                   .expected = nullptr},
                                         LarvaCase{.name = "ZerglingsWithoutGas",
                                                   .minerals = 500,
                                                   .gas = 99,
                                                   .supplyTotal = 64,
                                                   .supplyUsed = 40,
                                                   .drones = 15,
                                                   .overlords = 4,
                                                   .hatcheries = 1,
                                                   .expected = "Zerg Zergling"},
                                         LarvaCase{.name = "NoZerglingsAt100Gas",
                                                   .minerals = 500,
                                                   .gas = 100,
                                                   .supplyTotal = 64,
                                                   .supplyUsed = 40,
                                                   .drones = 15,
                                                   .overlords = 4,
                                                   .hatcheries = 1,
                                                   .expected = nullptr},
                                         LarvaCase{.name = "ZerglingsBesideSevenMutas",
                                                   .minerals = 300,
                                                   .gas = 199,
                                                   .supplyTotal = 64,
                                                   .supplyUsed = 40,
                                                   .drones = 15,
                                                   .overlords = 4,
                                                   .hatcheries = 1,
                                                   .mutalisks = 7,
                                                   .expected = "Zerg Zergling"},
                                         LarvaCase{.name = "NoZerglingsBesideSixMutas",
                                                   .minerals = 300,
                                                   .gas = 199,
                                                   .supplyTotal = 64,
                                                   .supplyUsed = 40,
                                                   .drones = 15,
                                                   .overlords = 4,
                                                   .hatcheries = 1,
                                                   .mutalisks = 6,
                                                   .expected = nullptr}),
                         [](const testing::TestParamInfo<LarvaCase>& test) {
                           // googletest builds the full test name from this, so a row's name must
                           // be unique in its table and hold letters, digits or underscores,
                           // without spaces.
                           return std::string(test.param.name);
                         });

// ---------------------------------------------------------------- Hatchery

struct HatcheryCase {
  const char* name;
  // These two have no default, so a row is expected to state its stock; the flags below default to
  // absent.
  int minerals, gas;
  bool pool = false, lair = false, morphing = false;
  bool expectLair = false;
};

// The fixture carries nothing but the parameter; the test body builds its own world for each row.
class HatcheryLair : public testing::TestWithParam<HatcheryCase> {};

// The passing row sits exactly on the limits, 150 minerals and 100 gas with a Spawning Pool. Each
// other row changes one thing from it, so a failing row points at the one condition that was lost.
TEST_P(HatcheryLair, MorphsOnlyWhenEveryTestPasses) {
  const HatcheryCase& c = GetParam();
  vtest::Scenario world = zergScenario(c.minerals, c.gas);
  // The morphing flag is set on the very Hatchery that is controlled, not on another one.
  world.add(
      vtest::own(1, "Zerg Hatchery", 500, 500, c.morphing ? json{{"flags", {"morphing"}}} : json::object()));
  if (c.pool) world.add(vtest::own(2, "Zerg Spawning Pool", 700, 500));
  // This Lair is about 1840 pixels from the Hatchery and must still block the morph: one Lair
  // anywhere on the map is enough, not just one nearby.
  if (c.lair) world.add(vtest::own(3, "Zerg Lair", 1800, 1800));

  vtest::ScenarioSession session(world.text());
  controlHatchery(session.unit(1));

  const std::vector<json> orders = session.orders();
  if (c.expectLair) {
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].at("order"), "morph");
    EXPECT_EQ(orders[0].at("type"), "Zerg Lair");
  } else {
    // No order of any kind may come out, which is stricter than finding no Lair morph.
    EXPECT_TRUE(orders.empty());
  }
}

// A row that leaves out expectLair expects no order, so a new positive case has to set it.
INSTANTIATE_TEST_SUITE_P(
    Tests, HatcheryLair,
    testing::Values(
        HatcheryCase{.name = "AllPass", .minerals = 150, .gas = 100, .pool = true, .expectLair = true},
        HatcheryCase{.name = "Minerals149", .minerals = 149, .gas = 100, .pool = true},
        HatcheryCase{.name = "Gas99", .minerals = 150, .gas = 99, .pool = true},
        HatcheryCase{.name = "NoSpawningPool", .minerals = 150, .gas = 100},
        HatcheryCase{.name = "LairExists", .minerals = 150, .gas = 100, .pool = true, .lair = true},
        HatcheryCase{.name = "AlreadyMorphing", .minerals = 150, .gas = 100, .pool = true, .morphing = true}),
    [](const testing::TestParamInfo<HatcheryCase>& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------- Drone election

TEST(DroneElection, TheCandidateFarthestFromTheCentroidIsElected) {
  // The centroid's x is (100 + 110 + 300) / 3 = 170, which puts the Drones 70, 60 and 130 pixels
  // from it: Drone 3 wins. Each Drone is asked separately and must reach the same answer, or two
  // of them would build at once.
  vtest::Scenario world = zergScenario(0);
  world.add(vtest::own(1, "Zerg Drone", 100, 100))
      .add(vtest::own(2, "Zerg Drone", 110, 100))
      .add(vtest::own(3, "Zerg Drone", 300, 100));
  vtest::ScenarioSession session(world.text());
  EXPECT_FALSE(isElectedDrone(session.unit(1)));
  EXPECT_FALSE(isElectedDrone(session.unit(2)));
  EXPECT_TRUE(isElectedDrone(session.unit(3)));
}

TEST(DroneElection, ConstructingDronesAreLeftOutOfTheCentroidAndTheChoice) {
  // Without Drone 3 the other two are equally far from their midpoint: the lower handle wins.
  vtest::Scenario world = zergScenario(0);
  // The midpoint is (105, 100), 5 pixels from both. Were Drone 3 still counted, the centroid would
  // be at x = 170 and Drone 3 itself would win at 130 pixels, so both halves of the rule show
  // here.
  world.add(vtest::own(1, "Zerg Drone", 100, 100))
      .add(vtest::own(2, "Zerg Drone", 110, 100))
      .add(vtest::own(3, "Zerg Drone", 300, 100, {{"flags", {"constructing"}}}));
  vtest::ScenarioSession session(world.text());
  EXPECT_TRUE(isElectedDrone(session.unit(1)));
  EXPECT_FALSE(isElectedDrone(session.unit(2)));
  // A constructing Drone that asks about itself is turned down as well.
  EXPECT_FALSE(isElectedDrone(session.unit(3)));
}

// Two separate reasons lead to the same answer: a Drone without another candidate in range has no
// group, and Drones on one spot are all at distance zero from their centroid, so none of them is
// the farthest.
TEST(DroneElection, LoneDronesAndDronesOnOneSpotAreNeverElected) {
  vtest::Scenario world = zergScenario(0);
  // Drone 1 is 640 pixels from the pair 2 and 3, which share one spot; Drone 4 is far from all.
  world.add(vtest::own(1, "Zerg Drone", 100, 100))
      .add(vtest::own(2, "Zerg Drone", 740, 100))
      .add(vtest::own(3, "Zerg Drone", 740, 100))
      .add(vtest::own(4, "Zerg Drone", 1500, 1500));
  vtest::ScenarioSession session(world.text());
  // Exactly 640 pixels is already out of range. If Drone 1 counted the pair, its centroid would
  // lie near x = 527, and at about 427 pixels it would be the farthest and be elected.
  for (int id : {1, 2, 3, 4}) EXPECT_FALSE(isElectedDrone(session.unit(id))) << "drone " << id;
}

// ---------------------------------------------------------------- Drone construction rules

TEST(DroneRuleLists, RingsAndAnglesHaveTheirCounts) {
  // The number of rings, then the smallest and the largest radius in pixels.
  struct Expected {
    int count, first, last;
  };
  // Extractor, Spawning Pool, Hatchery (timed), Creep Colony, Spire, Hatchery.
  const Expected expected[] = {{0, 0, 0},      {16, 128, 608}, {24, 192, 928},
                               {16, 128, 608}, {8, 64, 288},   {24, 192, 928}};
  // Rules and expectations are matched by index, and the loop runs over the rules. A rule that is
  // added or moved needs its entry here at the same place.
  for (std::size_t i = 0; i < DroneBuildRules.size(); ++i) {
    const std::vector<int> radii = collectRingRadii(DroneBuildRules[i]);
    // With steps of 32, count, first and last depend on each other: 128 + 15 * 32 = 608 gives 16
    // rings, 192 + 23 * 32 = 928 gives 24, and 64 + 7 * 32 = 288 gives 8.
    ASSERT_EQ(static_cast<int>(radii.size()), expected[i].count) << "rule " << i + 1;
    // The Extractor has no rings, as it goes on a geyser; front() and back() need at least one
    // entry.
    if (radii.empty()) continue;
    EXPECT_EQ(radii.front(), expected[i].first) << "rule " << i + 1;
    EXPECT_EQ(radii.back(), expected[i].last) << "rule " << i + 1;
    for (std::size_t k = 1; k < radii.size(); ++k) EXPECT_EQ(radii[k] - radii[k - 1], 32);
  }

  const std::vector<double> angles = collectFanAngles();
  ASSERT_EQ(angles.size(), 10u);
  const double pi = std::acos(-1.0);
  // Ten steps of 18 degrees go from -90 up to 72. The fan stops short of +90, so the two ends are
  // not mirror images. The tolerance absorbs rounding in the multiples of pi.
  for (std::size_t k = 0; k < angles.size(); ++k) EXPECT_NEAR(angles[k], -pi / 2 + k * pi / 10, 1e-12);
}

struct DroneRuleCase {
  const char* name;
  // The Drone count includes the controlled Drone.
  int minerals, gas = 0, drones, frame = 0;
  bool geyser = false, pool = false, lair = false, twoColonies = false;
  const char* expected = nullptr;  // building of the single build order, or nullptr for none
  // The tile of the expected site, its pixel position divided by 32 and rounded down. Rows for the
  // Extractor leave it at zero because the test asks the geyser instead.
  int tileX = 0, tileY = 0;
};

class DroneRules : public testing::TestWithParam<DroneRuleCase> {};

// The elected Drone (id 1, on the rim of its group) tries the rules in order and builds on the
// first site of the first rule that holds.
TEST_P(DroneRules, TheFirstRuleThatHoldsBuildsOnItsFirstSite) {
  const DroneRuleCase& c = GetParam();
  vtest::Scenario world = zergScenario(c.minerals, c.gas);
  // Standing apart gets Drone 1 elected. With 8 others at x 1000 to 1014 the centroid's x is about
  // 1040, which leaves Drone 1 some 260 pixels off and the farthest of the others about 40.
  // Without the election no rule would be tried and the positive rows would fail.
  world.addAll(zergBase())
      .with({{"frame", c.frame}})
      .add(vtest::own(1, "Zerg Drone", 1300, 1400, {{"flags", {"gatheringMinerals"}}}));
  // One less than the row says, since Drone 1 was added above.
  world.addAll(droneCluster(c.drones - 1, {{"flags", {"gatheringMinerals"}}}));
  if (c.geyser) world.add(vtest::neutral(4, "Resource Vespene Geyser", 1300, 1700));
  // The Pool is about 985 pixels from Drone 1 and yet keeps the Pool rule from holding, so it is
  // not looked for in the Drone's neighbourhood alone.
  if (c.pool) world.add(vtest::own(5, "Zerg Spawning Pool", 400, 1800));
  // A Lair is preferred over the nearer Hatchery as the anchor: sites lie around it.
  if (c.lair)
    world.add(vtest::own(6, "Zerg Lair", 1600, 600))
        .add(vtest::neutral(7, "Resource Mineral Field", 1600, 400));
  // A Sunken Colony counts together with a Creep Colony toward the limit of two.
  if (c.twoColonies)
    world.add(vtest::own(8, "Zerg Sunken Colony", 1400, 1600))
        .add(vtest::own(9, "Zerg Creep Colony", 1200, 1600));

  vtest::ScenarioSession session(world.text());
  controlDrone(session.unit(1));

  // Only build orders are compared, so a gathering order given when no rule holds does not disturb
  // the negative rows.
  const std::vector<json> builds = ordersOf(session.orders(), 1, "build");
  if (c.expected == nullptr) {
    EXPECT_TRUE(builds.empty()) << builds.front().dump();
    // Leaving here also protects the std::string made from c.expected below, which must not be
    // given a null pointer.
    return;
  }
  // All orders are accepted in this world, so the first site offered has to end the search: a
  // second build order would mean the Drone kept trying after success.
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0].at("type"), c.expected);
  if (c.geyser && std::string(c.expected) == "Zerg Extractor") {
    // The Extractor has to take the geyser's own tile, so the expectation is read from the unit
    // rather than worked out from its pixel position.
    const BWAPI::TilePosition tile = session.unit(4)->tilePosition();
    EXPECT_EQ(builds[0].at("tile"), json({tile.x, tile.y}));
  } else {
    EXPECT_EQ(builds[0].at("tile"), json({c.tileX, c.tileY}));
  }
}

// Rows must switch off the earlier rules to reach a later one. The rows past the Pool rule have a
// Pool already, and the Spire row has both colonies, because its 200 minerals would otherwise go
// to a Creep Colony first. The timed Hatchery takes 300 minerals from frame 4500 to 5500, both
// included; outside that span it needs 800. At 799 without a Lair nothing holds, as Creep Colonies
// wait for the Lair. The first Pool site (1000 + 128, 1100) is tile (35, 34).
INSTANTIATE_TEST_SUITE_P(
    Rules, DroneRules,
    testing::Values(
        DroneRuleCase{.name = "ExtractorAt8Drones",
                      .minerals = 50,
                      .drones = 8,
                      .geyser = true,
                      .expected = "Zerg Extractor"},
        DroneRuleCase{.name = "NoExtractorAt7Drones", .minerals = 50, .drones = 7, .geyser = true},
        DroneRuleCase{.name = "PoolAt9Drones",
                      .minerals = 200,
                      .drones = 9,
                      .expected = "Zerg Spawning Pool",
                      .tileX = 35,
                      .tileY = 34},
        DroneRuleCase{.name = "NoPoolAt8Drones", .minerals = 200, .drones = 8},
        // (1000 + 192, 1100) is tile (37, 34).
        DroneRuleCase{.name = "HatcheryFrame4499", .minerals = 300, .drones = 9, .frame = 4499, .pool = true},
        DroneRuleCase{.name = "HatcheryFrame4500",
                      .minerals = 300,
                      .drones = 9,
                      .frame = 4500,
                      .pool = true,
                      .expected = "Zerg Hatchery",
                      .tileX = 37,
                      .tileY = 34},
        DroneRuleCase{.name = "HatcheryFrame5500",
                      .minerals = 300,
                      .drones = 9,
                      .frame = 5500,
                      .pool = true,
                      .expected = "Zerg Hatchery",
                      .tileX = 37,
                      .tileY = 34},
        DroneRuleCase{.name = "HatcheryFrame5501", .minerals = 300, .drones = 9, .frame = 5501, .pool = true},
        // Around the Lair: midpoint (1600, 500), first Creep Colony site (1728, 500) is tile (54, 15).
        DroneRuleCase{.name = "CreepColonyNearLair",
                      .minerals = 50,
                      .drones = 9,
                      .pool = true,
                      .lair = true,
                      .expected = "Zerg Creep Colony",
                      .tileX = 54,
                      .tileY = 15},
        DroneRuleCase{.name = "NoThirdColony",
                      .minerals = 50,
                      .drones = 9,
                      .pool = true,
                      .lair = true,
                      .twoColonies = true},
        // (1600 + 64, 500) is tile (52, 15).
        DroneRuleCase{.name = "Spire",
                      .minerals = 200,
                      .gas = 100,
                      .drones = 9,
                      .pool = true,
                      .lair = true,
                      .twoColonies = true,
                      .expected = "Zerg Spire",
                      .tileX = 52,
                      .tileY = 15},
        DroneRuleCase{.name = "SpareMineralsHatchery",
                      .minerals = 800,
                      .drones = 9,
                      .pool = true,
                      .expected = "Zerg Hatchery",
                      .tileX = 37,
                      .tileY = 34},
        DroneRuleCase{.name = "Minerals799NoHatchery", .minerals = 799, .drones = 9, .pool = true}),
    [](const testing::TestParamInfo<DroneRuleCase>& test) { return std::string(test.param.name); });

TEST(DroneRules, ALoneDroneNeverBuilds) {
  // Every rule's stock and count conditions hold; only the election differs.
  for (bool partner : {false, true}) {
    // Ample stock of both kinds, so that a missing build cannot be blamed on cost.
    vtest::Scenario world = zergScenario(1000, 1000);
    world.addAll(zergBase())
        .add(vtest::own(6, "Zerg Lair", 1600, 600))
        .add(vtest::neutral(4, "Resource Vespene Geyser", 1300, 1700));
    world.add(vtest::own(1, "Zerg Drone", 1300, 1400, {{"flags", {"gatheringMinerals"}}}));
    // These nine raise the number of Drones above what the rules ask for, but at more than 1700
    // pixels they are no partners in the election. That separates the count, which includes them,
    // from the group, which does not.
    for (int k = 0; k < 9; ++k) world.add(vtest::own(100 + k, "Zerg Drone", 100 + 4 * k, 100));  // far away
    // The partner is 100 pixels away, so both Drones are 50 from their midpoint. The tie goes to
    // the lower handle, Drone 1, which may then build.
    if (partner) world.add(vtest::own(20, "Zerg Drone", 1200, 1400));

    vtest::ScenarioSession session(world.text());
    controlDrone(session.unit(1));
    // The number alone is compared, because several rules hold here and which of them comes first
    // is covered by the table above.
    EXPECT_EQ(ordersOf(session.orders(), 1, "build").size(), partner ? 1u : 0u) << "partner " << partner;
  }
}

TEST(DroneRules, RefusedSitesAreTriedRingByRingThenTheNextRule) {
  // The Spawning Pool holds first; all its 16 x 10 sites are refused, then the Hatchery rule builds one.
  vtest::Scenario world = zergScenario(800);
  // Nine Drones in all, as the Pool rule asks for, and 800 minerals, which also satisfy the later
  // Hatchery rule once the Pool's sites run out.
  world.addAll(zergBase()).add(vtest::own(1, "Zerg Drone", 1300, 1400)).addAll(droneCluster(8));
  // The refusal names the building type, so a Hatchery order is still accepted.
  world.refuse(json::array({{{"order", "build"}, {"type", "Zerg Spawning Pool"}}}));

  vtest::ScenarioSession session(world.text());
  controlDrone(session.unit(1));

  const std::vector<json> builds = ordersOf(session.orders(), 1, "build");
  // 16 rings times 10 angles make 160 refusals, and the Hatchery is one more. It has to be fatal,
  // since index 160 is read below.
  ASSERT_EQ(builds.size(), 161u);
  for (std::size_t i = 0; i < 160; ++i) {
    EXPECT_EQ(builds[i].at("type"), "Zerg Spawning Pool");
    // Refused attempts stay in the log, which is what makes the search order visible to the test.
    EXPECT_FALSE(builds[i].at("accepted").get<bool>());
  }
  // Ring 1 starts at angle -90 degrees: (1128, 1100); ring 2 at (1160, 1100).
  EXPECT_EQ(builds[0].at("tile"), json({35, 34}));
  // Ten angles belong to a ring, so index 10 is the first site of the second ring: 1160 / 32 gives
  // column 36. Were the angles the outer loop, this entry would lie on a different ring.
  EXPECT_EQ(builds[10].at("tile"), json({36, 34}));
  // Running out of sites ends one rule and not the whole search: the next rule that holds still
  // gets its turn within the same call.
  EXPECT_EQ(builds[160].at("type"), "Zerg Hatchery");
  EXPECT_TRUE(builds[160].at("accepted").get<bool>());
  // An accepted build ends the Drone's turn. A right-click after it would replace the build order
  // with gathering.
  EXPECT_TRUE(ordersOf(session.orders(), 1, "rightClick").empty());
}

TEST(DroneRules, EveryRefusedCandidateOfEachRingRuleIsOffered) {
  struct Case {
    const char* building;
    int minerals, gas;
    bool lair, colonies;
    // The expected number is rings times the 10 angles: 160 for 16 rings, 80 for 8 and 240 for 24.
    std::size_t orders;
  };
  // Stock and buildings are chosen so that a single rule holds in each row. A second one would add
  // its own refused sites to the count: 800 minerals reach the untimed Hatchery rule, and its 240
  // sites appear once.
  const Case cases[] = {{"Zerg Spawning Pool", 200, 0, false, false, 160},
                        {"Zerg Creep Colony", 50, 0, true, false, 160},
                        {"Zerg Spire", 200, 100, true, true, 80},
                        {"Zerg Hatchery", 800, 0, false, false, 240}};
  for (const Case& c : cases) {
    vtest::Scenario world = zergScenario(c.minerals, c.gas);
    world.addAll(zergBase()).add(vtest::own(1, "Zerg Drone", 1300, 1400)).addAll(droneCluster(8));
    // Without a Pool on the map, the Pool rule would come first in the rows that have 200 minerals
    // or more.
    if (std::string(c.building) != "Zerg Spawning Pool")
      world.add(vtest::own(5, "Zerg Spawning Pool", 400, 1800));
    if (c.lair) world.add(vtest::own(6, "Zerg Lair", 1600, 600));
    if (c.colonies)
      world.add(vtest::own(8, "Zerg Sunken Colony", 1400, 1600))
          .add(vtest::own(9, "Zerg Creep Colony", 1200, 1600));
    // No type is named, so this matches each build order whatever the building. The right-click
    // that follows is not covered and can still be accepted.
    world.refuse(json::array({{{"order", "build"}}}));

    vtest::ScenarioSession session(world.text());
    controlDrone(session.unit(1));

    const std::vector<json> builds = ordersOf(session.orders(), 1, "build");
    EXPECT_EQ(builds.size(), c.orders) << c.building;
    // Checks that the count is not made up of sites from two different rules.
    for (const json& build : builds) EXPECT_EQ(build.at("type"), c.building);
    // With every site refused the idle Drone goes on to gathering.
    EXPECT_EQ(ordersOf(session.orders(), 1, "rightClick").size(), 1u) << c.building;
  }
}

// ---------------------------------------------------------------- Drone gathering

struct GatherCase {
  const char* name;
  const char* state;  // flag of the Drone under test, or "" for idle
  // Other Drones gathering minerals; the Drone under test is not part of this number, even when
  // its own state says the same.
  int mineralDrones = 0;
  int gasDrones = 0;
  // Left out of a row, the Extractor exists but is still under construction.
  bool extractorCompleted = false;
  int extractorX = 0;           // the Extractor's x; 1300 is near, 1999 beyond 640 pixels
  std::optional<int> expected;  // right-click target, or none
};

class DroneGathering : public testing::TestWithParam<GatherCase> {};

TEST_P(DroneGathering, BalancesGasAgainstMinerals) {
  const GatherCase& c = GetParam();
  vtest::Scenario world = zergScenario(0);  // no stock: no construction rule holds
  world.addAll(zergBase());
  // An empty state must give a unit with no flags at all, because an empty string in the list
  // would be passed on as a flag name.
  world.add(vtest::own(1, "Zerg Drone", 1300, 1400,
                       std::string(c.state).empty() ? json::object() : json{{"flags", {c.state}}}));
  // The Extractor is always there; a row changes only whether it is finished and how far off it
  // is. At x = 1300 it is 300 pixels from Drone 1, at x = 1999 about 761.
  world.add(vtest::own(4, "Zerg Extractor", c.extractorX, 1700, {{"completed", c.extractorCompleted}}));
  int id = 100;
  // Both groups stand within 260 pixels of Drone 1, well inside the counting range, so the numbers
  // in the row are the numbers it sees.
  for (int k = 0; k < c.mineralDrones; ++k)
    world.add(vtest::own(id++, "Zerg Drone", 1100 + 4 * k, 1300, {{"flags", {"gatheringMinerals"}}}));
  for (int k = 0; k < c.gasDrones; ++k)
    world.add(vtest::own(id++, "Zerg Drone", 1300 + 4 * k, 1650, {{"flags", {"gatheringGas"}}}));

  vtest::ScenarioSession session(world.text());
  controlDrone(session.unit(1));

  const std::vector<json> orders = session.orders();
  if (!c.expected) {
    // Staying at work means that no order is given, not that the current one is repeated.
    EXPECT_TRUE(orders.empty()) << orders.front().dump();
    return;
  }
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].at("order"), "rightClick");
  EXPECT_EQ(orders[0].at("target"), *c.expected);
}

// The id given to the Extractor in the test body; the two have to be changed together.
constexpr int Extractor = 4;
// The id of the mineral field made by zergBase.
constexpr int Mineral = 3;

// Going to gas takes a finished Extractor in range and six mineral Drones besides the one under
// test: with five, a miner stays and an idle Drone goes to minerals. A miner also stays once four
// Drones are on gas, while three still leave room. A Drone already on gas gets no order, whether
// there are six miners or none. An idle Drone always gets a target, the minerals when gas is ruled
// out.
INSTANTIATE_TEST_SUITE_P(Steps, DroneGathering,
                         testing::Values(GatherCase{.name = "MinerToGas",
                                                    .state = "gatheringMinerals",
                                                    .mineralDrones = 6,
                                                    .gasDrones = 3,
                                                    .extractorCompleted = true,
                                                    .extractorX = 1300,
                                                    .expected = Extractor},
                                         GatherCase{.name = "FiveMinersStay",
                                                    .state = "gatheringMinerals",
                                                    .mineralDrones = 5,
                                                    .extractorCompleted = true,
                                                    .extractorX = 1300,
                                                    .expected = std::nullopt},
                                         GatherCase{.name = "FourOnGasStay",
                                                    .state = "gatheringMinerals",
                                                    .mineralDrones = 6,
                                                    .gasDrones = 4,
                                                    .extractorCompleted = true,
                                                    .extractorX = 1300,
                                                    .expected = std::nullopt},
                                         GatherCase{.name = "UnfinishedExtractor",
                                                    .state = "gatheringMinerals",
                                                    .mineralDrones = 6,
                                                    .extractorX = 1300,
                                                    .expected = std::nullopt},
                                         GatherCase{.name = "GasWorkerNeverLeaves",
                                                    .state = "gatheringGas",
                                                    .extractorCompleted = true,
                                                    .extractorX = 1300,
                                                    .expected = std::nullopt},
                                         GatherCase{.name = "GasWorkerStaysOnGas",
                                                    .state = "gatheringGas",
                                                    .mineralDrones = 6,
                                                    .extractorCompleted = true,
                                                    .extractorX = 1300,
                                                    .expected = std::nullopt},
                                         GatherCase{.name = "IdleToGas",
                                                    .state = "",
                                                    .mineralDrones = 6,
                                                    .extractorCompleted = true,
                                                    .extractorX = 1300,
                                                    .expected = Extractor},
                                         GatherCase{.name = "IdleUnfinishedToMinerals",
                                                    .state = "",
                                                    .mineralDrones = 6,
                                                    .extractorX = 1300,
                                                    .expected = Mineral},
                                         GatherCase{.name = "IdleFarExtractorToMinerals",
                                                    .state = "",
                                                    .mineralDrones = 6,
                                                    .extractorCompleted = true,
                                                    .extractorX = 1999,
                                                    .expected = Mineral},
                                         GatherCase{.name = "IdleFewMinersToMinerals",
                                                    .state = "",
                                                    .mineralDrones = 5,
                                                    .extractorCompleted = true,
                                                    .extractorX = 1300,
                                                    .expected = Mineral}),
                         [](const testing::TestParamInfo<GatherCase>& test) {
                           // The name is copied into the std::string that googletest expects from
                           // a name generator.
                           return std::string(test.param.name);
                         });

TEST(DroneGathering, CountsOnlyDronesWithin640Pixels) {
  vtest::Scenario world = zergScenario(0);
  // Drone 1 is the one asked about and carries no flag. Its neighbours at 639 and 640 pixels pin
  // the limit down to a single pixel, with 640 itself outside.
  world.add(vtest::own(1, "Zerg Drone", 500, 500))
      .add(vtest::own(2, "Zerg Drone", 1139, 500, {{"flags", {"gatheringMinerals"}}}))  // 639 away
      .add(vtest::own(3, "Zerg Drone", 1140, 500, {{"flags", {"gatheringMinerals"}}}))  // 640 away
      .add(vtest::own(4, "Zerg Drone", 500, 600, {{"flags", {"gatheringGas"}}}))
      .add(vtest::own(5, "Zerg Drone", 500, 620, {{"flags", {"gatheringGas"}}}))
      .add(vtest::own(6, "Zerg Drone", 500, 640));  // idle
  vtest::ScenarioSession session(world.text());
  // Of the two miners one is in range. The distance runs between unit positions: measured between
  // their edges, as BWAPI does for two units, the Drone at 640 would come closer and be counted
  // too.
  EXPECT_EQ(countMineralDronesNear(session.unit(1)), 1);
  // Drones 4 and 5 are 100 and 120 pixels away. The idle Drone 6 is in range as well but belongs
  // to neither count.
  EXPECT_EQ(countGasDronesNear(session.unit(1)), 2);
}

}  // namespace
