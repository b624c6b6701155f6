#include "units/wraith_battlecruiser.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace {

using namespace vtest;

// Right half of the map (x >= 1024) out of sight.
const json HalfHidden = {{"map", {{"visible", {{0, 0, 31, 63}}}}}};

// Calls the routine repeatedly, each time on a fresh session of the same state (an accepted move
// would show the unit moving to the next call), so that each call draws afresh, and checks that
// every call sent the unit into the hidden half.
template <typename Routine>
void expectMovesIntoHiddenHalf(const std::string& text, Routine routine) {
  constexpr int Calls = 30;
  std::vector<json> orders;
  for (int call = 0; call < Calls; ++call) {
    vtest::ScenarioSession session(text);
    routine(session);
    for (const json& order : briefOrdersOf(session, 1)) orders.push_back(order);
  }
  ASSERT_EQ(orders.size(), std::size_t{Calls});
  for (const json& order : orders) {
    ASSERT_EQ(order.at("order"), "rightClick");
    EXPECT_GE(order.at("position")[0].get<int>(), 1024);
    EXPECT_LT(order.at("position")[0].get<int>(), 2048);
    EXPECT_GE(order.at("position")[1].get<int>(), 0);
    EXPECT_LT(order.at("position")[1].get<int>(), 2048);
  }
}

std::vector<json> runWraith(const std::string& text) {
  vtest::ScenarioSession session(text);
  controlWraith(session.unit(1), session.module());
  return briefOrdersOf(session, 1);
}

struct WraithCase {
  const char* name;
  int threatDistance = 0;  // 0: no threat
  bool moving = false;
  bool homeKnown = false;
  std::vector<json> expected;
};

TEST(Wraith, FleesHomeFromThreatsStrictlyWithin320) {
  const WraithCase cases[] = {
      {.name = "threat at 300 while moving",
       .threatDistance = 300,
       .moving = true,
       .homeKnown = true,
       .expected = {rightClickAt(200, 200)}},
      {.name = "threat at 320 while moving",
       .threatDistance = 320,
       .moving = true,
       .homeKnown = true,
       .expected = {}},
      {.name = "threat at 300, no home spot", .threatDistance = 300, .expected = {}},
      {.name = "no threat, moving", .moving = true, .homeKnown = true, .expected = {}},
  };
  for (const WraithCase& c : cases) {
    SCOPED_TRACE(c.name);
    json units = json::array(
        {own(1, "Terran Wraith", 500, 500, c.moving ? json{{"flags", {"moving"}}} : json::object())});
    if (c.threatDistance > 0) units.push_back(enemy(30, "Zerg Hydralisk", 500 + c.threatDistance, 500));
    const json module = c.homeKnown ? json{{"ownBaseSpots", {{200, 200}, {900, 100}}}} : json::object();
    // Half the map hidden: an idle Wraith would fly off, so an empty answer means it held.
    EXPECT_EQ(runWraith(versus("Terran", "Zerg", units).module(module).with(HalfHidden).text()), c.expected);
  }
}

TEST(Wraith, IdleWraithFliesToAHiddenPointOrStaysWhenAllIsInSight) {
  const json units = json::array({own(1, "Terran Wraith", 500, 500)});
  EXPECT_TRUE(runWraith(versus("Terran", "Zerg", units).text()).empty());
  expectMovesIntoHiddenHalf(
      versus("Terran", "Zerg", units).with(HalfHidden).text(),
      [](vtest::ScenarioSession& session) { controlWraith(session.unit(1), session.module()); });
}

std::vector<json> runBattlecruiser(const std::string& text) {
  vtest::ScenarioSession session(text);
  controlBattlecruiser(session.game(), session.unit(1));
  return briefOrdersOf(session, 1);
}

TEST(Battlecruiser, AttacksTheNearestEnemyOfAnyKindWhateverTheAnswer) {
  // A Larva and a Hatchery count as readily as an army unit; the refused attack still ends the call.
  const json units = {own(1, "Terran Battlecruiser", 500, 500), enemy(30, "Zerg Hatchery", 900, 500),
                      enemy(31, "Zerg Larva", 1500, 500), enemy(32, "Zerg Hydralisk", 1600, 500)};
  EXPECT_EQ(runBattlecruiser(versus("Terran", "Zerg", units).text()), std::vector<json>{attackUnit(30)});
  const json refuse = {{"accept", "all"}, {"refuse", {{{"order", "attack"}}}}};
  EXPECT_EQ(
      runBattlecruiser(versus("Terran", "Zerg",
                              {own(1, "Terran Battlecruiser", 500, 500), enemy(31, "Zerg Larva", 900, 500)})
                           .with({{"orders", refuse}, {"map", HalfHidden.at("map")}})
                           .text()),
      std::vector<json>{attackUnit(31)});
}

TEST(Battlecruiser, WithoutEnemiesWandersOutOfSightUnlessMovingOrAllVisible) {
  const json idle = json::array({own(1, "Terran Battlecruiser", 500, 500)});
  const json moving = json::array({own(1, "Terran Battlecruiser", 500, 500, {{"flags", {"moving"}}})});
  EXPECT_TRUE(runBattlecruiser(versus("Terran", "Zerg", idle).text()).empty());
  EXPECT_TRUE(runBattlecruiser(versus("Terran", "Zerg", moving).with(HalfHidden).text()).empty());
  expectMovesIntoHiddenHalf(
      versus("Terran", "Zerg", idle).with(HalfHidden).text(),
      [](vtest::ScenarioSession& session) { controlBattlecruiser(session.game(), session.unit(1)); });
}

TEST(HiddenPoint, XIsDrawnBeforeY) {
  // 2048 x 1920 pixels, nothing in sight: the first draw is taken. The map is not square, so a
  // swapped draw order lands elsewhere.
  const json top = {{"map", {{"width", 64}, {"height", 60}, {"visible", false}}}};
  vtest::ScenarioSession session(
      versus("Terran", "Zerg", {own(1, "Terran Wraith", 500, 500)}).with(top).text());
  std::srand(7);
  const int first = std::rand();
  const int second = std::rand();
  std::srand(7);
  controlWraith(session.unit(1), session.module());
  EXPECT_EQ(briefOrdersOf(session, 1), std::vector<json>{rightClickAt(first % 2048, second % 1920)});
}

}  // namespace
