/*
 * Checks which orders controlScv gives an SCV on a visit and which duty it leaves the SCV with.
 * The tests that call it describe units as JSON, add player, module or map state where a case
 * needs it, and render everything to text for a ScenarioSession; the unit and module passed to
 * controlScv come from that session, and its recorded orders are compared as strings. State must
 * therefore be set before the session is constructed. Many cases are small changes to a shared
 * base group, so moving a base unit shifts distances in many of them. The last test goes through
 * runScenario instead, to check on which frame the visit happens.
 */
#include "workers/scv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace {

using namespace vtest;
using testing::ElementsAre;
using testing::IsEmpty;

// Replaces the units of base with the same id by a merge with the change, adds the others; a
// change {"id": N, "remove": true} drops unit N.
json withUnits(json units, const vtest::UnitList& changes) {
  // Changes apply in sequence to the list as it then stands, so a second change with the same id
  // lands on the unit the first one added or altered. The lookup is repeated for each change
  // because erase and push_back can invalidate iterators.
  for (const json& change : changes.entries) {
    auto same = std::find_if(units.begin(), units.end(),
                             [&](const json& unit) { return unit["id"] == change["id"]; });
    // A remove entry whose id is not in the list does nothing, so a mistyped id would leave the
    // unit in place without any message.
    if (change.value("remove", false)) {
      if (same != units.end()) units.erase(same);
    } else if (same != units.end()) {
      // The merge works on top-level keys: flags is replaced as a whole, while keys the change
      // leaves out keep their old value. To clear a flag a case must pass an empty array, as "one
      // miner on one field" does for SCV 3.
      same->update(change);
    } else {
      units.push_back(change);
    }
  }
  return units;
}

// SCV 1 (idle) is the elected builder of a mining group: SCVs 2 and 3 mine beside it. Mineral
// field 4 and Command Center 20 are within 640 pixels of all three.
json ladderUnits() {
  // Many case units share x = 700 with SCV 1, so their distance is the difference in y: a unit at
  // (700, 800) is 200 pixels away. Moving SCV 1 would shift the boundary cases off their limits.
  return {own(1, "Terran SCV", 700, 600), own(2, "Terran SCV", 600, 600, {{"flags", {"gatheringMinerals"}}}),
          own(3, "Terran SCV", 610, 600, {{"flags", {"gatheringMinerals"}}}),
          neutral(4, "Resource Mineral Field", 650, 400), own(20, "Terran Command Center", 650, 250)};
}

// Moves SCV 3 out to the rim, so that SCV 1 is no longer the one elected.
const json NotElected = own(3, "Terran SCV", 900, 600, {{"flags", {"gatheringMinerals"}}});

// They stand 141 to 156 pixels from SCV 1. With these three it still fights the zergling; Marine
// 14 beside them makes four and it mines instead, while a fourth at (1800, 1800) does not count.
json threeMarines() {
  return {own(11, "Terran Marine", 800, 700), own(12, "Terran Marine", 810, 700),
          own(13, "Terran Marine", 820, 700)};
}

// Ids are not compared here, so both lists must use different ones unless the result later passes
// through withUnits, which merges repeats.
json concat(vtest::UnitList a, const json& b) {
  for (const json& item : b) a.entries.push_back(item);
  return a.entries;
}

// Takes ids 40 to 48 at x 1200 to 1584, clear of the ids in ladderUnits and promotionUnits, so the
// list can be joined to either without replacing a unit.
json nineTanks() {
  json tanks = json::array();
  for (int i = 0; i < 9; ++i)
    tanks.push_back(own(40 + i, "Terran Siege Tank Tank Mode", 1200 + 48 * i, 1800));
  return tanks;
}

// The changes are laid over ladderUnits by withUnits, self holds the player's resources and
// supply, and refuse lists patterns for orders the scenario turns down. A case that omits refuse
// gets the empty array, and the loop then sets no refusals.
struct LadderCase {
  const char* name;
  vtest::UnitList changes;
  json self;
  std::vector<std::string> orders;  // of SCV 1; an entry ending in '*' matches any order it begins
  json refuse = json::array();
};

// An entry without a final '*' must match the whole text, including any target or tile. The '*' is
// for orders whose site the case does not pin down, such as "build Terran Barracks*".
void expectOrders(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  // A length mismatch leaves this function at once, which keeps expected[i] below within bounds.
  // The caller carries on, so its duty check still runs and reports.
  ASSERT_EQ(actual.size(), expected.size()) << testing::PrintToString(actual);
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const std::string& pattern = expected[i];
    if (!pattern.empty() && pattern.back() == '*') {
      EXPECT_THAT(actual[i], testing::StartsWith(pattern.substr(0, pattern.size() - 1))) << "order " << i;
    } else {
      EXPECT_EQ(actual[i], pattern) << "order " << i;
    }
  }
}

// Refused orders are recorded too, so a run of failed build attempts has to be spelled out in the
// expected list, one entry per site tried.
std::vector<std::string> times(int count, const std::string& order) {
  return std::vector<std::string>(count, order);
}

// The list is taken by value so that a temporary can be extended: then(times(45, "build Terran
// Supply Depot*"), "rightClick 4") expects 46 orders, the mining order last.
std::vector<std::string> then(std::vector<std::string> list, const std::string& order) {
  list.push_back(order);
  return list;
}

// It stands 200 pixels straight below SCV 1, inside the range for self-defence; the case at 224
// shows where the SCV stops reacting.
const json Zergling200 = enemy(7, "Zerg Zergling", 700, 800);
// What makes it abandoned is completed being false without the beingConstructed flag; with that
// flag SCV 1 leaves it alone. At 300 pixels it is within the limit of 320, which itself is already
// too far.
const json AbandonedBunker = own(5, "Terran Bunker", 700, 900, {{"completed", false}});
const json DamagedDepot = own(8, "Terran Supply Depot", 900, 900, {{"hp", 325}});  // 0.65 of 500

TEST(ScvLadderTest, EachStepEndsTheVisitOnlyWhenItShould) {
  // Several cases sit in pairs around a limit, and the limit itself does not trigger the step: a
  // Bunker at 315 of 350 is exactly 0.9 and a depot at 350 of 500 exactly 0.7, so neither is
  // repaired. Where a step does not apply, the expected order is usually "rightClick 4", the
  // mining at the end of the ladder; an empty list means the visit ended without an order. For the
  // supply case, pixel (401, 469) divided by 32 gives build tile [12,14].
  const std::vector<LadderCase> cases{
      {"idle worker mines", {}, {}, {"rightClick 4"}},
      // In training or constructing: no order.
      {"still in training",
       {own(1, "Terran SCV", 700, 600, {{"completed", false}, {"flags", {"beingConstructed"}}})},
       {},
       {}},
      {"constructing", {own(1, "Terran SCV", 700, 600, {{"flags", {"constructing"}}})}, {}, {}},
      // The elected SCV takes up an abandoned Bunker within 320 pixels.
      {"abandoned bunker, elected", {AbandonedBunker}, {}, {"rightClick 5"}},
      {"abandoned bunker, not elected", {AbandonedBunker, NotElected}, {}, {"rightClick 4"}},
      {"abandoned bunker at exactly 320",
       {own(5, "Terran Bunker", 700, 920, {{"completed", false}})},
       {},
       {"rightClick 4"}},
      {"bunker still being built",
       {own(5, "Terran Bunker", 700, 900, {{"completed", false}, {"flags", {"beingConstructed"}}})},
       {},
       {"rightClick 4"}},
      {"repairing SCV takes up an abandoned bunker",
       {AbandonedBunker, own(1, "Terran SCV", 700, 600, {{"flags", {"repairing"}}})},
       {},
       {"rightClick 5"}},
      // A repair under way runs to its end.
      {"repairing", {own(1, "Terran SCV", 700, 600, {{"flags", {"repairing"}}})}, {{"minerals", 500}}, {}},
      // Any SCV near a manned Bunker below 0.9 repairs it. Bunker at 0.8 of 350 hit points; no election
      // needed.
      {"manned damaged bunker",
       {own(5, "Terran Bunker", 700, 900, {{"hp", 280}}),
        own(6, "Terran Marine", 700, 900, {{"loadedIn", 5}}), NotElected},
       {{"minerals", 16}},
       {"repair 5"}},
      {"manned damaged bunker, 15 minerals",
       {own(5, "Terran Bunker", 700, 900, {{"hp", 280}}),
        own(6, "Terran Marine", 700, 900, {{"loadedIn", 5}})},
       {{"minerals", 15}},
       {"rightClick 4"}},
      {"empty damaged bunker",
       {own(5, "Terran Bunker", 700, 900, {{"hp", 280}})},
       {{"minerals", 16}},
       {"rightClick 4"}},
      {"manned bunker at 0.9",
       {own(5, "Terran Bunker", 700, 900, {{"hp", 315}}),
        own(6, "Terran Marine", 700, 900, {{"loadedIn", 5}})},
       {{"minerals", 16}},
       {"rightClick 4"}},
      // Self-defence, only when few Marines and no Bunker with two inside guard the base.
      {"zergling at 200, three marines", concat({Zergling200}, threeMarines()), {}, {"attack 7"}},
      {"zergling at 200, four marines",
       concat({Zergling200, own(14, "Terran Marine", 830, 700)}, threeMarines()),
       {},
       {"rightClick 4"}},
      {"zergling at 200, three marines near and one far",
       concat({Zergling200, own(14, "Terran Marine", 1800, 1800)}, threeMarines()),
       {},
       {"attack 7"}},
      {"zergling at 224",
       concat({enemy(7, "Zerg Zergling", 700, 824)}, threeMarines()),
       {},
       {"rightClick 4"}},
      {"zergling at 200, nearest bunker holds two",
       concat({Zergling200, own(5, "Terran Bunker", 300, 900),
               own(15, "Terran Marine", 300, 900, {{"loadedIn", 5}}),
               own(16, "Terran Marine", 300, 900, {{"loadedIn", 5}})},
              threeMarines()),
       {},
       {"rightClick 4"}},
      {"zergling at 200, nearest bunker holds one",
       {Zergling200, own(5, "Terran Bunker", 300, 900),
        own(15, "Terran Marine", 300, 900, {{"loadedIn", 5}})},
       {},
       {"attack 7"}},
      {"zergling at 200, a farther bunker holds two",
       {Zergling200, own(5, "Terran Bunker", 300, 900), own(15, "Terran Marine", 300, 900, {{"loadedIn", 5}}),
        own(25, "Terran Bunker", 1800, 1800), own(26, "Terran Marine", 1800, 1800, {{"loadedIn", 25}}),
        own(27, "Terran Marine", 1800, 1800, {{"loadedIn", 25}})},
       {},
       {"attack 7"}},
      // The Command Center is 600 pixels from the zergling but 800 from the SCV.
      {"zergling at 200, only the zergling near a command center",
       {Zergling200, own(20, "Terran Command Center", 700, 1400)},
       {},
       {"rightClick 4"}},
      {"zergling at 200, no command center near",
       {Zergling200, {{"id", 20}, {"remove", true}}},
       {},
       {"rightClick 4"}},
      // The elected SCV repairs a damaged building nearby.
      {"damaged depot, elected", {DamagedDepot}, {{"minerals", 25}}, {"repair 8"}},
      {"damaged depot, 24 minerals", {DamagedDepot}, {{"minerals", 24}}, {"rightClick 4"}},
      {"damaged depot, not elected", {DamagedDepot, NotElected}, {{"minerals", 25}}, {"rightClick 4"}},
      {"depot at exactly 0.7",
       {own(8, "Terran Supply Depot", 900, 900, {{"hp", 350}})},
       {{"minerals", 25}},
       {"rightClick 4"}},
      {"damaged depot being healed",
       {own(8, "Terran Supply Depot", 900, 900, {{"hp", 325}, {"flags", {"beingHealed"}}})},
       {{"minerals", 25}},
       {"rightClick 4"}},
      {"damaged marine is no building",
       {own(8, "Terran Marine", 900, 900, {{"hp", 20}})},
       {{"minerals", 25}},
       {"rightClick 4"}},
      {"damaged depot at 640",
       {own(8, "Terran Supply Depot", 1340, 600, {{"hp", 325}})},
       {{"minerals", 25}},
       {"rightClick 4"}},
      // Construction. The first depot site around Command Center 20: midpoint (650, 325), 288 pixels out at
      // -120 degrees from straight up is (401, 469).
      {"supply short",
       {},
       {{"minerals", 100}, {"supplyTotal", 18}, {"supplyUsed", 14}},
       {"build Terran Supply Depot [12,14]"}},
      {"every depot site refused, then the barracks",
       {own(9, "Terran Supply Depot", 1800, 1800)},
       {{"minerals", 150}, {"supplyTotal", 18}, {"supplyUsed", 14}},
       then(times(45, "build Terran Supply Depot*"), "build Terran Barracks*"),
       {{{"order", "build"}, {"type", "Terran Supply Depot"}}}},
      {"every site refused, back to mining",
       {},
       {{"minerals", 100}, {"supplyTotal", 18}, {"supplyUsed", 14}},
       then(times(45, "build Terran Supply Depot*"), "rightClick 4"),
       {{{"order", "build"}}}},
      // Nine tanks but no Factory: no escort is made, so the late rules run.
      {"starport after no promotion",
       nineTanks(),
       {{"minerals", 150}, {"gas", 100}, {"supplyTotal", 400}, {"supplyUsed", 10}},
       {"build Terran Starport*"}},
  };
  // Each case gets its own session, so neither orders nor duties carry over from the case before.
  for (const LadderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Changes go over the base group first; self and refuse are then added to the same scenario
    // before text() is taken.
    Scenario scenario = terranWithoutStock(withUnits(ladderUnits(), c.changes));
    scenario.self(c.self);
    if (!c.refuse.empty()) scenario.refuse(c.refuse);
    vtest::ScenarioSession session(scenario.text());
    controlScv(session.unit(1), session.module());
    expectOrders(describedOrdersOf(session, 1), c.orders);
    // No case here may end in escort duty, not even the one with nine tanks, which has no Factory.
    // The duty tells an empty order list caused by training, constructing or repairing from one
    // caused by a promotion.
    EXPECT_EQ(session.module().scvStates.at(session.unit(1)), ScvDuty::Worker);
  }
}

// SCV 1 can be spared: its two neighbours mine the one field near it, no Refinery is near, and a
// Factory and a tank stand far off.
json promotionUnits() {
  // Ids 30 and 31 are new to the base group, so both units are appended. Two miners on one field
  // are enough to spare SCV 1; with SCV 3 idle there is one miner, and it stays a worker.
  return withUnits(ladderUnits(), {own(30, "Terran Factory", 1800, 1800),
                                   own(31, "Terran Siege Tank Tank Mode", 1600, 1800)});
}

// Each refusal starts from the group that does lead to promotion and takes away one condition, so
// a failing case points at the condition it names.
TEST(ScvEscortTest, PromotionNeedsASpareElectedSCVAndAnUnescortedTank) {
  struct Case {
    const char* name;
    vtest::UnitList changes;
    // Maps a unit id to a duty number, where 1 stands for Escort. In "every tank escorted", SCV 9
    // already has that duty and tank 31 is the one tank, so no further escort is wanted.
    json scvStates;
    bool promoted;
  };
  const std::vector<Case> cases{
      {"spare SCV", {}, json::object(), true},
      {"every tank escorted", {own(9, "Terran SCV", 1800, 1600)}, {{"9", 1}}, false},
      {"no factory", {{{"id", 30}, {"remove", true}}}, json::object(), false},
      {"one miner on one field",
       {own(3, "Terran SCV", 610, 600, {{"flags", json::array()}})},
       json::object(),
       false},
      {"refinery near, no gas crew", {own(32, "Terran Refinery", 1024, 640)}, json::object(), false},
      {"refinery near, gas crew of three",
       // Carrying gas keeps the crew out of the election.
       {own(32, "Terran Refinery", 1024, 640),
        own(33, "Terran SCV", 900, 700, {{"flags", {"gatheringGas", "carryingGas"}}}),
        own(34, "Terran SCV", 910, 700, {{"flags", {"gatheringGas", "carryingGas"}}}),
        own(35, "Terran SCV", 920, 700, {{"flags", {"gatheringGas", "carryingGas"}}})},
       json::object(),
       true},
      {"not elected", {NotElected}, json::object(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario = terranWithoutStock(withUnits(promotionUnits(), c.changes));
    // Duties are given to the module only if the case has some; otherwise every SCV starts without
    // a preset entry.
    if (!c.scvStates.empty()) scenario.module({{"scvStates", c.scvStates}});
    vtest::ScenarioSession session(scenario.text());
    controlScv(session.unit(1), session.module());
    EXPECT_EQ(session.module().scvStates.at(session.unit(1)), c.promoted ? ScvDuty::Escort : ScvDuty::Worker);
    // Promotion uses up the visit, hence no order. When it is refused the SCV goes on to later
    // steps, and this test leaves those orders unchecked.
    if (c.promoted) {
      EXPECT_THAT(describedOrdersOf(session, 1), IsEmpty());
    }
  }
}

// In each case two steps have their conditions met, and the expected order and duty show which one
// ran. If the order of the ladder changes, these cases are the ones that should fail.
TEST(ScvLadderTest, WhenTwoStepsApplyTheEarlierWins) {
  struct Case {
    const char* name;
    // The complete unit list, not changes to ladderUnits, because the cases start from different
    // groups.
    vtest::UnitList units;
    json self;
    std::vector<std::string> orders;
    ScvDuty duty;
  };
  // The Bunker is at 280 of 350, or 0.8, and holds one Marine. One inside is enough to make it
  // worth repairing, but too few to rule out self-defence, so with Zergling200 both steps apply.
  const json mannedDamagedBunker = {own(5, "Terran Bunker", 700, 900, {{"hp", 280}}),
                                    own(6, "Terran Marine", 700, 900, {{"loadedIn", 5}})};
  // Leaves 4 supply free. The 100 minerals pay for a new depot and also exceed the 25 a depot
  // repair needs, so in "the depot before a new one" money does not decide the outcome.
  const json supplyShort = {{"minerals", 100}, {"supplyTotal", 18}, {"supplyUsed", 14}};
  // Everything up to the Factory rule is built or barred, so only the Factory rule holds.
  json factoryDue = promotionUnits();
  // The id and x position come from the list size before the push. The list starts with seven
  // units, so the first building gets id 57 at x 1736 and the last id 61 at x 1928; the growing
  // size keeps the two Bunkers apart. Factory 30 is already there, so the rule under test asks for
  // another one.
  for (const char* type :
       {"Terran Barracks", "Terran Bunker", "Terran Bunker", "Terran Academy", "Terran Armory"})
    factoryDue.push_back(own(50 + int(factoryDue.size()), type, 1400 + 48 * int(factoryDue.size()), 1900));
  const std::vector<Case> cases{
      {"a repairing SCV leaves the manned bunker",
       withUnits(ladderUnits(),
                 concat({own(1, "Terran SCV", 700, 600, {{"flags", {"repairing"}}})}, mannedDamagedBunker)),
       {{"minerals", 16}},
       {},
       ScvDuty::Worker},
      {"the manned bunker before the zergling",
       withUnits(ladderUnits(), concat({Zergling200}, mannedDamagedBunker)),
       {{"minerals", 16}},
       {"repair 5"},
       ScvDuty::Worker},
      {"the zergling before the depot",
       withUnits(ladderUnits(), {Zergling200, DamagedDepot}),
       {{"minerals", 25}},
       {"attack 7"},
       ScvDuty::Worker},
      {"the depot before a new one",
       withUnits(ladderUnits(), {DamagedDepot}),
       supplyShort,
       {"repair 8"},
       ScvDuty::Worker},
      {"a new depot before escort duty",
       promotionUnits(),
       supplyShort,
       {"build Terran Supply Depot [12,14]"},
       ScvDuty::Worker},
      {"the Factory rule before escort duty too",
       factoryDue,
       {{"minerals", 200}, {"gas", 100}, {"supplyTotal", 400}, {"supplyUsed", 10}},
       {"build Terran Factory*"},
       ScvDuty::Worker},
      {"escort duty before the Starport",
       concat(concat(promotionUnits(), nineTanks()), json::array({own(60, "Terran Armory", 1400, 1900)})),
       {{"minerals", 150}, {"gas", 100}, {"supplyTotal", 400}, {"supplyUsed", 10}},
       {},
       ScvDuty::Escort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(terranWithoutStock(c.units).self(c.self).text());
    controlScv(session.unit(1), session.module());
    expectOrders(describedOrdersOf(session, 1), c.orders);
    // Needed beside the orders: a promoted SCV and one left to its repair both show an empty list,
    // and the duty alone separates them.
    EXPECT_EQ(session.module().scvStates.at(session.unit(1)), c.duty);
  }
}

// The first session makes two visits to the same SCV, since promotion and the first escort order
// fall on separate visits. The second session starts with the duty already set and the SCV
// repairing.
TEST(ScvEscortTest, ANewEscortActsOnItsNextVisitAndFinishesItsRepairs) {
  vtest::ScenarioSession session(terranWithoutStock(promotionUnits()).text());
  BWAPI::Unit* scv = session.unit(1);
  controlScv(scv, session.module());
  // Stops the test if the promotion failed, because the next visit would then show a worker's
  // order.
  ASSERT_EQ(session.module().scvStates.at(scv), ScvDuty::Escort);
  EXPECT_THAT(describedOrdersOf(session, 1), IsEmpty());
  // Every start location is explored and no enemy base is known: it goes to the tank.
  controlScv(scv, session.module());
  // The session keeps the orders of both visits, so a single entry also confirms that the first
  // visit added none.
  EXPECT_THAT(describedOrdersOf(session, 1), ElementsAre("rightClick 31"));

  vtest::ScenarioSession repairing(
      terranWithoutStock(
          withUnits(promotionUnits(), {own(1, "Terran SCV", 700, 600, {{"flags", {"repairing"}}})}))
          .module({{"scvStates", {{"1", 1}}}})
          .text());
  // The escort would otherwise head for tank 31 as above; the repairing flag is what keeps the
  // list empty.
  controlScv(repairing.unit(1), repairing.module());
  EXPECT_THAT(describedOrdersOf(repairing, 1), IsEmpty());
}

// No enemy base spot is given, so there is no direction from which to work out a place behind a
// tank, and the SCV is sent to the tank itself.
TEST(ScvEscortTest, WithoutADestinationFollowsTheNearerTank) {
  struct Case {
    const char* name;
    int siegeX, siegeY, tankX, tankY;  // the SCV stands at (1000, 1000)
    std::string order;
  };
  // Unit 2 is the tank in siege mode and unit 3 the one in tank mode. In the tie both are 250
  // pixels away, one below and one to the right.
  const std::vector<Case> cases{
      {"siege mode nearer", 1000, 1200, 1000, 1300, "rightClick 2"},
      {"tank mode nearer", 1000, 1300, 1000, 1200, "rightClick 3"},
      {"equal: tank mode", 1000, 1250, 1250, 1000, "rightClick 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(
        terranWithoutStock({own(1, "Terran SCV", 1000, 1000),
                            own(2, "Terran Siege Tank Siege Mode", c.siegeX, c.siegeY),
                            own(3, "Terran Siege Tank Tank Mode", c.tankX, c.tankY)})
            .module({{"scvStates", {{"1", 1}}}})
            .text());
    controlScv(session.unit(1), session.module());
    EXPECT_THAT(describedOrdersOf(session, 1), ElementsAre(c.order));
  }
}

// Tank 2 at (1000, 1000), the enemy base straight east at (1800, 1000): the first spot behind the
// tank is 160 pixels back at -45 degrees, (886.9, 1113.1); the second at -22.5 degrees,
// (852.2, 1061.2).
TEST(ScvEscortTest, KeepsStationBetween64And160PixelsBehindItsTank) {
  // Both ends of the band count as on station: at 64 and at 160 the SCV gets no order, at 50 and
  // 170 it is sent to the spot. Offsets of 160 * sin 45 = 113.1 pixels give (886.9, 1113.1), and
  // the order carries the truncated (886, 1113).
  struct Case {
    const char* name;
    int distance;  // SCV straight below the tank
    json map;
    json tank;
    std::vector<std::string> orders;
  };
  const json healthyTank = own(2, "Terran Siege Tank Tank Mode", 1000, 1000);
  // Unwalkable areas are rectangles in walk tiles of 8 pixels. 886 / 8 = 110 and 1113 / 8 = 139,
  // so {110, 139, 110, 139} blocks exactly the first spot. Columns 0 to 124 cover x up to 999, all
  // the ground west of the tank, and the SCV falls back to the tank itself. The damaged tank is
  // tested at 100, where a healthy one would bring no order.
  const std::vector<Case> cases{
      {"at 100", 100, {}, healthyTank, {}},
      {"at 64", 64, {}, healthyTank, {}},
      {"at 160", 160, {}, healthyTank, {}},
      {"at 50", 50, {}, healthyTank, {"rightClick [886,1113]"}},
      {"at 170", 170, {}, healthyTank, {"rightClick [886,1113]"}},
      {"first spot unwalkable",
       170,
       {{"unwalkable", {{110, 139, 110, 139}}}},
       healthyTank,
       {"rightClick [852,1061]"}},
      {"no walkable spot", 170, {{"unwalkable", {{0, 0, 124, 255}}}}, healthyTank, {"rightClick 2"}},
      {"damaged tank",
       100,
       {},
       own(2, "Terran Siege Tank Tank Mode", 1000, 1000, {{"hp", 100}}),
       {"repair 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario = terranWithoutStock({own(1, "Terran SCV", 1000, 1000 + c.distance), c.tank});
    scenario.module({{"scvStates", {{"1", 1}}}, {"enemyBaseSpots", {{1800, 1000}}}});
    // A case without a map entry holds an empty value and keeps the scenario's own map.
    if (!c.map.empty()) scenario.map(c.map);
    vtest::ScenarioSession session(scenario.text());
    controlScv(session.unit(1), session.module());
    EXPECT_EQ(describedOrdersOf(session, 1), c.orders);
  }
}

TEST(ScvEscortTest, ASpotJustOffTheMapsLeftEdgeIsNoCandidate) {
  // Tank at (110, 500), base due east. The first spot, (-3.1, 613.1), would truncate into walk
  // tile 0 although it lies off the map; the first spot on the map is 144 pixels back at -45
  // degrees, (8.2, 601.8).
  vtest::ScenarioSession session(
      terranWithoutStock({own(1, "Terran SCV", 110, 670), own(2, "Terran Siege Tank Tank Mode", 110, 500)})
          .module({{"scvStates", {{"1", 1}}}, {"enemyBaseSpots", {{1800, 500}}}})
          .text());
  // The SCV stands 170 pixels from the tank, outside the band, so it has to look for a spot. At
  // 160 pixels back, -22.5 degrees is no help either: x would be 110 - 147.8 = -37.8.
  controlScv(session.unit(1), session.module());
  EXPECT_THAT(describedOrdersOf(session, 1), ElementsAre("rightClick [8,601]"));
}

TEST(ScvEscortTest, EscortsNearerTheDestinationTakeTheNearerTanks) {
  // Two escorts, two tanks: one SCV per tank. SCV 4 is nearer the base at (1800, 1000) and keeps
  // with tank 2; SCV 1 ranks second and keeps with tank 3, 160 pixels behind it.
  vtest::ScenarioSession session(
      terranWithoutStock({own(1, "Terran SCV", 900, 1200), own(4, "Terran SCV", 1700, 1000),
                          own(2, "Terran Siege Tank Tank Mode", 1500, 1000),
                          own(3, "Terran Siege Tank Siege Mode", 1000, 1000)})
          .module({{"scvStates", {{"1", 1}, {"4", 1}}}, {"enemyBaseSpots", {{1800, 1000}}}})
          .text());
  // Both escorts are more than 160 pixels from the tank they are expected to keep with, SCV 1 at
  // 224 and SCV 4 at 200, so each one must issue an order that reveals its tank.
  controlScv(session.unit(1), session.module());
  controlScv(session.unit(4), session.module());
  EXPECT_THAT(describedOrdersOf(session, 1), ElementsAre("rightClick [886,1113]"));
  EXPECT_THAT(describedOrdersOf(session, 4), ElementsAre("rightClick [1386,1113]"));

  // Four SCVs on two tanks, two per tank: ranks 1 to 4 give tank indexes 1/2, 2/2, 3/2, 4/2, that
  // is 1 (for 0), 1, 1 and 2, so only the last SCV keeps with the farther tank 3.
  vtest::ScenarioSession four(
      terranWithoutStock({own(1, "Terran SCV", 1700, 1000), own(4, "Terran SCV", 1700, 1100),
                          own(5, "Terran SCV", 1200, 1200), own(6, "Terran SCV", 900, 1200),
                          own(2, "Terran Siege Tank Tank Mode", 1500, 1000),
                          own(3, "Terran Siege Tank Siege Mode", 1000, 1000)})
          .module(
              {{"scvStates", {{"1", 1}, {"4", 1}, {"5", 1}, {"6", 1}}}, {"enemyBaseSpots", {{1800, 1000}}}})
          .text());
  // Distances to the base are 100, 141, 632 and 922 pixels, which gives ranks 1 to 4 in this
  // order. Moving an SCV may change its rank and with it the expected tank.
  for (int id : {1, 4, 5, 6}) controlScv(four.unit(id), four.module());
  EXPECT_THAT(describedOrdersOf(four, 1), ElementsAre("rightClick [1386,1113]"));
  EXPECT_THAT(describedOrdersOf(four, 4), ElementsAre("rightClick [1386,1113]"));
  EXPECT_THAT(describedOrdersOf(four, 5), ElementsAre("rightClick [1386,1113]"));
  EXPECT_THAT(describedOrdersOf(four, 6), ElementsAre("rightClick [886,1113]"));
}

TEST(ScvEscortTest, TankShareSurvivesZeroCounts) {
  // No tank at all, and fewer SCVs than tanks: both shares would divide by zero unraised.
  struct Case {
    const char* name;
    json tanks;
    std::vector<std::string> orders;
  };
  // With one SCV and two tanks the share 1 / 2 is 0 and is raised to 1, so rank 1 gives tank index
  // 1, the tank nearer the base. That is tank 2, although tank 3 stands closer to the SCV. Without
  // a tank the escort gets no order.
  const std::vector<Case> cases{
      {"no tank", json::array(), {}},
      {"one SCV, two tanks",
       {own(2, "Terran Siege Tank Tank Mode", 1500, 1000),
        own(3, "Terran Siege Tank Siege Mode", 1000, 1000)},
       {"rightClick [1386,1113]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario = terranWithoutStock(concat(json::array({own(1, "Terran SCV", 1000, 1200)}), c.tanks));
    scenario.module({{"scvStates", {{"1", 1}}}, {"enemyBaseSpots", {{1800, 1000}}}});
    vtest::ScenarioSession session(scenario.text());
    controlScv(session.unit(1), session.module());
    EXPECT_EQ(describedOrdersOf(session, 1), c.orders);
  }
}

// SCV 1 at (700, 600); Refinery 5 and the gas crew (SCVs 21 to 24) within 640 of it.
TEST(ScvGatherTest, KeepsAboutThreeSCVsOnGas) {
  // gasCrew counts the other SCVs on gas; SCV 1 comes on top of them, with the state given in scv.
  struct Case {
    const char* name;
    json scv;
    int gasCrew;
    json refinery;
    std::vector<std::string> orders;
    vtest::UnitList more = json::array();  // further units
  };
  const json onItsWayToGas =
      own(1, "Terran SCV", 700, 600, {{"order", "MoveToGas"}, {"target", 5}, {"flags", {"gatheringGas"}}});
  // Unlike the SCV on its way, this one names no target; both must still go back to minerals when
  // the crew is four.
  const json waitingForGas =
      own(1, "Terran SCV", 700, 600, {{"order", "WaitForGas"}, {"flags", {"gatheringGas"}}});
  const json mining = own(1, "Terran SCV", 700, 600, {{"flags", {"gatheringMinerals"}}});
  const json idle = own(1, "Terran SCV", 700, 600);
  const json refinery = own(5, "Terran Refinery", 1024, 640);
  // Without a crew a finished Refinery would be short of workers, so this case shows that one
  // under construction draws none.
  const json startedRefinery =
      own(5, "Terran Refinery", 1024, 640, {{"completed", false}, {"flags", {"beingConstructed"}}});
  // A crew of four sends SCV 1 away and a crew of two draws a miner in; at three neither a gas
  // worker nor a miner moves. In the last case Refinery 6 is 141 pixels away and Refinery 5 is
  // 326, so the miner picks 6.
  const std::vector<Case> cases{
      {"four on gas: back to minerals", onItsWayToGas, 4, refinery, {"rightClick 4"}},
      {"four on gas, waiting: back to minerals", waitingForGas, 4, refinery, {"rightClick 4"}},
      {"three on gas: stays", onItsWayToGas, 3, refinery, {}},
      {"two on gas: a miner joins", mining, 2, refinery, {"rightClick 5"}},
      {"three on gas: a miner stays", mining, 3, refinery, {}},
      {"three on gas: idle goes mining", idle, 3, refinery, {"rightClick 4"}},
      {"refinery still being started: idle goes mining", idle, 0, startedRefinery, {"rightClick 4"}},
      {"two on gas: a miner joins the nearer refinery",
       mining,
       2,
       refinery,
       {"rightClick 6"},
       {own(6, "Terran Refinery", 800, 700)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json units = concat({c.scv, neutral(4, "Resource Mineral Field", 650, 400), c.refinery}, c.more.entries);
    // The crew takes ids from 21 up and stands 224 to 251 pixels from SCV 1, so all of them are
    // near enough to be counted.
    for (int i = 0; i < c.gasCrew; ++i)
      units.push_back(own(21 + i, "Terran SCV", 900 + 10 * i, 700, {{"flags", {"gatheringGas"}}}));
    vtest::ScenarioSession session(terranWithoutStock(units).text());
    controlScv(session.unit(1), session.module());
    EXPECT_EQ(describedOrdersOf(session, 1), c.orders);
  }
}

TEST(ScvSchedulingTest, TheFortiethFramePassHandsSCVsToTheLadder) {
  Scenario scenario = terranWithoutStock(ladderUnits());
  // Two frames are played: 40, on which the visit is due, and 48, on which it must not recur.
  scenario.run({{{"event", "frame"}, {"frame", 40}}, {{"event", "frame"}, {"frame", 48}}});
  const vtest::ScenarioOutput output = vtest::runScenario(scenario.text());
  // If the run itself failed, its error text is shown and the order list is not examined.
  ASSERT_EQ(output.exitCode, 0) << output.error;
  std::vector<std::string> scvOrders;
  for (const json& line : output.orders) {
    // SCVs 2 and 3 may get orders as well, so the list is narrowed to SCV 1. The frame number goes
    // in front of each order so that the comparison covers the time as well as the order.
    if (line["unit"] == 1)
      scvOrders.push_back(std::to_string(line["frame"].get<int>()) + " " + describeOrder(line));
  }
  // Frame 48 runs only the 8-frame pass, which has no SCV row.
  EXPECT_THAT(scvOrders, ElementsAre("40 rightClick 4"));
}

}  // namespace
