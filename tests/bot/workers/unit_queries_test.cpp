// Unit queries over the bot's own units and the neutral resources.

#include "workers/unit_queries.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace {

using nlohmann::json;
using vtest::idOf;
using vtest::idsOf;
using vtest::Scenario;
using vtest::unit;
namespace UT = BWAPI::UnitTypes;

// An SCV at (1000, 1000) beside a Bunker holding a Marine, resources at and around the 640 limit,
// and enemies that the near queries must never see.
class NearQueries : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test starts from these same ten units.
  // The third argument of unit() is the player: 1 for the bot, 2 for the enemy and 0 for neutral
  // resources. Unit 5 is 639 pixels from the SCV, one inside the limit.
  vtest::ScenarioSession session{
      Scenario(json::array({
                   unit(1, "Terran SCV", 1, 1000, 1000), unit(2, "Terran Bunker", 1, 1060, 1000),
                   unit(3, "Terran Marine", 1, 1060, 1000, {{"loadedIn", 2}}),
                   unit(4, "Terran Marine", 1, 1000, 1100,
                        {{"completed", false}, {"flags", json::array({"beingConstructed"})}}),
                   unit(5, "Resource Mineral Field", 0, 1000, 1639),
                   unit(6, "Resource Mineral Field", 0, 1000, 360),  // exactly 640 away
                   unit(7, "Resource Vespene Geyser", 0, 1500, 1000), unit(8, "Terran Marine", 2, 1000, 900),
                   unit(9, "Terran SCV", 2, 1000, 950), unit(10, "Terran Marine", 1, 1700, 1000),  // 700 away
               }))
          .text()};
  BWAPI::Unit* scv() { return session.unit(1); }
};

// The four hits lie 60, 100, 639 and 500 pixels away. Missing are the SCV itself, Marine 3 because
// it is loaded, mineral field 6 because 640 is already too far, enemies 8 and 9, and Marine 10 at
// 700.
TEST_F(NearQueries, CollectsOwnUnitsAndResourcesStrictlyWithin640) {
  EXPECT_EQ(idsOf(collectUnitsNear(scv())), (std::vector<int>{2, 4, 5, 7}));
  EXPECT_EQ(idsOf(collectUnitsOfTypeNear(scv(), UT::Terran_Marine)), (std::vector<int>{4}));
  EXPECT_EQ(countUnitsOfTypeNear(scv(), UT::Resource_Mineral_Field), 1);
  EXPECT_EQ(countUnitsOfTypeNear(scv(), UT::Terran_SCV), 0);  // itself and the enemy SCV excluded
}

// These queries take no centre unit and have no distance limit, so Marine 10 is found as well.
// Collecting and counting also differ for minerals: both neutral fields are collected, but neither
// counts as owned. Geyser 7 exists, yet the collecting query returns nothing for that type.
TEST_F(NearQueries, OwnUnitsOfTypeSkipLoadedButCountsIncludeThem) {
  EXPECT_EQ(idsOf(collectOwnUnitsOfType(UT::Terran_Marine)), (std::vector<int>{4, 10}));
  EXPECT_EQ(idsOf(collectOwnUnitsOfType(UT::Resource_Mineral_Field)), (std::vector<int>{5, 6}));
  EXPECT_TRUE(collectOwnUnitsOfType(UT::Resource_Vespene_Geyser).empty());
  EXPECT_EQ(countOwnUnits(UT::Terran_Marine), 3);  // loaded and unfinished ones too
  EXPECT_EQ(countOwnUnits(UT::Resource_Mineral_Field), 0);
}

// Marine 3 wins at 60 pixels against Marine 4 at 100. Enemy SCV 9 is only 50 away, but the SCV
// finds itself at distance 0, so callers that want another unit must exclude it themselves. A type
// with no units on the map gives null, which callers have to handle.
TEST_F(NearQueries, NearestOfType) {
  EXPECT_EQ(idOf(findNearestOfType(scv(), UT::Terran_Marine)), 3);  // loaded units count here
  EXPECT_EQ(idOf(findNearestOfType(scv(), UT::Terran_SCV)), 1);     // and so does the unit itself
  EXPECT_EQ(idOf(findNearestOfType(scv(), UT::Resource_Vespene_Geyser)), 7);
  EXPECT_EQ(findNearestOfType(scv(), UT::Terran_Goliath), nullptr);
  EXPECT_EQ(idOf(findNearestOfTypeTo(UT::Terran_Marine, {1800, 1000})), 10);
  EXPECT_EQ(idOf(findNearestOfTypeTo(UT::Resource_Mineral_Field, {1000, 0})), 6);
}

// Both fields are exactly 1600 pixels from the Command Center, far beyond 640, and both are offset
// by 800 on each axis from (1000, 1000). Handle 3 is listed first, so a result of 2 shows that the
// handle breaks the tie and not the order in the scenario.
TEST(FindNearestOfType, ResourceAnywhereOnTheMapAndTiesToLowerHandle) {
  vtest::ScenarioSession session(Scenario(json::array({
                                              unit(1, "Terran Command Center", 1, 200, 200),
                                              unit(3, "Resource Mineral Field", 0, 1800, 200),
                                              unit(2, "Resource Mineral Field", 0, 200, 1800),
                                          }))
                                     .text());
  EXPECT_EQ(idOf(findNearestOfType(session.unit(1), UT::Resource_Mineral_Field)), 2);
  EXPECT_EQ(idOf(findNearestOfTypeTo(UT::Resource_Mineral_Field, {1000, 1000})), 2);
}

// The SCV has 30 of 60 hit points. The Marine is given no hit points here and is expected at full
// health, while both kinds of resource yield 0.0.
TEST(HealthFraction, HitPointsAndShieldsOverTheirMaxima) {
  vtest::ScenarioSession session(
      Scenario(json::array({
                   unit(1, "Terran SCV", 1, 100, 100, {{"hp", 30}}),
                   unit(2, "Protoss Zealot", 1, 200, 100, {{"hp", 50}, {"shields", 30}}),
                   unit(3, "Resource Mineral Field", 0, 300, 100),
                   unit(4, "Resource Vespene Geyser", 0, 400, 300),
                   unit(5, "Terran Marine", 1, 100, 200),
               }))
          .text());
  EXPECT_DOUBLE_EQ(healthFraction(session.unit(1)), 0.5);
  EXPECT_DOUBLE_EQ(healthFraction(session.unit(2)), 0.5);  // (50 + 30) / (100 + 60)
  EXPECT_DOUBLE_EQ(healthFraction(session.unit(3)), 0.0);
  EXPECT_DOUBLE_EQ(healthFraction(session.unit(4)), 0.0);
  EXPECT_DOUBLE_EQ(healthFraction(session.unit(5)), 1.0);
}

// Resources add nothing to the sum but count in the divisor.
TEST(AverageHealthNear, Cases) {
  // The average is the sum of the neighbours' health fractions over the number of neighbours: (0.5
  // + 0) / 2 = 0.25 with a mineral field, (0.5 + 1) / 2 = 0.75 with a full Marine. With no
  // neighbours the result is 0.0.
  struct Case {
    const char* name;
    json neighbours;
    double expected;
  } cases[] = {
      {"no neighbours", json::array(), 0.0},
      {"only two mineral fields",
       json::array(
           {unit(2, "Resource Mineral Field", 0, 500, 400), unit(3, "Resource Mineral Field", 0, 600, 500)}),
       0.0},
      {"a half-health SCV and a mineral field",
       json::array({unit(2, "Terran SCV", 1, 500, 400, {{"hp", 30}}),
                    unit(3, "Resource Mineral Field", 0, 600, 500)}),
       0.25},
      {"a full marine and a half SCV",
       json::array({unit(2, "Terran SCV", 1, 500, 400, {{"hp", 30}}), unit(3, "Terran Marine", 1, 600, 500)}),
       0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json units = c.neighbours;
    // The unit asked about has 4 of 40 hit points, so including it by mistake would show: the case
    // without neighbours would give 0.1 instead of 0.0.
    units.push_back(unit(1, "Terran Marine", 1, 500, 500, {{"hp", 4}}));
    // Each case gets its own session, which ends with the iteration, so no units carry over into
    // the next case.
    vtest::ScenarioSession session(Scenario(units).text());
    EXPECT_DOUBLE_EQ(averageHealthNear(session.unit(1)), c.expected);
  }
}

// Around the Command Center, SCVs 2 and 3 gather minerals and SCV 4 gathers gas, each 100 pixels
// away. Asked from SCV 2, only SCV 3 remains, at about 141 pixels; SCV 5 is still out of range at
// about 707.
TEST(Gatherers, CountsNearOwnScvsByWhatTheyGather) {
  vtest::ScenarioSession session(
      Scenario(
          json::array({
              unit(1, "Terran Command Center", 1, 1000, 1000),
              unit(2, "Terran SCV", 1, 1100, 1000, {{"flags", json::array({"gatheringMinerals"})}}),
              unit(3, "Terran SCV", 1, 1000, 1100, {{"flags", json::array({"gatheringMinerals"})}}),
              unit(4, "Terran SCV", 1, 900, 1000, {{"flags", json::array({"gatheringGas"})}}),
              unit(5, "Terran SCV", 1, 1000, 1700,
                   {{"flags", json::array({"gatheringMinerals"})}}),  // 700 away
              unit(6, "Terran SCV", 2, 1000, 900, {{"flags", json::array({"gatheringMinerals"})}}),  // enemy
              unit(7, "Terran SCV", 1, 1050, 1050),                                                  // idle
          }))
          .text());
  EXPECT_EQ(countMineralGatherersNear(session.unit(1)), 2);
  EXPECT_EQ(countGasGatherersNear(session.unit(1)), 1);
  EXPECT_EQ(countMineralGatherersNear(session.unit(2)), 1);  // never itself
}

TEST(CountEscorts, CountsEntriesOfValueOne) {
  vtest::ScenarioSession session(
      Scenario(json::array({unit(1, "Terran SCV", 1, 100, 100), unit(2, "Terran SCV", 1, 200, 100),
                            unit(3, "Terran SCV", 1, 300, 100), unit(4, "Terran SCV", 1, 400, 100)}))
          .with({{"module", {{"scvStates", {{"1", 1}, {"2", 0}, {"3", 1}, {"4", 2}}}}}})
          .text());
  // The keys of scvStates are unit handles. Units 1 and 3 hold the value 1; the values 0 and 2 do
  // not count.
  EXPECT_EQ(countEscorts(session.module().scvStates), 2);
  EXPECT_EQ(countEscorts({}), 0);
  // Inside an event the count is kept: a promotion adds to it, promoting an escort again does not.
  const EventQueries queries(session.game());
  // This must be a reference, so that the promotions change the module's own map and not a copy.
  ScvDuties& duties = session.module().scvStates;
  // Counting before the promotions means the later result must reflect changes made after a count
  // was already taken.
  EXPECT_EQ(countEscorts(duties), 2);
  // Unit 2 goes from 0 to 1 and raises the count from 2 to 3. Unit 1 already holds 1, so promoting
  // it leaves the count at 3.
  promoteToEscort(duties, session.unit(2));
  promoteToEscort(duties, session.unit(1));
  EXPECT_EQ(countEscorts(duties), 3);
  // The count alone would not prove that the map entry changed too.
  EXPECT_EQ(duties.at(session.unit(2)), ScvDuty::Escort);
}

TEST(CountNearerUnits, OnlyStrictlyNearer) {
  vtest::ScenarioSession session(
      Scenario(json::array({
                   unit(1, "Terran Goliath", 1, 1000, 1000),
                   unit(2, "Terran Goliath", 1, 1000, 1100),  // nearer to P
                   unit(3, "Terran Goliath", 1, 1200, 1000),  // same distance as 1
                   unit(4, "Terran Goliath", 1, 500, 1000),   // farther
                   unit(5, "Terran Marine", 1, 1100, 1150),   // nearer but another type
               }))
          .text());
  // Distances to P are about 224 for units 1 and 3, 141 for unit 2, 632 for unit 4 and 50 for the
  // Marine. Unit 1 therefore has only unit 2 ahead of it, since the equally distant unit 3 does
  // not count, and unit 4 has three.
  const BWAPI::Position p{1100, 1200};
  EXPECT_EQ(countNearerUnits(session.unit(1), UT::Terran_Goliath, p), 1);
  EXPECT_EQ(countNearerUnits(session.unit(2), UT::Terran_Goliath, p), 0);
  EXPECT_EQ(countNearerUnits(session.unit(4), UT::Terran_Goliath, p), 3);
}

// Tanks of both modes at 100, 100 (higher handle), 200 and 300 pixels from P = (1000, 1000).
TEST(NthNearestTank, RankByDistanceThenHandle) {
  // The resulting order is 2, 4, 5, 3. The Goliath is nearest at 10 pixels but must not take a
  // rank.
  vtest::ScenarioSession session(Scenario(json::array({
                                              unit(4, "Terran Siege Tank Siege Mode", 1, 1100, 1000),
                                              unit(2, "Terran Siege Tank Tank Mode", 1, 1000, 1100),
                                              unit(3, "Terran Siege Tank Siege Mode", 1, 1300, 1000),
                                              unit(5, "Terran Siege Tank Tank Mode", 1, 800, 1000),
                                              unit(6, "Terran Goliath", 1, 1000, 1010),
                                          }))
                                     .text());
  const BWAPI::Position p{1000, 1000};
  // Ranks start at 1. Rank 0 gives the nearest tank, and ranks beyond the four tanks give the
  // farthest, so an out-of-range k still yields a tank.
  const struct {
    int k;
    int expected;
  } cases[] = {{0, 2}, {1, 2}, {2, 4}, {3, 5}, {4, 3}, {5, 3}, {100, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(idOf(nthNearestTank(c.k, p)), c.expected);
  }
}

TEST(NthNearestTank, NoneWithoutTanks) {
  // The query receives only a rank and a point, so it reads the units from the game state that the
  // session sets up, and the session must stay in scope during the call. With no tank to fall back
  // on, the result is null even for rank 1.
  vtest::ScenarioSession session(Scenario(json::array({unit(1, "Terran Goliath", 1, 100, 100)})).text());
  EXPECT_EQ(nthNearestTank(1, {0, 0}), nullptr);
}

}  // namespace
