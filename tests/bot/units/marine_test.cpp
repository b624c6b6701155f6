/*
 * Runs one control step for a single Marine in a loaded scenario and compares the complete list of
 * orders it gives, refused ones included, with the expected list. The module's marineStates map
 * decides which behaviour runs: a Marine in the normal state works through entering a Bunker,
 * retreating, attacking and scouting until an order settles the call, while one in the scouting
 * state flees or heads for unexplored ground. Since lists are compared whole, a case must also
 * silence the later steps, often by naming an enemy base and leaving the frontier empty. Scouting
 * cases check the printed messages and the stored state as well.
 */
#include "units/marine.h"

#include <gtest/gtest.h>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace {

using namespace vtest;

// The Marine under test is unit 1 at (400, 400).
json marineAt(json extra = json::object()) { return own(1, "Terran Marine", 400, 400, std::move(extra)); }

// For tests that prepare the session first or look at its module and prints afterwards. The state
// map passed in is the module's own, so state changes can be read back from there.
std::vector<json> runMarine(vtest::ScenarioSession& session) {
  controlMarine(session.module().marineStates, session.unit(1), session.module());
  return briefOrdersOf(session, 1);
}
// The session ends on return, so this form suits cases that check nothing but the orders.
std::vector<json> runMarine(const std::string& text) {
  vtest::ScenarioSession session(text);
  return runMarine(session);
}

// Bunker 9 is unfinished; 10 holds 2, 11 holds 4 (full), 12 holds 3.
json bunkerField(json marine) {
  // The unfinished Bunker 9 is listed first on purpose: taking simply the first Bunker would pick
  // it. The Zergling is over 1500 pixels from the Marine, so it can serve as an order target
  // without being in attack reach.
  json units = {marine,
                own(9, "Terran Bunker", 200, 200, {{"completed", false}}),
                own(10, "Terran Bunker", 300, 600),
                own(11, "Terran Bunker", 500, 600),
                own(12, "Terran Bunker", 700, 600),
                enemy(30, "Zerg Zergling", 1500, 1500)};
  // Pairs of Bunker id and passenger count. The 2 + 4 + 3 = 9 passengers get ids 20 to 28, which
  // stay clear of the Zergling's 30.
  const std::vector<std::pair<int, int>> loads{{10, 2}, {11, 4}, {12, 3}};
  int id = 20;
  for (const auto& [bunker, count] : loads)
    for (int i = 0; i < count; ++i)
      units.push_back(own(id++, "Terran Marine", 400, 600, {{"loadedIn", bunker}}));
  return units;
}

// marineExtra is merged into the tested Marine and carries its current target; an empty expected
// list means that no order at all may be given.
struct BunkerCase {
  const char* name;
  json marineExtra;
  std::vector<json> expected;
};

// A Marine already targeting the full Bunker 11 is left alone instead of being redirected. A
// target with room gives no such exemption: aiming at Bunker 12, which holds 3 of 4, it is still
// sent to 10, the first finished one with room.
TEST(MarineBunkerStep, SkippedOnlyWhileHeadedIntoAFullBunker) {
  const BunkerCase cases[] = {
      {"no target: first finished Bunker with room", json::object(), {rightClickUnit(10)}},
      {"target a full Bunker: step skipped", {{"target", 11}}, {}},
      {"target a Bunker holding 3: sent to the first with room", {{"target", 12}}, {rightClickUnit(10)}},
      {"target not a Bunker", {{"target", 30}}, {rightClickUnit(10)}},
  };
  for (const BunkerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A known enemy base and no frontier: nothing after the Bunker step gives an order.
    EXPECT_EQ(runMarine(versus("Terran", "Zerg", bunkerField(marineAt(c.marineExtra)))
                            .module({{"enemyBaseSpots", {{1800, 1800}}}})
                            .text()),
              c.expected);
  }
}

// With no other Bunker about, the empty list shows that the unfinished one is not used as a last
// resort either.
TEST(MarineBunkerStep, UnfinishedBunkerIsNeverEntered) {
  const json units = {marineAt(), own(9, "Terran Bunker", 200, 200, {{"completed", false}})};
  EXPECT_TRUE(
      runMarine(versus("Terran", "Zerg", units).module({{"enemyBaseSpots", {{1800, 1800}}}}).text()).empty());
}

// Both the Zergling at 100 pixels and the Bunker with room would give an available Marine
// something to do, so an empty list means that the whole ladder was skipped.
TEST(MarineAvailability, InsideABunkerOrUnfinishedGetsNoOrder) {
  // An enemy in reach would otherwise be attacked.
  for (const json& extra :
       {json{{"loadedIn", 10}}, json{{"completed", false}, {"flags", {"beingConstructed"}}}}) {
    SCOPED_TRACE(extra.dump());
    const json units = {marineAt(extra), own(10, "Terran Bunker", 400, 420),
                        enemy(30, "Zerg Zergling", 500, 400)};
    EXPECT_TRUE(runMarine(versus("Terran", "Zerg", units).text()).empty());
  }
}

// Clearing the map after loading leaves unit 1 without an entry. The call has to add it as Normal
// and still send the Marine to the Bunker, rather than lose a turn on the bookkeeping.
TEST(MarineState, MissingEntryIsAddedAndTheLadderRunsInTheSameCall) {
  vtest::ScenarioSession session(
      versus("Terran", "Zerg", {marineAt(), own(10, "Terran Bunker", 300, 600)}).text());
  session.module().marineStates.clear();
  EXPECT_EQ(runMarine(session), std::vector<json>{rightClickUnit(10)});
  const auto& states = session.module().marineStates;
  // This check ends the test on failure, because at() below throws when the entry is absent.
  ASSERT_EQ(states.count(session.unit(1)), 1u);
  EXPECT_EQ(states.at(session.unit(1)), MarineState::Normal);
}

// Both steps could act here: 150 is below 1.5 x 128 = 192, so the retreat applies, and it is also
// within the attack reach of 384. The single expected order shows that an accepted retreat ends
// the call.
TEST(MarineRetreat, ComesBeforeTheAttack) {
  // Unit 1 at 10/40 next to two healthy Marines; a Hydralisk (range 128) 150 pixels away. The
  // retreat point lies 1.5 x 150 = 225 pixels beyond the midpoint (475, 400), away from it.
  const json units = {marineAt({{"hp", 10}}), own(2, "Terran Marine", 450, 450),
                      own(3, "Terran Marine", 350, 450), enemy(30, "Zerg Hydralisk", 550, 400)};
  EXPECT_EQ(runMarine(versus("Terran", "Zerg", units).text()), std::vector<json>{rightClickAt(250, 400)});
}

struct StimCase {
  const char* name;
  int hp = 0;
  int distance = 0;
  bool stimmed = false;
  bool researched = false;
  std::vector<json> expected;
};

// Using Stim Packs does not end the call: the attack follows at once, so both orders are expected,
// the stim first. The health limit is strict, 12 of 40 being exactly 0.3 and refused while 13 of
// 40 passes. The known enemy base with an empty frontier keeps scouting quiet, which lets the 384
// pixel case expect no order.
TEST(MarineAttack, StimPacksOnlyWhenCloseHealthyResearchedAndNotStimmed) {
  const json stim = {{"order", "useTech"}, {"tech", "Stim Packs"}};
  const json attack = attackUnit(30);
  const StimCase cases[] = {
      {.name = "close and healthy",
       .hp = 40,
       .distance = 200,
       .researched = true,
       .expected = {stim, attack}},
      {.name = "383 pixels", .hp = 40, .distance = 383, .researched = true, .expected = {stim, attack}},
      // Not even a target at 384: the selector's reach is the same strict 3 x 128.
      {.name = "384 pixels", .hp = 40, .distance = 384, .researched = true, .expected = {}},
      {.name = "health exactly 0.3", .hp = 12, .distance = 200, .researched = true, .expected = {attack}},
      {.name = "health 0.325", .hp = 13, .distance = 200, .researched = true, .expected = {stim, attack}},
      {.name = "already stimmed",
       .hp = 40,
       .distance = 200,
       .stimmed = true,
       .researched = true,
       .expected = {attack}},
      {.name = "not researched", .hp = 40, .distance = 200, .expected = {attack}},
  };
  for (const StimCase& c : cases) {
    SCOPED_TRACE(c.name);
    json marine = {{"hp", c.hp}};
    if (c.stimmed) marine["flags"] = {"stimmed"};
    const json units = {marineAt(marine), enemy(30, "Zerg Zergling", 400 + c.distance, 400)};
    // The braces make a one-element array, which the researched list needs; parentheses would give
    // a plain string.
    const json researched = c.researched ? json{"Stim Packs"} : json::array();
    EXPECT_EQ(runMarine(versus("Terran", "Zerg", units)
                            .module({{"enemyBaseSpots", {{1800, 1800}}}})
                            .self({{"researched", researched}})
                            .text()),
              c.expected);
  }
}

// One table names its members and the other fills them by position, so the order of the members
// matters as well as their names.
struct ScoutingCase {
  const char* name;
  bool refuseAttack = false;
  json module;
  std::vector<json> expected;
};

// A refused attack is recorded and the ladder goes on, so the scouting move comes second in the
// same list. Without a known base the Marine heads for tile (56, 56), pixel 56 x 32 = 1792 on both
// axes. With one it takes the frontier cell (100, 100), about 424 pixels away, over (1000, 450) at
// about 602. The visible left half keeps the Zergling at x = 600 in sight.
TEST(MarineScouting, RefusedAttackFallsThroughInTheSameCall) {
  // Left half explored and in sight: the enemy start location (56, 56) is not explored.
  const json map = {
      {"startLocations", {{8, 8}, {56, 56}}}, {"explored", {{0, 0, 31, 63}}}, {"visible", {{0, 0, 31, 63}}}};
  const json refuse = {{"accept", "all"}, {"refuse", {{{"order", "attack"}}}}};
  const json knownBase = {{"enemyBaseSpots", {{1800, 1800}}}, {"frontierCells", {{1000, 450}, {100, 100}}}};
  const ScoutingCase cases[] = {
      {.name = "accepted attack ends the call", .module = json::object(), .expected = {attackUnit(30)}},
      {.name = "refused, no enemy base: start location",
       .refuseAttack = true,
       .module = json::object(),
       .expected = {attackUnit(30), rightClickAt(1792, 1792)}},
      {.name = "refused, enemy base known: nearest frontier cell",
       .refuseAttack = true,
       .module = knownBase,
       .expected = {attackUnit(30), rightClickAt(100, 100)}},
  };
  for (const ScoutingCase& c : cases) {
    SCOPED_TRACE(c.name);
    json top = {{"map", map}};
    if (c.refuseAttack) top["orders"] = refuse;
    const json units = {marineAt(), enemy(30, "Zerg Zergling", 600, 400)};
    EXPECT_EQ(runMarine(versus("Terran", "Zerg", units).module(c.module).with(top).text()), c.expected);
  }
}

// No enemy is placed, so the attack step has no target and scouting is reached directly. The map
// lists no explored area and both starts then count as explored, which leaves the frontier: (500,
// 450) is about 112 pixels away and wins although listed last.
TEST(MarineScouting, WithoutTargetFrontierOrNothing) {
  const ScoutingCase cases[] = {
      {"enemy base known, empty frontier", false, {{"enemyBaseSpots", {{1800, 1800}}}}, {}},
      {"every start explored: nearest frontier cell",
       false,
       {{"frontierCells", {{2000, 2000}, {500, 450}}}},
       {rightClickAt(500, 450)}},
  };
  for (const ScoutingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runMarine(versus("Terran", "Zerg", {marineAt()})
                            .module(c.module)
                            .with({{"map", {{"startLocations", {{8, 8}, {56, 56}}}}}})
                            .text()),
              c.expected);
  }
}

// --- The scouting state (1).

// A scout needs a Command Center, or it reverts at once (one scout > 2 x 0). By default there are
// more resource spots than base spots, so the scout heads out from itself.
const json ScoutBase = own(10, "Terran Command Center", 200, 1500);

// Unit 1 starts in state 1, scouting; the keys of marineStates are unit ids written as strings, as
// JSON requires.
json scoutModule(json extra = json::object()) {
  json module = {{"marineStates", {{"1", 1}}},
                 {"resourceSpots", {{100, 100}, {900, 900}}},
                 {"ownBaseSpots", {{200, 1500}}}};
  // update() replaces a whole list and does not merge it. A case giving one resource spot ends up
  // with one, not three, and so can make the count equal to the single base spot.
  module.update(extra);
  return module;
}

// The limit is strict: with one Command Center two scouts are allowed, since 2 is not more than 2
// x 1, and a third makes the tested Marine revert. Reverting uses up the call, so no order is
// given even though the Marine is back in the normal state.
TEST(ScoutMarine, RevertsWhenMoreThanTwoScoutsPerCommandCenter) {
  for (const int scouts : {2, 3}) {
    SCOPED_TRACE(scouts);
    json units = {marineAt(), own(10, "Terran Command Center", 1000, 1000)};
    json states = json::object();
    for (int id = 1; id <= scouts; ++id) {
      states[std::to_string(id)] = 1;
      // Unit 1 is already in the list, so just the further scouts are added, away from it at x =
      // 1500.
      if (id > 1) units.push_back(own(id, "Terran Marine", 1500, 200 * id));
    }
    vtest::ScenarioSession session(versus("Terran", "Zerg", units).module({{"marineStates", states}}).text());
    const std::vector<json> orders = runMarine(session);
    if (scouts == 3) {
      EXPECT_TRUE(orders.empty());
      EXPECT_EQ(session.prints(), std::vector<std::string>{"Marine: Reverting to normal\n"});
      EXPECT_EQ(session.module().marineStates.at(session.unit(1)), MarineState::Normal);
    } else {
      // Stays a scout: no frontier, so it heads for the Command Center's own position.
      EXPECT_EQ(orders, std::vector<json>{rightClickAt(1000, 1000)});
      EXPECT_TRUE(session.prints().empty());
      EXPECT_EQ(session.module().marineStates.at(session.unit(1)), MarineState::Scouting);
    }
  }
}

TEST(ScoutMarine, MovingScoutIsLeftAlone) {
  const json units = {marineAt({{"flags", {"moving"}}}), ScoutBase};
  EXPECT_TRUE(runMarine(versus("Terran", "Zerg", units).module(scoutModule()).text()).empty());
}

struct FleeCase {
  const char* name;
  const char* threat;
  int distance;
  std::vector<json> expected;
};

// The flight distance equals the separation, measured from the midpoint: at 319 the midpoint is
// cut to 559, and 559 - 319 = 240. This differs from the normal retreat, which uses 1.5 times the
// separation. The Zergling at 320 and the Drone are within the normal attack reach of 384, yet the
// scout moves on instead of attacking.
TEST(ScoutMarine, FleesOnlyFromNonWorkersStrictlyWithin320) {
  // The fall-through goes to the frontier cell (1000, 1000).
  const FleeCase cases[] = {
      // Straight away: 200 pixels beyond the midpoint (500, 400).
      {"Zergling at 200", "Zerg Zergling", 200, {rightClickAt(300, 400)}},
      {"Zergling at 319", "Zerg Zergling", 319, {rightClickAt(240, 400)}},
      {"Zergling at 320", "Zerg Zergling", 320, {rightClickAt(1000, 1000)}},
      {"Drone at 200", "Zerg Drone", 200, {rightClickAt(1000, 1000)}},
  };
  for (const FleeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const json units = {marineAt(), ScoutBase, enemy(30, c.threat, 400 + c.distance, 400)};
    EXPECT_EQ(
        runMarine(
            versus("Terran", "Zerg", units).module(scoutModule({{"frontierCells", {{1000, 1000}}}})).text()),
        c.expected);
  }
}

// The distances are the inner loop, so each direction fills seven consecutive orders and the next
// begins at index 7, 14, 21 and so on. Offsets are cut to whole pixels before they leave the
// midpoint (500, 400): at pi/10 and 200 pixels they are 190.2 and 61.8, giving (500 - 190, 400 -
// 61) = (310, 339).
TEST(ScoutMarine, FleeFanIsFiniteAndAlternatesSides) {
  // Every move refused: nine directions (0, then +-pi/10 .. +-4pi/10) of seven distances each (200
  // to 584 in steps of 64, below 3 x 200), then the scouting move, refused and reported.
  const json refuseAll = {{"accept", "all"}, {"refuse", {{{"order", "rightClick"}}}}};
  const json units = {marineAt(), ScoutBase, enemy(30, "Zerg Zergling", 600, 400)};
  vtest::ScenarioSession session(versus("Terran", "Zerg", units)
                                     .module(scoutModule({{"frontierCells", {{1000, 1000}}}}))
                                     .with({{"orders", refuseAll}})
                                     .text());
  const std::vector<json> orders = runMarine(session);
  // The indexes below run up to 63, so a wrong count has to end the test here.
  ASSERT_EQ(orders.size(), 9u * 7u + 1u);
  EXPECT_EQ(orders[0], rightClickAt(300, 400));   // angle 0, 200 pixels
  // A point outside the map, with a negative x, is tried like the others and not clipped or
  // skipped.
  EXPECT_EQ(orders[6], rightClickAt(-84, 400));   // angle 0, 584 pixels
  EXPECT_EQ(orders[7], rightClickAt(310, 339));   // +pi/10
  EXPECT_EQ(orders[14], rightClickAt(310, 461));  // -pi/10
  EXPECT_EQ(orders[21], rightClickAt(339, 283));  // +2pi/10
  EXPECT_EQ(orders[62], rightClickAt(320, 955));  // -4pi/10, 584 pixels
  EXPECT_EQ(orders[63], rightClickAt(1000, 1000));
  EXPECT_EQ(session.prints(), std::vector<std::string>{"Marine: Couldn't go to closest scouting location"});
}

struct CandidateCase {
  const char* name;
  json module;
  bool refuse = false;
  std::vector<json> expected;
  std::vector<std::string> prints;
};

// The search starts from the Command Center unless there are more resource spots than own base
// spots; then it starts from the Marine. Each frontier cell is 200 pixels from one of the two, so
// the chosen cell reveals the starting point. An enemy spot 920 - 600 = 320 pixels away still
// rules a cell out, unlike the flight test, where 320 is already far enough. With no cell left the
// target is the starting point itself, which gives no order when that is the Marine.
TEST(ScoutMarine, HeadsForTheSafeFrontierCellNearestToBaseOrSelf) {
  // Of the frontier, (200, 1700) is nearest to the Command Center and (600, 400) to the Marine.
  const json frontier = {{200, 1700}, {600, 400}};
  const std::string failed = "Marine: Couldn't go to closest scouting location";
  const CandidateCase cases[] = {
      {.name = "no resource group beyond our bases: from the Command Center",
       .module = {{"frontierCells", frontier},
                  {"resourceSpots", json::array()},
                  {"ownBaseSpots", json::array()}},
       .expected = {rightClickAt(200, 1700)},
       .prints = {}},
      {.name = "as many resource spots as base spots: from the Command Center",
       .module = {{"frontierCells", frontier}, {"resourceSpots", {{100, 100}}}},
       .expected = {rightClickAt(200, 1700)},
       .prints = {}},
      {.name = "more resource spots: from the Marine",
       .module = {{"frontierCells", frontier}},
       .expected = {rightClickAt(600, 400)},
       .prints = {}},
      {.name = "enemy spot at exactly 320 guards a cell",
       .module = {{"frontierCells", frontier}, {"enemyBaseSpots", {{920, 400}}}},
       .expected = {rightClickAt(200, 1700)},
       .prints = {}},
      {.name = "enemy spot at 321 does not",
       .module = {{"frontierCells", frontier}, {"enemyBaseSpots", {{921, 400}}}},
       .expected = {rightClickAt(600, 400)},
       .prints = {}},
      {.name = "refused move is reported",
       .module = {{"frontierCells", frontier}},
       .refuse = true,
       .expected = {rightClickAt(600, 400)},
       .prints = {failed}},
      {.name = "no candidate, from the base: the Command Center itself",
       .module = {{"resourceSpots", json::array()}, {"ownBaseSpots", json::array()}},
       .expected = {rightClickAt(200, 1500)},
       .prints = {}},
      {.name = "no candidate, from the Marine: already there",
       .module = json::object(),
       .expected = {},
       .prints = {}},
  };
  for (const CandidateCase& c : cases) {
    SCOPED_TRACE(c.name);
    json top = json::object();
    if (c.refuse) top["orders"] = {{"accept", "all"}, {"refuse", {{{"order", "rightClick"}}}}};
    vtest::ScenarioSession session(
        versus("Terran", "Zerg", {marineAt(), ScoutBase}).module(scoutModule(c.module)).with(top).text());
    EXPECT_EQ(runMarine(session), c.expected);
    // A refused move is reported by a message and not retried, so the order list looks the same as
    // for an accepted one and the prints tell them apart.
    EXPECT_EQ(session.prints(), c.prints);
  }
}

}  // namespace
