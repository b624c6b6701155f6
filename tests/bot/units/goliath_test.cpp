#include "units/goliath.h"

#include <gtest/gtest.h>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace {

using namespace vtest;

constexpr const char* TankMode = "Terran Siege Tank Tank Mode";
constexpr const char* SiegeMode = "Terran Siege Tank Siege Mode";
const json ToEnemyBase = {{"enemyBaseSpots", {{1800, 300}}}};

std::vector<json> runGoliath(vtest::ScenarioSession& session, int id) {
  controlGoliath(session.unit(id), session.module());
  return briefOrdersOf(session, id);
}

TEST(GoliathEscort, TwoTanksFiveGoliathsSplitThreeAndTwo) {
  // Ranked 1..5 by distance to (1800, 300): g = 5 / 2 = 2, k = n / g = 0, 1, 1, 2, 2. The first
  // walkable escort point lies 64 pixels from the tank, turned -pi/4 from the destination.
  json units = {own(10, TankMode, 1000, 300), own(11, TankMode, 600, 300)};
  for (int id = 1; id <= 5; ++id) units.push_back(own(id, "Terran Goliath", 1500 - 100 * id, 700));
  vtest::ScenarioSession session(versus("Terran", "Zerg", units).module(ToEnemyBase).text());
  const json nearTank10 = rightClickAt(1045, 254);
  const json nearTank11 = rightClickAt(645, 254);
  const json expected[] = {nearTank10, nearTank10, nearTank10, nearTank11, nearTank11};
  for (int id = 1; id <= 5; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(runGoliath(session, id), std::vector<json>{expected[id - 1]});
  }
}

TEST(GoliathEscort, ReturnsOnlyWhenStrictlyFartherThan64FromItsTank) {
  for (const auto& [distance, expected] :
       {std::pair{64, std::vector<json>{}}, std::pair{65, std::vector<json>{rightClickAt(1045, 254)}}}) {
    SCOPED_TRACE(distance);
    const json units = {own(10, TankMode, 1000, 300), own(1, "Terran Goliath", 1000, 300 + distance)};
    vtest::ScenarioSession session(versus("Terran", "Zerg", units).module(ToEnemyBase).text());
    EXPECT_EQ(runGoliath(session, 1), expected);
  }
}

TEST(GoliathEscort, FollowsTheTankItselfWhenNoEscortPointIsWalkable) {
  // Walk tiles 126..133 x 30..43 (pixels 1008..1071 x 240..351) cover every escort candidate in
  // front of the tank at (1000, 300); the tank's own tile stays walkable.
  const json units = {own(10, TankMode, 1000, 300), own(1, "Terran Goliath", 1000, 600)};
  vtest::ScenarioSession session(versus("Terran", "Zerg", units)
                                     .module(ToEnemyBase)
                                     .with({{"map", {{"unwalkable", {{126, 30, 133, 43}}}}}})
                                     .text());
  EXPECT_EQ(runGoliath(session, 1), std::vector<json>{rightClickUnit(10)});
}

TEST(GoliathEscort, EscortPointTriesTheOuterRingFirst) {
  // In the box of walk tiles 126..133 x 30..43 in front of the tank at (1000, 300), only two
  // candidates stay walkable: (1011, 288) on the 16-pixel ring, turned -pi/4 (the first offset),
  // and (1064, 300) on the 64-pixel ring, straight ahead.
  const json map = {
      {"unwalkable",
       {{126, 30, 126, 35}, {126, 37, 126, 43}, {127, 30, 132, 43}, {133, 30, 133, 36}, {133, 38, 133, 43}}}};
  vtest::ScenarioSession session(
      versus("Terran", "Zerg", {own(10, TankMode, 1000, 300)}).with({{"map", map}}).text());
  EXPECT_EQ(escortPoint(session.unit(10), {1800, 300}),
            std::optional<BWAPI::Position>(BWAPI::Position{1064, 300}));
}

struct NoDestinationCase {
  const char* name;
  int siegeDistance;
  int tankDistance;
  int expectedTarget;
};

TEST(GoliathWithoutDestination, FollowsTheNearerTankAndNeverFights) {
  // No enemy base known and every start location explored; a Zergling right next to the Goliath.
  const NoDestinationCase cases[] = {
      {"siege mode nearer", 200, 300, 10},
      {"equal: tank mode", 200, 200, 11},
      {"tank mode nearer", 300, 200, 11},
  };
  for (const NoDestinationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const json units = {
        own(1, "Terran Goliath", 1000, 1000), own(10, SiegeMode, 1000 + c.siegeDistance, 1000),
        own(11, TankMode, 1000, 1000 - c.tankDistance), enemy(30, "Zerg Zergling", 1050, 1000)};
    vtest::ScenarioSession session(versus("Terran", "Zerg", units).text());
    EXPECT_EQ(runGoliath(session, 1), std::vector<json>{rightClickUnit(c.expectedTarget)});
  }
}

TEST(GoliathFighting, AttacksBesideItsTankOfEitherMode) {
  for (const char* mode : {SiegeMode, TankMode}) {
    SCOPED_TRACE(mode);
    const json units = {own(10, mode, 1000, 300), own(1, "Terran Goliath", 1040, 300),
                        enemy(30, "Zerg Zergling", 1150, 300)};
    vtest::ScenarioSession session(versus("Terran", "Zerg", units).module(ToEnemyBase).text());
    EXPECT_EQ(runGoliath(session, 1), std::vector<json>{rightClickUnit(30)});
  }
}

TEST(GoliathFighting, WithoutAnyTankMarksUndetectedTargetButGivesNoOrder) {
  const json units = {own(1, "Terran Goliath", 1000, 300),
                      enemy(30, "Zerg Zergling", 1100, 300, {{"flags", {"undetected"}}})};
  vtest::ScenarioSession session(versus("Terran", "Zerg", units).module(ToEnemyBase).text());
  EXPECT_TRUE(runGoliath(session, 1).empty());
  EXPECT_EQ(session.module().cloakSightings.count(BWAPI::Position{1100, 300}), 1u);
}

}  // namespace
