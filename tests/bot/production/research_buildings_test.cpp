/*
 * Calls a building's control routine once on a freshly built scenario and compares the orders it
 * issued with an exact expected list. Four buildings share the table-driven runCases; the
 * Engineering Bay goes through runBay, because its routine also takes the module. Both read the
 * result through briefOrders, so a test fixes which orders are given and in which sequence, but
 * not their frame or whether they were accepted. Each case has its own session, so no order
 * carries over to the next.
 */
#include "production/research_buildings.h"

#include <gtest/gtest.h>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace production {
namespace {

using namespace vtest;

// The field is called "upgrade" here but "tech" in research below; whole JSON objects are
// compared, so the key has to match the logged order.
json upgrade(int unit, const std::string& name) { return order(unit, "upgrade", {{"upgrade", name}}); }
json research(int unit, const std::string& name) { return order(unit, "research", {{"tech", name}}); }

// The tables fill this struct by position, so a field inserted in the middle shifts the values of
// every row.
struct ResearchCase {
  std::string name;
  Stock stock;
  json self;      // researched techs and upgrade levels of player 1
  json building;  // fields of unit 1 beyond id, owner and position
  json others;    // further own units
  json expected;
};

// The routine runs a single time per case, so expected holds what one call issues, not what a
// building does over several frames.
void runCases(const std::string& type, void (*routine)(BWAPI::Unit*),
              const std::vector<ResearchCase>& cases) {
  for (const ResearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The building is always unit 1, so further units need other ids; the tables use 2.
    json units = json::array({own(1, type, 1000, 1000, c.building)});
    for (const json& other : c.others) units.push_back(other);
    vtest::ScenarioSession session(versus("Terran", "Zerg", units).stock(c.stock).self(c.self).text());
    routine(session.unit(1));
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the trace names
    // the failing one.
    EXPECT_EQ(briefOrders(session), c.expected);
  }
}

// An array, as briefOrders returns one even when it is empty; an empty object would not compare
// equal to it.
const json none = json::array();
// An object, because own() merges it into the unit with update(), which rejects an array.
const json nothing = json::object();

// 150 of each is just enough and one gas less gives no order. The last two cases have 500 of each,
// so only the finished upgrade or the running research can hold the order back.
TEST(ResearchBuildingsTest, AcademyUpgradesU238ShellsOnce) {
  runCases("Terran Academy", controlAcademy,
           {{"Upgrades", {150, 150}, nothing, nothing, none, json::array({upgrade(1, "U-238 Shells")})},
            {"NeedsGas", {150, 149}, nothing, nothing, none, none},
            {"AlreadyDone", {500, 500}, {{"upgrades", {{"U-238 Shells", 1}}}}, nothing, none, none},
            {"Busy", {500, 500}, nothing, {{"remainingResearchTime", 10}}, none, none}});
}

// Weapons at level 1 make way for plating, and with both at level 1 nothing follows, even with 500
// of each in stock.
TEST(ResearchBuildingsTest, ArmoryUpgradesWeaponsThenPlating) {
  runCases("Terran Armory", controlArmory,
           {{"WeaponsFirst",
             {100, 100},
             nothing,
             nothing,
             none,
             json::array({upgrade(1, "Terran Vehicle Weapons")})},
            {"PlatingSecond",
             {100, 100},
             {{"upgrades", {{"Terran Vehicle Weapons", 1}}}},
             nothing,
             none,
             json::array({upgrade(1, "Terran Vehicle Plating")})},
            {"NothingAfter",
             {500, 500},
             {{"upgrades", {{"Terran Vehicle Weapons", 1}, {"Terran Vehicle Plating", 1}}}},
             nothing,
             none,
             none},
            {"WaitsWhileUpgrading", {500, 500}, nothing, {{"flags", {"upgrading"}}}, none, none},
            {"NeedsMinerals", {99, 100}, nothing, nothing, none, none}});
}

// An existing lab is described twice: as unit 2 and as the "addon" link of the facility. A
// facility that is still constructing one must not order a second.
TEST(ResearchBuildingsTest, ScienceFacilityBuildsItsPhysicsLab) {
  runCases("Terran Science Facility", controlScienceFacility,
           {{"Builds", {50, 50}, nothing, nothing, none, json::array({addon(1, "Terran Physics Lab")})},
            {"NeedsGas", {50, 49}, nothing, nothing, none, none},
            {"AlreadyHasOne",
             {500, 500},
             nothing,
             {{"addon", 2}},
             json::array({own(2, "Terran Physics Lab", 1100, 1020)}),
             none},
            {"AlreadyBuildingOne", {500, 500}, nothing, {{"flags", {"constructing"}}}, none, none}});
}

// The Battlecruiser matters only for Yamato Gun: ColossusAfterYamato has none and still gets its
// upgrade.
TEST(ResearchBuildingsTest, PhysicsLabYamatoOnceABattlecruiserExistsThenColossusReactor) {
  const json battlecruiser = json::array({own(2, "Terran Battlecruiser", 300, 300)});
  const json yamato = {{"researched", {"Yamato Gun"}}};
  runCases(
      "Terran Physics Lab", controlPhysicsLab,
      {{"NoBattlecruiser", {500, 500}, nothing, nothing, none, none},
       {"Yamato", {100, 100}, nothing, nothing, battlecruiser, json::array({research(1, "Yamato Gun")})},
       {"ColossusAfterYamato",
        {150, 150},
        yamato,
        nothing,
        none,
        json::array({upgrade(1, "Colossus Reactor")})},
       {"ColossusNeedsStock", {149, 150}, yamato, nothing, battlecruiser, none},
       {"Done",
        {500, 500},
        {{"researched", {"Yamato Gun"}}, {"upgrades", {{"Colossus Reactor", 1}}}},
        nothing,
        battlecruiser,
        none},
       {"WaitsWhileResearching", {500, 500}, nothing, {{"flags", {"researching"}}}, battlecruiser, none}});
}

// ---- Engineering Bay --------------------------------------------------------------------------

// A lifted bay at (1000, 500) unless the test gives other fields.
struct BayScenario {
  // A test that sets this replaces the whole object, so it has to repeat "lifted" if the bay
  // should stay in the air.
  json bay = {{"flags", {"lifted"}}};
  json others = json::array();
  json module = json::object();
  json map = json::object();
};

json runBay(const BayScenario& s) {
  json units = json::array({own(1, "Terran Engineering Bay", 1000, 500, s.bay)});
  for (const json& other : s.others) units.push_back(other);
  json top = json::object();
  // The key is added only when a test gives a map, so the other tests do not override the map with
  // an empty one.
  if (!s.map.empty()) top["map"] = s.map;
  vtest::ScenarioSession session(versus("Terran", "Zerg", units).stock({}).module(s.module).with(top).text());
  controlEngineeringBay(session.unit(1), session.module());
  return briefOrders(session);
}

// Returns the complete expected list, not a single order.
json moveTo(int x, int y) { return json::array({order(1, "rightClick", {{"position", {x, y}}})}); }

const json enemyBase = {{"enemyBaseSpots", {{1000, 2000}}}};

// A landed bay gets the lift alone, with no move in the same call; one already lifting off gets no
// second lift.
TEST(EngineeringBayTest, LiftsOffFirst) {
  EXPECT_EQ(runBay({.bay = nothing}), json::array({order(1, "lift")}));
  EXPECT_EQ(runBay({.bay = {{"order", "LiftingOff"}}}), none);
}

TEST(EngineeringBayTest, HoversInFrontOfTheTankNearerToTheBay) {
  // The worked example: tank at (1000, 1000), destination (1000, 2000).
  EXPECT_EQ(runBay({.others = json::array({own(2, "Terran Siege Tank Siege Mode", 1000, 1000)}),
                    .module = enemyBase}),
            moveTo(1000, 1160));
  // One tank of each mode equally near the bay: the tank-mode one, 160 pixels toward (1000, 2000)
  // from (1200, 1000), truncated.
  const json pair = json::array(
      {own(2, "Terran Siege Tank Siege Mode", 800, 1000), own(3, "Terran Siege Tank Tank Mode", 1200, 1000)});
  // Both tanks are 538.5 pixels from the bay. From (1200, 1000) the way to the base is (-200,
  // 1000), 1019.8 long, so 160 pixels along it end at (1168.6, 1156.9).
  EXPECT_EQ(runBay({.others = pair, .module = enemyBase}), moveTo(1168, 1156));
  // The sieged tank nearer to the bay wins.
  EXPECT_EQ(runBay({.bay = {{"flags", {"lifted"}}},
                    .others = json::array({own(2, "Terran Siege Tank Siege Mode", 900, 1000),
                                           own(3, "Terran Siege Tank Tank Mode", 1200, 1000)}),
                    .module = enemyBase}),
            moveTo(915, 1159));
}

// The expected spot is the second one listed, so "first" does not mean the order in the scenario
// text.
TEST(EngineeringBayTest, WithoutTanksWaitsOverTheFirstOwnBase) {
  const json cc = json::array({own(2, "Terran Command Center", 1600, 1600)});
  EXPECT_EQ(
      runBay({.others = cc,
              .module = {{"enemyBaseSpots", {{1000, 2000}}}, {"ownBaseSpots", {{1600, 1600}, {300, 900}}}}}),
      moveTo(300, 900));
  // No own base spot yet: no order.
  EXPECT_EQ(runBay({.others = cc, .module = enemyBase}), none);
}

TEST(EngineeringBayTest, RoamsToUnseenTilesWithoutDestination) {
  // Every start location explored and no enemy base known; only tiles 40..63 of every row are out
  // of sight.
  const json map = {{"visible", {{0, 0, 39, 63}}}};
  // The tank alone gives no hover point, since there is no enemy base to place it toward.
  const json orders =
      runBay({.others = json::array({own(2, "Terran Siege Tank Tank Mode", 300, 300)}), .map = map});
  // ASSERT, because the lines below index the first order and must not run on an empty list.
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["order"], "rightClick");
  const int x = orders[0]["position"][0];
  const int y = orders[0]["position"][1];
  // The target is drawn at random, so only its range is checked: tiles 40 to 63 of 32 pixels are x
  // 1280 to 2047.
  EXPECT_GE(x, 40 * 32);
  EXPECT_LT(x, 64 * 32);
  EXPECT_GE(y, 0);
  EXPECT_LT(y, 64 * 32);
  // Already moving: the point is dropped.
  EXPECT_EQ(runBay({.bay = {{"flags", {"lifted", "moving"}}}, .map = map}), none);
  // A destination without tanks or a Command Center roams too.
  EXPECT_EQ(runBay({.module = enemyBase, .map = map}).size(), 1u);
}

TEST(EngineeringBayTest, FullyVisibleMapGivesNoOrder) {
  // The draws are bounded, so this returns instead of searching forever.
  EXPECT_EQ(runBay({}), none);
}

}  // namespace
}  // namespace production
