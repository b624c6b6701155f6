/*
 * Checks which orders a single controlMedic call gives in fixed scenarios. runMedic turns a case
 * into scenario text, opens a session on it, runs the controller on unit 1 and returns that unit's
 * orders. The tests compare the whole list, so an extra order fails just like a missing one.
 * Together the cases pin a priority: heal, join the Marine at the front, fall back to the nearest
 * Marine, and walk home when there are no Marines.
 */
#include "units/medic.h"

#include <gtest/gtest.h>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace {

using namespace vtest;

// Medic 1 at (500, 500); Marine 2 at full health 200 pixels away; Marine 3 next to the enemy base
// spot (1800, 500).
struct MedicCase {
  const char* name;
  json medicExtra;
  json marineTwoExtra;
  json module;
  json top;
  std::vector<json> expected;
};

std::vector<json> runMedic(const MedicCase& c, json extraUnits = json::array()) {
  json units = {own(1, "Terran Medic", 500, 500, c.medicExtra),
                own(2, "Terran Marine", 700, 500, c.marineTwoExtra), own(3, "Terran Marine", 1700, 500)};
  for (json& u : extraUnits) units.push_back(u);
  vtest::ScenarioSession session(versus("Terran", "Zerg", units).module(c.module).with(c.top).text());
  controlMedic(session.unit(1), session.module());
  return briefOrdersOf(session, 1);
}

TEST(Medic, HealsThenFollowsTheFrontLineThenTheNearestMarine) {
  // Marine 3 stands 100 pixels from this spot and Marine 2 stands 1100 away, so Marine 3 is the
  // front line although Marine 2 is nearer to the Medic.
  const json front = {{"enemyBaseSpots", {{1800, 500}}}};
  // Accepts everything but a right-click on Marine 3. The refused order still appears in the
  // expected list, followed by the fallback to Marine 2.
  const json refuseFront = {
      {"orders", {{"accept", "all"}, {"refuse", {{{"order", "rightClick"}, {"target", 3}}}}}}};
  const json wounded = {{"hp", 20}};
  const MedicCase cases[] = {
      {"wounded Marine: healed, nothing else",
       json::object(),
       wounded,
       front,
       json::object(),
       {rightClickUnit(2)}},
      {"already healing it (target): front line",
       {{"target", 2}},
       wounded,
       front,
       json::object(),
       {rightClickUnit(3)}},
      {"already healing it (order target): front line",
       {{"orderTarget", 2}},
       wounded,
       front,
       json::object(),
       {rightClickUnit(3)}},
      {"no enemy base: nearest Marine",
       json::object(),
       json::object(),
       json::object(),
       json::object(),
       {rightClickUnit(2)}},
      {"front line refused: nearest Marine",
       json::object(),
       json::object(),
       front,
       refuseFront,
       {rightClickUnit(3), rightClickUnit(2)}},
      {"already with the front line: nearest Marine",
       {{"target", 3}},
       json::object(),
       front,
       json::object(),
       {rightClickUnit(2)}},
      {"already with the nearest Marine, no home spot",
       {{"target", 2}},
       json::object(),
       json::object(),
       json::object(),
       {}},
  };
  for (const MedicCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runMedic(c), c.expected);
  }
}

TEST(Medic, FrontLineMarineMayBeInsideABunker) {
  // Marine 4 sits in Bunker 5 right at the enemy base spot; the nearest search does not skip it.
  const MedicCase c{"", json::object(), json::object(), {{"enemyBaseSpots", {{1800, 500}}}}, json::object(),
                    {}};
  // Marine 4 is 10 pixels from the spot against 100 for Marine 3, so the order names unit 4
  // itself, not the Bunker.
  const json extra = {own(5, "Terran Bunker", 1790, 500),
                      own(4, "Terran Marine", 1790, 500, {{"loadedIn", 5}})};
  EXPECT_EQ(runMedic(c, extra), std::vector<json>{rightClickUnit(4)});
}

// With the Medic at x = 500, a spot at 820 is exactly 320 away and gives no order, while 821 is
// 321 away and does.
TEST(Medic, WithoutMarinesWalksHomeOnlyWhenStrictlyFartherThan320) {
  const std::pair<json, std::vector<json>> cases[] = {
      {{{"ownBaseSpots", {{820, 500}, {1500, 1500}}}}, {}},
      {{{"ownBaseSpots", {{821, 500}, {1500, 1500}}}}, {rightClickAt(821, 500)}},
      {json::object(), {}},
  };
  for (const auto& [module, expected] : cases) {
    SCOPED_TRACE(module.dump());
    vtest::ScenarioSession session(
        versus("Terran", "Zerg", {own(1, "Terran Medic", 500, 500)}).module(module).text());
    controlMedic(session.unit(1), session.module());
    EXPECT_EQ(briefOrdersOf(session, 1), expected);
  }
}

}  // namespace
