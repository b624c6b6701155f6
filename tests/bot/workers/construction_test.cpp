/*
 * Checks how an SCV comes to place a building: which one of a group is elected, whether a building
 * of the type is already being started nearby, whether a construction rule holds, and which build
 * order follows. Each test describes a small world, turns it into text, opens a session on it and
 * calls the functions with that session's units. One table of rule cases feeds three tests: the
 * first checks the thresholds, the other two reuse just the cases that hold, to check the shared
 * conditions and the orders given.
 */
#include "workers/construction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "tests/support/scenario_builder.h"
#include "workers/unit_queries.h"

namespace {

using namespace vtest;

// Ids of the SCVs among `ids` that isElectedBuilder answers true for.
std::set<int> electedAmong(vtest::ScenarioSession& session, const std::vector<int>& ids) {
  // A set can hold nobody, one winner or several, so a case fails on a surplus winner as well as
  // on a missing one.
  std::set<int> elected;
  for (int id : ids) {
    if (isElectedBuilder(session.unit(id), session.module().scvStates)) elected.insert(id);
  }
  return elected;
}

// Each SCV of a case is asked in turn and the full set of winners is compared. An empty set means
// that nobody may build.
TEST(ElectionTest, PicksTheCandidateFarthestFromTheCentroid) {
  struct Case {
    const char* name;
    vtest::UnitList units;
    // Duties by unit id, written as numbers; 1 makes the SCV an escort.
    json scvStates;
    std::set<int> elected;
  };
  const json spreadOut = {own(1, "Terran SCV", 100, 100), own(2, "Terran SCV", 140, 100),
                          own(3, "Terran SCV", 400, 100)};
  // Works on a copy, so spreadOut stays at three SCVs. The extra keys hold what rules SCV 4 out;
  // the escort needs none, as its duty comes from scvStates.
  auto withFourth = [&](const json& extra) {
    json units = spreadOut;
    units.push_back(own(4, "Terran SCV", 600, 100, extra));
    return units;
  };
  // The first two cases elect nobody. SCVs 700 pixels apart do not form a group: if they did, both
  // would be 350 from the centroid and the tie would go to SCV 1. On one shared spot the centroid
  // is that spot, so neither SCV lies away from it.
  const std::vector<Case> cases{
      {"lone SCV", {own(1, "Terran SCV", 600, 600), own(2, "Terran SCV", 1300, 600)}, {}, {}},
      {"two SCVs on one spot", {own(1, "Terran SCV", 600, 600), own(2, "Terran SCV", 600, 600)}, {}, {}},
      // Centroid (213, 100): SCV 3 is 187 away, SCV 1 only 113.
      {"rim SCV", spreadOut, {}, {3}},
      // With SCV 4 in the centroid (310, 100) SCV 1 would win; left out, SCV 3 still does.
      {"gas carrier left out", withFourth({{"flags", {"carryingGas"}}}), {}, {3}},
      {"builder left out", withFourth({{"flags", {"constructing"}}}), {}, {3}},
      {"escort left out", withFourth({}), {{"4", 1}}, {3}},
      // Two candidates 50 pixels either side of the centroid: the first in handle order wins.
      {"tie", {own(1, "Terran SCV", 500, 600), own(2, "Terran SCV", 600, 600)}, {}, {1}},
      // Centroid x = 50 + 50.5 truncates to 100, so SCV 2 is the farther one (1 pixel against 0);
      // an exact or rounded centroid would leave a tie or elect SCV 1.
      {"centroid truncates", {own(1, "Terran SCV", 100, 100), own(2, "Terran SCV", 101, 100)}, {}, {2}},
      // Three SCVs share one spot, which counts once: centroid (250, 100), everyone 150 away, the
      // first in handle order wins. Weighing the spot three times would elect SCV 4 instead.
      {"shared spot counts once",
       {own(1, "Terran SCV", 100, 100), own(2, "Terran SCV", 100, 100), own(3, "Terran SCV", 100, 100),
        own(4, "Terran SCV", 400, 100)},
       {},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario = terranWithoutStock(c.units);
    // A case written with {} holds a null value, for which empty() is true, so its scenario gets
    // no scvStates entry.
    if (!c.scvStates.empty()) scenario.module({{"scvStates", c.scvStates}});
    vtest::ScenarioSession session(scenario.text());
    std::vector<int> ids;
    // The ids come from the case's own units, so no SCV placed there is left unasked.
    for (const json& unit : c.units.entries) ids.push_back(unit["id"]);
    EXPECT_EQ(electedAmong(session, ids), c.elected);
  }
}

// The election also writes to the duty table: asking about one SCV fills in the missing members of
// its group, while an entry already there keeps its duty.
TEST(ElectionTest, EntersMissingGroupMembersAsWorkers) {
  vtest::ScenarioSession session(
      terranWithoutStock(
          {own(1, "Terran SCV", 100, 100), own(2, "Terran SCV", 140, 100), own(3, "Terran SCV", 400, 100)})
          .module({{"scvStates", {{"3", 1}}}})
          .text());
  ScvDuties& states = session.module().scvStates;
  // Both entries are taken out first, so that what is found afterwards was written by the call
  // below.
  states.erase(session.unit(1));
  states.erase(session.unit(2));
  // The answer is not needed, only the entries the call leaves behind. SCV 2 is not asked about
  // itself, yet must get its entry too.
  isElectedBuilder(session.unit(1), states);
  EXPECT_EQ(states.at(session.unit(1)), ScvDuty::Worker);
  EXPECT_EQ(states.at(session.unit(2)), ScvDuty::Worker);
  EXPECT_EQ(states.at(session.unit(3)), ScvDuty::Escort);  // an escort stays one
}

// The type that is blocked comes from the unit itself for a building under construction, and from
// buildType for a Drone, an Egg or a morphing Hatchery.
TEST(UnderwayTest, BuildingsBeingStartedNearbyBlockTheirType) {
  using namespace BWAPI::UnitTypes;
  struct Case {
    const char* name;
    json other;  // unit 2; unit 1 is the asking SCV at (600, 600)
    BWAPI::UnitType type;
    bool underway;
  };
  // The near units stand 200 pixels away. At x = 1240 the distance is exactly 640, which is
  // already too far. In the last case the owner decides: an own SCV on its way to a site would
  // block the Bunker, as the next test shows, but the enemy's does not.
  const std::vector<Case> cases{
      {"depot under construction",
       own(2, "Terran Supply Depot", 800, 600, {{"completed", false}, {"flags", {"beingConstructed"}}}),
       Terran_Supply_Depot, true},
      {"depot under construction, other type",
       own(2, "Terran Supply Depot", 800, 600, {{"completed", false}, {"flags", {"beingConstructed"}}}),
       Terran_Barracks, false},
      {"finished depot", own(2, "Terran Supply Depot", 800, 600), Terran_Supply_Depot, false},
      {"depot under construction at 640",
       own(2, "Terran Supply Depot", 1240, 600, {{"completed", false}, {"flags", {"beingConstructed"}}}),
       Terran_Supply_Depot, false},
      {"drone starting a pool",
       own(2, "Zerg Drone", 800, 600, {{"flags", {"constructing"}}, {"buildType", "Zerg Spawning Pool"}}),
       Zerg_Spawning_Pool, true},
      {"drone starting a pool, other type",
       own(2, "Zerg Drone", 800, 600, {{"flags", {"constructing"}}, {"buildType", "Zerg Spawning Pool"}}),
       Zerg_Extractor, false},
      {"egg", own(2, "Zerg Egg", 800, 600, {{"buildType", "Zerg Drone"}}), Zerg_Drone, true},
      {"hatchery morphing",
       own(2, "Zerg Hatchery", 800, 600, {{"flags", {"morphing"}}, {"buildType", "Zerg Lair"}}), Zerg_Lair,
       true},
      {"enemy SCV walking to a site",
       own(2, "Terran SCV", 800, 600, {{"owner", 2}, {"flags", {"constructing"}}}), Terran_Bunker, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Unit 1 has no flags, so an answer of true can only come from unit 2.
    vtest::ScenarioSession session(terranWithoutStock({own(1, "Terran SCV", 600, 600), c.other}).text());
    EXPECT_EQ(isBuildingUnderway(session.unit(1), c.type), c.underway);
  }
}

// SCV 2 carries the constructing flag but no buildUnit, so there is no type to compare and it
// counts against all of them.
TEST(UnderwayTest, AnSCVWalkingToASiteBlocksEveryRuleNearIt) {
  // 639 and 640 lie on either side of the limit, which is strict.
  for (int distance : {300, 639, 640}) {
    SCOPED_TRACE(distance);
    vtest::ScenarioSession session(
        terranWithoutStock({own(1, "Terran SCV", 600, 600),
                            own(2, "Terran SCV", 600 + distance, 600, {{"flags", {"constructing"}}})})
            .text());
    // Going through the whole rule table means that a rule added there is covered without a change
    // here.
    for (const ConstructionRule& rule : ConstructionRules) {
      EXPECT_EQ(isBuildingUnderway(session.unit(1), rule.building), distance < 640) << rule.building.name();
    }
  }
}

// With buildUnit set, the SCV stands for the type of that unit instead of blocking every type as
// in the test above.
TEST(UnderwayTest, AnSCVConstructingBlocksOnlyItsBuildingsType) {
  // The Barracks stands beyond 640 pixels; only the SCV is near.
  vtest::ScenarioSession session(
      terranWithoutStock(
          {own(1, "Terran SCV", 600, 600),
           own(3, "Terran Barracks", 1800, 600, {{"completed", false}, {"flags", {"beingConstructed"}}}),
           own(2, "Terran SCV", 800, 600, {{"flags", {"constructing"}}, {"buildUnit", 3}})})
          .text());
  EXPECT_TRUE(isBuildingUnderway(session.unit(1), BWAPI::UnitTypes::Terran_Barracks));
  // Without the link to the Barracks this would be true as well, since the SCV is only 200 pixels
  // away.
  EXPECT_FALSE(isBuildingUnderway(session.unit(1), BWAPI::UnitTypes::Terran_Supply_Depot));
}

// The asking SCV is at distance 0 from itself and carries the flag that blocks every type, so
// counting it would turn the answer to true.
TEST(UnderwayTest, TheAskingUnitItselfDoesNotCount) {
  // json::array spells out the list of one unit, since braces around a single json value can be
  // taken as a copy of that value.
  vtest::ScenarioSession session(
      terranWithoutStock(json::array({own(1, "Terran SCV", 600, 600, {{"flags", {"constructing"}}})}))
          .text());
  EXPECT_FALSE(isBuildingUnderway(session.unit(1), BWAPI::UnitTypes::Terran_Supply_Depot));
}

// SCV 1 is the elected builder of a three-SCV group; SCVs 2 and 3 mine. One mineral field and one
// geyser lie within 640 pixels; buildings of the case stand far off (own counts are map-wide).
struct RuleCase {
  const char* name;
  // The tests subtract 1 to index ConstructionRules, so every case has to set this; the default 0
  // would point before the first rule.
  int rule = 0;  // 1-based
  // Stock and supply of the bot's player, handed to the scenario by ruleScenario.
  json self;
  // One entry per unit to place, so a repeated name gives several. The Starport cases list their
  // tanks here too.
  std::vector<std::string> buildings;
  // The answer expected for SCV 1. It also selects the cases that the two later tests over this
  // table reuse.
  bool met = false;
  // Takes the gathering flag off SCV 3. Two gatherers on the one field are enough for the Refinery
  // and Academy rules, one is not.
  bool oneGatherer = false;
  // Moves the geyser to (1500, 200), 800 pixels to the right of SCV 1 and so out of its 640.
  bool geyserFar = false;
};

// Puts SCV 1 at the rim of its group: the centroid's x is 1910 / 3, cut to 636, so SCV 1 is 64
// away, SCV 2 36 and SCV 3 26. Moving one of the three can change who is elected, and with it the
// outcome of the rule tests.
Scenario ruleScenario(const RuleCase& c) {
  json units = {
      own(1, "Terran SCV", 700, 600), own(2, "Terran SCV", 600, 600, {{"flags", {"gatheringMinerals"}}}),
      own(3, "Terran SCV", 610, 600, {{"flags", c.oneGatherer ? json::array() : json{"gatheringMinerals"}}}),
      neutral(4, "Resource Mineral Field", 650, 400),
      neutral(5, "Resource Vespene Geyser", c.geyserFar ? 1500 : 1024, c.geyserFar ? 200 : 640)};
  // Ids from 10 on keep clear of the five fixed units and of the SCV 9 that a test adds. Ten
  // entries, the longest list in the table, end at 19, just below the Command Center's id 20; a
  // longer list would clash with it.
  int id = 10;
  for (const std::string& type : c.buildings) {
    // The row starts at (1200, 1800), at least 1200 pixels below the SCVs, and its units are
    // finished, so they count as owned but neither as near nor as under way.
    units.push_back(own(id, type, 1200 + 48 * (id - 10), 1800));
    ++id;
  }
  return terranWithoutStock(units).self(c.self);
}

// The table is built on the first call and then shared by the tests, so they get a reference and
// must not rely on changing it.
const std::vector<RuleCase>& ruleCases() {
  // Four tanks in each mode: the Starport rule has to add both modes up to reach its threshold, as
  // neither would get there alone.
  const std::vector<std::string> eightTanks{"Terran Siege Tank Tank Mode",  "Terran Siege Tank Tank Mode",
                                            "Terran Siege Tank Tank Mode",  "Terran Siege Tank Tank Mode",
                                            "Terran Siege Tank Siege Mode", "Terran Siege Tank Siege Mode",
                                            "Terran Siege Tank Siege Mode", "Terran Siege Tank Siege Mode"};
  // The list is taken by value, so eightTanks stays at eight however many cases extend it.
  auto plus = [](std::vector<std::string> list, const std::vector<std::string>& more) {
    list.insert(list.end(), more.begin(), more.end());
    return list;
  };
  // Most limits come as a pair of cases, one on each side. For the Supply Depot 4 of 18 free is
  // 22% and holds, while 6 of 20 is exactly 30% and does not; a total of 400 rules it out although
  // just 2 are free. The rules also cap the number owned: two for Bunker and Missile Turret, two
  // for the Factory unless gas is above 300, and one for the other buildings with a "second one"
  // case that fails.
  static const std::vector<RuleCase> cases{
      {.name = "depot: 4 of 18 free",
       .rule = 1,
       .self = {{"minerals", 100}, {"supplyTotal", 18}, {"supplyUsed", 14}},
       .buildings = {},
       .met = true},
      {.name = "depot: exactly 30% free",
       .rule = 1,
       .self = {{"minerals", 100}, {"supplyTotal", 20}, {"supplyUsed", 14}},
       .buildings = {},
       .met = false},
      {.name = "depot: supply total 400",
       .rule = 1,
       .self = {{"minerals", 100}, {"supplyTotal", 400}, {"supplyUsed", 398}},
       .buildings = {},
       .met = false},
      {.name = "depot: 99 minerals",
       .rule = 1,
       .self = {{"minerals", 99}, {"supplyTotal", 18}, {"supplyUsed", 14}},
       .buildings = {},
       .met = false},
      {.name = "depot: supply total 0",
       .rule = 1,
       .self = {{"minerals", 100}, {"supplyTotal", 0}, {"supplyUsed", 0}},
       .buildings = {},
       .met = true},
      {.name = "barracks: 150 minerals",
       .rule = 2,
       .self = {{"minerals", 150}},
       .buildings = {"Terran Supply Depot"},
       .met = true},
      {.name = "barracks: 149 minerals",
       .rule = 2,
       .self = {{"minerals", 149}},
       .buildings = {"Terran Supply Depot"},
       .met = false},
      {.name = "barracks: no depot", .rule = 2, .self = {{"minerals", 150}}, .buildings = {}, .met = false},
      {.name = "barracks: second one",
       .rule = 2,
       .self = {{"minerals", 150}},
       .buildings = {"Terran Supply Depot", "Terran Barracks"},
       .met = false},
      {.name = "refinery: saturated",
       .rule = 3,
       .self = {{"minerals", 100}},
       .buildings = {"Terran Bunker"},
       .met = true},
      {.name = "refinery: 99 minerals",
       .rule = 3,
       .self = {{"minerals", 99}},
       .buildings = {"Terran Bunker"},
       .met = false},
      {.name = "refinery: no bunker", .rule = 3, .self = {{"minerals", 100}}, .buildings = {}, .met = false},
      {.name = "refinery: second one",
       .rule = 3,
       .self = {{"minerals", 100}},
       .buildings = {"Terran Bunker", "Terran Refinery"},
       .met = false},
      {.name = "refinery: 1 gatherer on 1 field",
       .rule = 3,
       .self = {{"minerals", 100}},
       .buildings = {"Terran Bunker"},
       .met = false,
       .oneGatherer = true},
      {.name = "refinery: no geyser near",
       .rule = 3,
       .self = {{"minerals", 100}},
       .buildings = {"Terran Bunker"},
       .met = false,
       .geyserFar = true},
      {.name = "bunker: second one",
       .rule = 4,
       .self = {{"minerals", 100}},
       .buildings = {"Terran Barracks", "Terran Bunker"},
       .met = true},
      {.name = "bunker: third one",
       .rule = 4,
       .self = {{"minerals", 100}},
       .buildings = {"Terran Barracks", "Terran Bunker", "Terran Bunker"},
       .met = false},
      {.name = "bunker: no barracks", .rule = 4, .self = {{"minerals", 100}}, .buildings = {}, .met = false},
      {.name = "bunker: 99 minerals",
       .rule = 4,
       .self = {{"minerals", 99}},
       .buildings = {"Terran Barracks"},
       .met = false},
      {.name = "academy: saturated",
       .rule = 5,
       .self = {{"minerals", 100}},
       .buildings = {"Terran Barracks"},
       .met = true},
      {.name = "academy: second one",
       .rule = 5,
       .self = {{"minerals", 100}},
       .buildings = {"Terran Barracks", "Terran Academy"},
       .met = false},
      {.name = "academy: 1 gatherer on 1 field",
       .rule = 5,
       .self = {{"minerals", 100}},
       .buildings = {"Terran Barracks"},
       .met = false,
       .oneGatherer = true},
      {.name = "engineering bay: 125 minerals",
       .rule = 6,
       .self = {{"minerals", 125}},
       .buildings = {"Terran Refinery", "Terran Barracks"},
       .met = true},
      {.name = "engineering bay: 124 minerals",
       .rule = 6,
       .self = {{"minerals", 124}},
       .buildings = {"Terran Refinery", "Terran Barracks"},
       .met = false},
      {.name = "engineering bay: no refinery",
       .rule = 6,
       .self = {{"minerals", 125}},
       .buildings = {"Terran Barracks"},
       .met = false},
      {.name = "engineering bay: second one",
       .rule = 6,
       .self = {{"minerals", 125}},
       .buildings = {"Terran Refinery", "Terran Barracks", "Terran Engineering Bay"},
       .met = false},
      {.name = "turret: second one",
       .rule = 7,
       .self = {{"minerals", 75}},
       .buildings = {"Terran Engineering Bay", "Terran Missile Turret"},
       .met = true},
      {.name = "turret: third one",
       .rule = 7,
       .self = {{"minerals", 75}},
       .buildings = {"Terran Engineering Bay", "Terran Missile Turret", "Terran Missile Turret"},
       .met = false},
      {.name = "turret: 74 minerals",
       .rule = 7,
       .self = {{"minerals", 74}},
       .buildings = {"Terran Engineering Bay"},
       .met = false},
      {.name = "armory: 50 gas",
       .rule = 8,
       .self = {{"minerals", 100}, {"gas", 50}},
       .buildings = {"Terran Factory"},
       .met = true},
      {.name = "armory: 49 gas",
       .rule = 8,
       .self = {{"minerals", 100}, {"gas", 49}},
       .buildings = {"Terran Factory"},
       .met = false},
      {.name = "armory: second one",
       .rule = 8,
       .self = {{"minerals", 100}, {"gas", 50}},
       .buildings = {"Terran Factory", "Terran Armory"},
       .met = false},
      {.name = "factory: second one",
       .rule = 9,
       .self = {{"minerals", 200}, {"gas", 100}},
       .buildings = {"Terran Barracks", "Terran Factory"},
       .met = true},
      {.name = "factory: 99 gas",
       .rule = 9,
       .self = {{"minerals", 200}, {"gas", 99}},
       .buildings = {"Terran Barracks"},
       .met = false},
      {.name = "factory: 199 minerals",
       .rule = 9,
       .self = {{"minerals", 199}, {"gas", 100}},
       .buildings = {"Terran Barracks"},
       .met = false},
      {.name = "factory: third one at 300 gas",
       .rule = 9,
       .self = {{"minerals", 200}, {"gas", 300}},
       .buildings = {"Terran Barracks", "Terran Factory", "Terran Factory"},
       .met = false},
      {.name = "factory: third one at 301 gas",
       .rule = 9,
       .self = {{"minerals", 200}, {"gas", 301}},
       .buildings = {"Terran Barracks", "Terran Factory", "Terran Factory"},
       .met = true},
      {.name = "factory: no barracks",
       .rule = 9,
       .self = {{"minerals", 200}, {"gas", 100}},
       .buildings = {},
       .met = false},
      {.name = "starport: 8 tanks",
       .rule = 10,
       .self = {{"minerals", 150}, {"gas", 100}},
       .buildings = eightTanks,
       .met = false},
      {.name = "starport: 9 tanks",
       .rule = 10,
       .self = {{"minerals", 150}, {"gas", 100}},
       .buildings = plus(eightTanks, {"Terran Siege Tank Tank Mode"}),
       .met = true},
      {.name = "starport: second one",
       .rule = 10,
       .self = {{"minerals", 150}, {"gas", 100}},
       .buildings = plus(eightTanks, {"Terran Siege Tank Tank Mode", "Terran Starport"}),
       .met = false},
      {.name = "starport: 99 gas",
       .rule = 10,
       .self = {{"minerals", 150}, {"gas", 99}},
       .buildings = plus(eightTanks, {"Terran Siege Tank Tank Mode"}),
       .met = false},
      {.name = "science facility: 150 gas",
       .rule = 11,
       .self = {{"minerals", 100}, {"gas", 150}},
       .buildings = {"Terran Starport"},
       .met = true},
      {.name = "science facility: 149 gas",
       .rule = 11,
       .self = {{"minerals", 100}, {"gas", 149}},
       .buildings = {"Terran Starport"},
       .met = false},
      {.name = "science facility: no starport",
       .rule = 11,
       .self = {{"minerals", 100}, {"gas", 150}},
       .buildings = {},
       .met = false},
      {.name = "science facility: second one",
       .rule = 11,
       .self = {{"minerals", 100}, {"gas", 150}},
       .buildings = {"Terran Starport", "Terran Science Facility"},
       .met = false},
  };
  return cases;
}

// SCV 1 is elected and nothing is under way in these scenarios, so the answer depends on the
// rule's own conditions.
TEST(ConstructionRuleTest, ThresholdsAtTheirBoundaries) {
  for (const RuleCase& c : ruleCases()) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(ruleScenario(c).text());
    // The rule is picked by its index and asked alone, so it does not matter if other rules hold
    // in the same scenario.
    const ConstructionRule& rule = ConstructionRules[c.rule - 1];
    EXPECT_EQ(isConstructionRuleMet(rule, session.unit(1), session.module().scvStates), c.met);
  }
}

TEST(ConstructionRuleTest, EveryRuleNeedsTheElectionAndNoBuildingUnderway) {
  for (const RuleCase& c : ruleCases()) {
    // Only a case that holds can show that the added obstacle is what turns the answer to false.
    if (!c.met) continue;
    SCOPED_TRACE(c.name);
    const ConstructionRule& rule = ConstructionRules[c.rule - 1];
    {
      vtest::ScenarioSession session(ruleScenario(c).text());
      // The world is the one in which SCV 1 gets true; only the asking SCV differs.
      EXPECT_FALSE(isConstructionRuleMet(rule, session.unit(2), session.module().scvStates)) << "not elected";
    }
    {
      // A fourth SCV walking to a site: no candidate itself, so SCV 1 stays elected.
      vtest::ScenarioSession session(
          ruleScenario(c).add(own(9, "Terran SCV", 700, 700, {{"flags", {"constructing"}}})).text());
      // SCV 9 is 100 pixels below SCV 1 and has no building yet, so it blocks the type of
      // whichever rule is asked.
      EXPECT_FALSE(isConstructionRuleMet(rule, session.unit(1), session.module().scvStates)) << "under way";
    }
  }
}

TEST(ConstructionRuleTest, EachRuleOrdersItsOwnBuilding) {
  // Must stay in the order of ConstructionRules, as both are indexed with c.rule - 1. Moving a
  // rule there means changing this list and the rule numbers of the cases.
  const char* const buildings[] = {
      "Terran Supply Depot", "Terran Barracks",        "Terran Refinery",        "Terran Bunker",
      "Terran Academy",      "Terran Engineering Bay", "Terran Missile Turret",  "Terran Armory",
      "Terran Factory",      "Terran Starport",        "Terran Science Facility"};
  for (const RuleCase& c : ruleCases()) {
    if (!c.met) continue;
    SCOPED_TRACE(c.name);
    // The Command Center next to the mineral field gives the rules an anchor for their building
    // sites; the scenario alone has none.
    vtest::ScenarioSession session(ruleScenario(c).add(own(20, "Terran Command Center", 650, 250)).text());
    EXPECT_TRUE(
        tryConstructionRule(ConstructionRules[c.rule - 1], session.unit(1), session.module().scvStates));
    const std::vector<std::string> orders = describedOrdersOf(session, 1);
    // Stops the test here if there is no order, as orders[0] below would then read past the end.
    ASSERT_EQ(orders.size(), 1u);
    // The " [" after the name makes sure the whole type name matches, while the tile that follows
    // is left open.
    EXPECT_THAT(orders[0], testing::StartsWith(std::string("build ") + buildings[c.rule - 1] + " ["));
  }
}

TEST(ConstructionRuleTest, RefineryGoesOnTheNearestGeyserAndOthersOnTheirFan) {
  // The Refinery and Bunker rules both hold; the Refinery needs no anchor, the Bunker's fan does.
  const RuleCase refinery{.name = "",
                          .rule = 3,
                          .self = {{"minerals", 100}},
                          .buildings = {"Terran Bunker", "Terran Barracks"},
                          .met = true};
  // No Command Center is added here, unlike in the test above.
  vtest::ScenarioSession session(ruleScenario(refinery).text());
  // Index 2 is rule 3. Half of the geyser's 4 x 2 tiles is 64 x 32 pixels, so its corner is at
  // (960, 608), and dividing by 32 gives the tile expected below.
  EXPECT_TRUE(tryConstructionRule(ConstructionRules[2], session.unit(1), session.module().scvStates));
  // The geyser (4 x 2 tiles) is centred on (1024, 640): its footprint's corner is tile (30, 19).
  EXPECT_THAT(describedOrdersOf(session, 1), testing::ElementsAre("build Terran Refinery [30,19]"));
  EXPECT_FALSE(tryConstructionRule(ConstructionRules[3], session.unit(1), session.module().scvStates));
  // Still just the Refinery's order: the Bunker rule found no site to offer. A refused offer would
  // have been listed too, as the last test counts on.
  EXPECT_EQ(describedOrdersOf(session, 1).size(), 1u);
}

TEST(ConstructionRuleTest, TriedRulesStopAtTheFirstAcceptedOrder) {
  // The Barracks rule holds and no later one does; a Command Center and its mineral field anchor the fan.
  // Supply at its cap keeps the Supply Depot rule out.
  RuleCase both{
      "", 2, {{"minerals", 150}, {"supplyTotal", 400}, {"supplyUsed", 10}}, {"Terran Supply Depot"}, true};
  // Both blocks below start from this scenario. The refusal is added in the second one, after the
  // accepted run is done.
  Scenario scenario = ruleScenario(both).add(own(20, "Terran Command Center", 650, 250));
  {
    vtest::ScenarioSession session(scenario.text());
    // The Supply Depot rule at index 0 comes first and does not hold, so the search has to go on
    // to the Barracks rule at index 1.
    EXPECT_TRUE(tryConstructionRules(0, FirstLateRule, session.unit(1), session.module().scvStates));
    const std::vector<std::string> orders = describedOrdersOf(session, 1);
    // A single order shows that no further site and no further rule was tried once the first was
    // accepted.
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_THAT(orders[0], testing::StartsWith("build Terran Barracks"));
  }
  {
    // Every Barracks site refused: all 21 are offered, then the rules after it; nothing else holds.
    vtest::ScenarioSession session(
        scenario.refuse({{{"order", "build"}, {"type", "Terran Barracks"}}}).text());
    // False means that no rule got an order accepted. The rules after the Barracks each need a
    // building other than the Supply Depot, which is all this player has besides the Command
    // Center.
    EXPECT_FALSE(tryConstructionRules(0, FirstLateRule, session.unit(1), session.module().scvStates));
    // Refused orders stay in the log, so the count shows that each Barracks site was offered once
    // and that no other order was added.
    EXPECT_EQ(describedOrdersOf(session, 1).size(), 21u);
  }
}

}  // namespace
