#include "units/zergling.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace {

using nlohmann::json;
using vtest::expectOnlyOrder;
using vtest::idOf;
using vtest::idsOf;

// Player 1 (Zerg) against player 2; the Zergling under test is unit 1 at (500, 500).
struct ZerglingWorld : vtest::Scenario {
  explicit ZerglingWorld(const std::string& enemyRace = "Terran") {
    players("Zerg", enemyRace).acceptAll().openMap();
  }
};

// ---------------------------------------------------------------- reach

struct ReachCase {
  const char* name;
  const char* attacker;
  const char* other;
  int owner;     // of the other unit: 2 enemy, 1 own, 0 neutral
  int distance;  // pixels, straight to the right
  bool inReach;
};

class ZerglingReach : public testing::TestWithParam<ReachCase> {};

TEST_P(ZerglingReach, UsesTheUnitsOwnWeaponsWithAnInclusiveRange) {
  const ReachCase& c = GetParam();
  ZerglingWorld world;
  world.add(vtest::own(1, c.attacker, 500, 500)).add(vtest::unit(2, c.other, c.owner, 500 + c.distance, 500));
  vtest::ScenarioSession session(world.text());
  const std::vector<int> expected = c.inReach ? std::vector<int>{2} : std::vector<int>{};
  EXPECT_EQ(idsOf(collectEnemiesInReach(session.unit(1))), expected);
}

// Claws reach 15 pixels, ground only; the Glave Wurm 96, air and ground.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZerglingReach,
    testing::Values(ReachCase{"ClawsAtRange", "Zerg Zergling", "Terran Marine", 2, 15, true},
                    ReachCase{"ClawsBeyondRange", "Zerg Zergling", "Terran Marine", 2, 16, false},
                    ReachCase{"ClawsCannotHitAir", "Zerg Zergling", "Terran Wraith", 2, 5, false},
                    ReachCase{"OwnUnitsAreNotEnemies", "Zerg Zergling", "Zerg Drone", 1, 5, false},
                    ReachCase{"NeutralsAreNotEnemies", "Zerg Zergling", "Resource Mineral Field", 0, 10,
                              false},
                    ReachCase{"GlaveWurmAirAtRange", "Zerg Mutalisk", "Terran Wraith", 2, 96, true},
                    ReachCase{"GlaveWurmAirBeyondRange", "Zerg Mutalisk", "Terran Wraith", 2, 97, false},
                    ReachCase{"GlaveWurmGround", "Zerg Mutalisk", "Terran Marine", 2, 96, true}),
    [](const testing::TestParamInfo<ReachCase>& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------- target choice

struct TargetCase {
  const char* name;
  std::vector<int> eggHitPoints;  // enemy Eggs (200 maximum) in reach, ids 10, 11, ...
  bool threat;                    // an undamaged enemy Zergling 100 pixels away, id 20
  int expected;                   // id, 0 for none
};

class ZerglingTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(ZerglingTarget, BitesTheWeakestDamagedEnemyInReachElseTheNearestThreat) {
  const TargetCase& c = GetParam();
  ZerglingWorld world("Zerg");
  world.add(vtest::own(1, "Zerg Zergling", 500, 500));
  // About 10 pixels away, well inside the Claws' 15.
  for (std::size_t k = 0; k < c.eggHitPoints.size(); ++k) {
    world.add(vtest::enemy(10 + static_cast<int>(k), "Zerg Egg", 510, 500 + 2 * static_cast<int>(k),
                           {{"hp", c.eggHitPoints[k]}}));
  }
  if (c.threat) world.add(vtest::enemy(20, "Zerg Zergling", 600, 500));
  vtest::ScenarioSession session(world.text());
  EXPECT_EQ(idOf(selectZerglingTarget(session.unit(1))), c.expected);
}

// Health fractions: 100 = 0.5, 179 = 0.895, 180 = 0.9, 190 = 0.95, 194 = 0.97.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZerglingTarget,
    testing::Values(TargetCase{"WeakestDamaged", {190, 100}, true, 11},
                    TargetCase{"NoneDamagedNearestThreat", {190, 194}, true, 20},
                    TargetCase{"ExactlyNinetyPercentIsNotDamaged", {180}, true, 20},
                    TargetCase{"JustBelowNinetyPercent", {179}, true, 10},
                    TargetCase{"EqualFractionsLowerHandle", {100, 100}, true, 10},
                    // Without a threat the second pass of nearestThreat answers the nearest Egg.
                    TargetCase{"UndamagedEggOnly", {190}, false, 10}, TargetCase{"NoEnemies", {}, false, 0}),
    [](const testing::TestParamInfo<TargetCase>& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------- ladder

std::vector<json> runLadder(const ZerglingWorld& world) {
  vtest::ScenarioSession session(world.text());
  controlZergling(session.unit(1), session.module());
  return session.orders();
}

TEST(ZerglingLadder, BitesOnlyStrictlyWithinTheLeash) {
  // The Marine is not in reach, so it is the nearest threat; at 640 pixels the Zergling lets it go.
  ZerglingWorld near;
  near.add(vtest::own(1, "Zerg Zergling", 500, 500))
      .add(vtest::enemy(2, "Terran Marine", 1139, 500))
      .member("enemyBaseSpots", {{1800, 1800}});
  expectOnlyOrder(runLadder(near), "attack", 2);

  ZerglingWorld far;
  far.add(vtest::own(1, "Zerg Zergling", 500, 500))
      .add(vtest::enemy(2, "Terran Marine", 1140, 500))
      .member("enemyBaseSpots", {{1800, 1800}});
  expectOnlyOrder(runLadder(far), "rightClick", json({1800, 1800}));

  // Beyond the leash but within 640 pixels of an own base spot: the defence step takes it on.
  far.member("ownBaseSpots", {{1140, 700}});
  expectOnlyOrder(runLadder(far), "attack", 2);
}

TEST(ZerglingLadder, AMovingZerglingWithNothingToDoKeepsItsOrder) {
  ZerglingWorld world;
  world.add(vtest::own(1, "Zerg Zergling", 500, 500, {{"flags", {"moving"}}}))
      .member("ownBaseSpots", {{300, 300}})
      .member("enemyBaseSpots", {{1800, 1800}});
  EXPECT_TRUE(runLadder(world).empty());
}

struct PackCase {
  const char* name;
  int others = 0;             // other Zerglings within 640 pixels
  bool homeKnown = false;     // ownBaseSpots holds (300, 300)
  bool farStartSeen = false;  // start tile (56, 56) explored
  json destination;
};

class ZerglingPack : public testing::TestWithParam<PackCase> {};

TEST_P(ZerglingPack, GathersAtHomeUntilTenOthersStandTogether) {
  const PackCase& c = GetParam();
  ZerglingWorld world;
  world.add(vtest::own(1, "Zerg Zergling", 500, 500));
  for (int k = 0; k < c.others; ++k) world.add(vtest::own(10 + k, "Zerg Zergling", 520 + 10 * k, 520));
  world.add(vtest::own(30, "Zerg Zergling", 1200, 500));  // 700 away: not part of the pack
  world.member("enemyBaseSpots", {{1800, 1700}});
  if (c.homeKnown) world.member("ownBaseSpots", {{300, 300}, {900, 300}});
  // Tiles (0, 0) to (40, 40) are explored; (56, 56) only when asked.
  world.map({{"explored", c.farStartSeen ? json{{0, 0, 40, 40}, {56, 56, 56, 56}} : json{{0, 0, 40, 40}}}});
  expectOnlyOrder(runLadder(world), "rightClick", c.destination);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZerglingPack,
    testing::Values(
        PackCase{.name = "NineOthersGather", .others = 9, .homeKnown = true, .destination = {300, 300}},
        PackCase{.name = "TenOthersScoutTheFarStart",
                 .others = 10,
                 .homeKnown = true,
                 .destination = {1792, 1792}},
        PackCase{.name = "TenOthersAdvanceWhenItIsSeen",
                 .others = 10,
                 .homeKnown = true,
                 .farStartSeen = true,
                 .destination = {1800, 1700}},
        PackCase{.name = "NoHomeEvenOneSetsOut", .destination = {1792, 1792}}),
    [](const testing::TestParamInfo<PackCase>& test) { return std::string(test.param.name); });

}  // namespace
