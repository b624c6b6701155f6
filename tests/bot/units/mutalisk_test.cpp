/*
 * Checks the one order, or none, that a controlMutalisk call gives for attacking, retreating,
 * scouting and gathering at home. Each test fills a FlockWorld with units, home and enemy base
 * spots and explored ground, and runMutalisk then renders it to text, loads it into a session and
 * runs the controller on unit 1. The world must be complete before that call, because the session
 * is built from its text. The attack and scouting tests are parameterised tables, while the
 * retreat and nothing-to-do cases stand alone.
 */
#include "units/mutalisk.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace {

using nlohmann::json;
using vtest::expectOnlyOrder;

// Player 1 (Zerg) against player 2; the Mutalisk under test is unit 1 at (500, 500) and its
// flock mates stand within 40 pixels of it.
struct FlockWorld : vtest::Scenario {
  explicit FlockWorld(const std::string& enemyRace = "Terran") {
    // Start locations are build tiles of 32 pixels: (8, 8) is (256, 256), (8, 56) is (256, 1792)
    // and (56, 56) is (1792, 1792). The scouting expectations below rest on these three points.
    players("Zerg", enemyRace).acceptAll().openMap({{8, 8}, {8, 56}, {56, 56}});
  }

  // The default of 120 is full health; the retreat test passes 20 to get a hurt Mutalisk.
  FlockWorld& mutalisk(int hitPoints = 120) {
    add(vtest::own(1, "Zerg Mutalisk", 500, 500, {{"hp", hitPoints}}));
    return *this;
  }
  // Ids count up from 10, which keeps them clear of the tested unit 1, the enemy 2 and the Command
  // Center 3. The count leaves out the tested Mutalisk, so four mates make a flock of five.
  FlockWorld& flockMates(int count) {
    for (int k = 0; k < count; ++k) add(vtest::own(10 + k, "Zerg Mutalisk", 520 + 5 * k, 520));
    return *this;
  }
};

// Returns the orders of the whole session, not just those of unit 1, so an order given to a flock
// mate would also break the expectation of a single order.
std::vector<json> runMutalisk(const FlockWorld& world) {
  vtest::ScenarioSession session(world.text());
  controlMutalisk(session.unit(1), session.module());
  return session.orders();
}

// The home spot lies far from every enemy, so the defence step never answers.
const json Home = {{100, 1800}};
// Set in the attack and retreat tests and left out of the scouting tests, where unexplored start
// locations are to be visited instead.
const json EnemyBase = {{1800, 1800}};

// ---------------------------------------------------------------- attack

struct AttackCase {
  // Also becomes the test name in GoogleTest, so it must be unique in its table and hold only
  // letters, digits and underscores.
  const char* name;
  int mates = 0;
  const char* enemyRace;
  const char* target;             // enemy 150 pixels away, id 2
  bool ownCommandCenter = false;  // an own Command Center 300 pixels from the target
  bool attacks = false;           // else it gathers at home
};

class MutaliskAttack : public testing::TestWithParam<AttackCase> {};

// The enemy stands 150 pixels to the right of the Mutalisk. Whatever the decision, exactly one
// order must come out: an attack on unit 2, or a right-click on the home spot.
TEST_P(MutaliskAttack, AWeakFlockAvoidsTargetsThatShootBackAtAir) {
  const AttackCase& c = GetParam();
  FlockWorld world(c.enemyRace);
  world.mutalisk().flockMates(c.mates).add(vtest::enemy(2, c.target, 650, 500));
  // The building belongs to player 1 although that player is Zerg; what matters to the case is an
  // own Command Center near the target.
  if (c.ownCommandCenter) world.add(vtest::own(3, "Terran Command Center", 650, 800));
  world.member("ownBaseSpots", Home).member("enemyBaseSpots", EnemyBase);
  if (c.attacks) {
    expectOnlyOrder(runMutalisk(world), "attack", 2);
  } else {
    expectOnlyOrder(runMutalisk(world), "rightClick", json({100, 1800}));
  }
}

// The first two rows bracket the flock size: against a Marine, four mates stay away and five
// attack. Rows without mates keep the default of 0, so a lone Mutalisk takes on a Zealot or a
// Pylon, neither of which can hit air, and a Marine only when it is near the own Command Center.
INSTANTIATE_TEST_SUITE_P(Cases, MutaliskAttack,
                         testing::Values(AttackCase{.name = "FourMatesLeaveAMarine",
                                                    .mates = 4,
                                                    .enemyRace = "Terran",
                                                    .target = "Terran Marine",
                                                    .attacks = false},
                                         AttackCase{.name = "FiveMatesAttackAMarine",
                                                    .mates = 5,
                                                    .enemyRace = "Terran",
                                                    .target = "Terran Marine",
                                                    .attacks = true},
                                         AttackCase{.name = "AloneAttacksAZealot",
                                                    .enemyRace = "Protoss",
                                                    .target = "Protoss Zealot",
                                                    .attacks = true},
                                         AttackCase{.name = "AloneAttacksAPylon",
                                                    .enemyRace = "Protoss",
                                                    .target = "Protoss Pylon",
                                                    .attacks = true},
                                         AttackCase{.name = "AloneAttacksAMarineNearOurCommandCenter",
                                                    .enemyRace = "Terran",
                                                    .target = "Terran Marine",
                                                    .ownCommandCenter = true,
                                                    .attacks = true}),
                         [](const testing::TestParamInfo<AttackCase>& test) {
                           return std::string(test.param.name);
                         });

TEST(MutaliskRetreat, OnlyAThreatWithAGroundWeaponDrivesAHurtMutaliskBack) {
  // A Mutalisk at 20 of 120 among four healthy mates, the threat 150 pixels to its right.
  FlockWorld hydralisk("Zerg");
  // Four mates are too few to attack a Marine in the table above, so the flock counts as weak here
  // too. The Hydralisk can shoot both ground and air, which sets it apart from the turret below.
  hydralisk.mutalisk(20).flockMates(4).add(vtest::enemy(2, "Zerg Hydralisk", 650, 500));
  hydralisk.member("ownBaseSpots", Home).member("enemyBaseSpots", EnemyBase);
  // Needle Spines reach 128: 1.5 x 150 = 225 pixels from the midpoint (575, 500), away from it.
  expectOnlyOrder(runMutalisk(hydralisk), "rightClick", json({350, 500}));

  // The Missile Turret's only weapon is anti-air; it never causes a retreat, and the weak flock
  // does not attack it either: the Mutalisk gathers at home.
  FlockWorld turret;
  // Health, flock and distance are the same as for the Hydralisk, so the different answer comes
  // from the kind of threat.
  turret.mutalisk(20).flockMates(4).add(vtest::enemy(2, "Terran Missile Turret", 650, 500));
  turret.member("ownBaseSpots", Home).member("enemyBaseSpots", EnemyBase);
  expectOnlyOrder(runMutalisk(turret), "rightClick", json({100, 1800}));
}

// ---------------------------------------------------------------- scouting and exploring

struct ScoutCase {
  const char* name;
  // Each rectangle is left, top, right, bottom with both ends included, so {8, 8, 8, 8} is the
  // single tile (8, 8).
  json explored;  // build-tile rectangles
  bool homeKnown = false;
  json expected;  // right-click position, or null for no order
};

class MutaliskScout : public testing::TestWithParam<ScoutCase> {};

// No enemy is placed and no enemy base is known, so the choice is left to start locations, home
// and frontier cells.
TEST_P(MutaliskScout, VisitsUnexploredStartsThenTheFrontier) {
  const ScoutCase& c = GetParam();
  FlockWorld world;
  // From (500, 500) the cells are about 707 and 141 pixels away. The nearer one is listed second,
  // so simply taking the first entry would fail.
  world.mutalisk().map({{"explored", c.explored}}).member("frontierCells", {{1000, 1000}, {600, 600}});
  if (c.homeKnown) world.member("ownBaseSpots", {{300, 300}});
  const std::vector<json> orders = runMutalisk(world);
  if (c.expected.is_null()) {
    EXPECT_TRUE(orders.empty()) << json(orders).dump();
  } else {
    expectOnlyOrder(orders, "rightClick", c.expected);
  }
}

// Covers just the three start tiles, which is enough for none of them to count as unexplored.
const json AllStarts = {{8, 8, 8, 8}, {8, 56, 8, 56}, {56, 56, 56, 56}};

// The first row expects (1792, 1792), about 1827 pixels from the Mutalisk, over (256, 1792) at
// about 1315 and (256, 256) at about 345. In the second only tile (8, 56) is unexplored, giving
// (256, 1792). The last two share the same explored ground and frontier cells: a known home wins
// over the frontier, and without one the nearest cell is taken.
INSTANTIATE_TEST_SUITE_P(Cases, MutaliskScout,
                         testing::Values(ScoutCase{.name = "FarthestStartFirst",
                                                   .explored = json::array(),
                                                   .homeKnown = true,
                                                   .expected = {1792, 1792}},
                                         ScoutCase{.name = "ThenTheOthersInSetOrder",
                                                   .explored = {{8, 8, 8, 8}, {56, 56, 56, 56}},
                                                   .homeKnown = true,
                                                   .expected = {256, 1792}},
                                         ScoutCase{.name = "AllSeenGathersAtHome",
                                                   .explored = AllStarts,
                                                   .homeKnown = true,
                                                   .expected = {300, 300}},
                                         ScoutCase{.name = "AllSeenNoHomeExploresTheNearestFrontierCell",
                                                   .explored = AllStarts,
                                                   .expected = {600, 600}}),
                         [](const testing::TestParamInfo<ScoutCase>& test) {
                           return std::string(test.param.name);
                         });

// Every start is explored and there is no home spot, frontier cell or enemy, so each step comes up
// empty and the Mutalisk must be left without an order.
TEST(MutaliskScout, NothingLeftToDoGivesNoOrder) {
  FlockWorld world;
  world.mutalisk().map({{"explored", AllStarts}});
  EXPECT_TRUE(runMutalisk(world).empty());
}

}  // namespace
