#include "units/siege_tank.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace {

using namespace vtest;

constexpr const char* TankMode = "Terran Siege Tank Tank Mode";
constexpr const char* SiegeMode = "Terran Siege Tank Siege Mode";

std::vector<json> runTank(vtest::ScenarioSession& session, int id = 1) {
  controlSiegeTank(session.unit(id), session.module());
  return briefOrdersOf(session, id);
}
std::vector<json> runTank(const std::string& text, int id = 1) {
  vtest::ScenarioSession session(text);
  return runTank(session, id);
}

// Fields of player 1.
json siegeResearched() { return {{"researched", json::array({"Tank Siege Mode"})}}; }

// Tanks 2.. in tank mode parked along the bottom edge, out of every test's way.
void addParkedTanks(json& units, int count) {
  for (int i = 0; i < count; ++i) units.push_back(own(2 + i, TankMode, 100 + 100 * i, 1900));
}

struct ArmyCase {
  const char* name;
  int parkedTanks;
  int parkedSiegeMode;
  int goliaths;
  bool guards;
};

TEST(SiegeTankMode, GuardsUntilFourTanksAndAGoliath) {
  const ArmyCase cases[] = {
      {"3 tanks, 5 Goliaths", 2, 0, 5, true},
      {"10 tanks, no Goliath", 9, 0, 0, true},
      {"4 tanks, 1 Goliath", 3, 0, 1, false},
      {"both modes count", 2, 1, 1, false},
  };
  for (const ArmyCase& c : cases) {
    SCOPED_TRACE(c.name);
    json units = json::array({own(1, TankMode, 1000, 1000)});
    addParkedTanks(units, c.parkedTanks);
    for (int i = 0; i < c.parkedSiegeMode; ++i) units.push_back(own(40 + i, SiegeMode, 1900, 100 + 100 * i));
    for (int i = 0; i < c.goliaths; ++i) units.push_back(own(50 + i, "Terran Goliath", 1500 + 50 * i, 100));
    const json module = {{"ownBaseSpots", {{300, 300}}}, {"enemyBaseSpots", {{1800, 1800}}}};
    // Guarding: back to the home spot. Pushing: the tank sieges where it stands.
    const std::vector<json> expected =
        c.guards ? std::vector<json>{rightClickAt(300, 300)} : std::vector<json>{plain("siege")};
    EXPECT_EQ(runTank(versus("Terran", "Zerg", units).module(module).self(siegeResearched()).text()),
              expected);
  }
}

struct GuardCase {
  const char* name;
  int distance = 0;
  const char* type;
  bool researched = false;
  bool homeKnown = false;
  std::vector<json> expected;
};

TEST(GuardBaseWithTank, SiegesStrictlyWithin160OfHome) {
  const GuardCase cases[] = {
      {.name = "159, tank mode",
       .distance = 159,
       .type = TankMode,
       .researched = true,
       .homeKnown = true,
       .expected = {plain("siege")}},
      {.name = "159, sieged",
       .distance = 159,
       .type = SiegeMode,
       .researched = true,
       .homeKnown = true,
       .expected = {}},
      {.name = "159, not researched",
       .distance = 159,
       .type = TankMode,
       .homeKnown = true,
       .expected = {rightClickAt(500, 500)}},
      {.name = "160, tank mode",
       .distance = 160,
       .type = TankMode,
       .researched = true,
       .homeKnown = true,
       .expected = {rightClickAt(500, 500)}},
      {.name = "160, sieged",
       .distance = 160,
       .type = SiegeMode,
       .researched = true,
       .homeKnown = true,
       .expected = {plain("unsiege")}},
      {.name = "no own base spot", .distance = 400, .type = SiegeMode, .researched = true, .expected = {}},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    const json module = c.homeKnown ? json{{"ownBaseSpots", {{500, 500}}}} : json::object();
    const json self = c.researched ? siegeResearched() : json::object();
    vtest::ScenarioSession session(
        versus("Terran", "Zerg", {own(1, c.type, 500 + c.distance, 500)}).module(module).self(self).text());
    guardBaseWithTank(session.module(), session.unit(1), session.game());
    EXPECT_EQ(briefOrdersOf(session, 1), c.expected);
  }
}

TEST(SiegeRange, BothBoundsAreInclusive) {
  // A Zergling's left extent is 8 pixels: in range from 72 to 376 pixels, centre to centre.
  const std::pair<int, bool> cases[] = {{71, false}, {72, true}, {376, true}, {377, false}};
  json units = json::array({own(1, TankMode, 400, 400)});
  for (const auto& [distance, inRange] : cases)
    units.push_back(enemy(distance, "Zerg Zergling", 400 + distance, 400));
  vtest::ScenarioSession session(versus("Terran", "Zerg", units).text());
  for (const auto& [distance, inRange] : cases) {
    SCOPED_TRACE(distance);
    ASSERT_NE(session.unit(distance), nullptr);
    EXPECT_EQ(isInSiegeRange(session.unit(1), session.unit(distance)), inRange);
  }
}

// Push mode: tanks 1 (under test) and 2 (sieged, far ahead towards the destination (1800, 300)),
// two parked tanks and a Goliath. With tank 2 ahead, only a target in range makes tank 1 siege.
json pushArmy(json tank, const vtest::UnitList& extra = json::array()) {
  json units = {tank, own(2, SiegeMode, 1700, 300), own(3, TankMode, 100, 1900), own(4, TankMode, 200, 1900),
                own(50, "Terran Goliath", 1500, 1500)};
  for (const json& u : extra.entries) units.push_back(u);
  return units;
}
const json PushModule = {{"enemyBaseSpots", {{1800, 300}}}};

struct TargetCase {
  const char* name;
  const char* type;
  int distance;
  std::vector<json> expected;
};

TEST(SiegeTankTarget, SiegedFiresAtOnceTankModeSiegesFirstWhenInRange) {
  const TargetCase cases[] = {
      {"sieged tank fires", SiegeMode, 200, {attackUnit(30)}},
      {"tank mode, target in range: siege, no shot", TankMode, 200, {plain("siege")}},
      // Lower bound: 64 pixels from the Zergling's near edge is in range, 63 is not.
      {"tank mode, near edge at 64", TankMode, 72, {plain("siege")}},
      {"tank mode, near edge at 63: shoots on the move", TankMode, 71, {attackUnit(30)}},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const json units =
        pushArmy(own(1, c.type, 1000, 1000), {enemy(30, "Zerg Zergling", 1000 + c.distance, 1000)});
    EXPECT_EQ(runTank(versus("Terran", "Zerg", units).module(PushModule).self(siegeResearched()).text()),
              c.expected);
  }
}

TEST(SiegeTankTarget, SiegedTankFiresBeforeTheCrampedUnsiegeTest) {
  // Next to an own Supply Depot and not the siege-mode tank nearest to the destination, tank 1
  // would unsiege; with a target it fires instead.
  const json units = pushArmy(own(1, SiegeMode, 1000, 1000), {own(60, "Terran Supply Depot", 1000, 1060),
                                                              enemy(30, "Zerg Zergling", 1200, 1000)});
  EXPECT_EQ(runTank(versus("Terran", "Zerg", units).module(PushModule).self(siegeResearched()).text()),
            std::vector<json>{attackUnit(30)});
  const json idle = pushArmy(own(1, SiegeMode, 1000, 1000), {own(60, "Terran Supply Depot", 1000, 1060)});
  EXPECT_EQ(runTank(versus("Terran", "Zerg", idle).module(PushModule).self(siegeResearched()).text()),
            std::vector<json>{plain("unsiege")});
}

TEST(SiegeTankTarget, UndetectedTargetIsMarkedForAScan) {
  const json units = pushArmy(own(1, SiegeMode, 1000, 1000),
                              {enemy(30, "Zerg Zergling", 1200, 1000, {{"flags", {"undetected"}}})});
  vtest::ScenarioSession session(
      versus("Terran", "Zerg", units).module(PushModule).self(siegeResearched()).text());
  runTank(session);
  EXPECT_EQ(session.module().cloakSightings.count(BWAPI::Position{1200, 1000}), 1u);
}

struct LeapCase {
  const char* name;
  vtest::UnitList units;
  bool researched = false;
  std::vector<json> expected;
};

TEST(SiegeTankLeapfrog, SiegesWhenFirstOrMoreThan48AheadOfTheLeader) {
  // Destination (1800, 300); the leader, tank 2, is 800 pixels from it.
  const json goliath = own(50, "Terran Goliath", 1500, 1500);
  const json parked = own(4, TankMode, 200, 1900);
  const json move = rightClickAt(1800, 300);
  const LeapCase cases[] = {
      {.name = "no tank sieged: the first sieges far from the destination",
       .units = {own(1, TankMode, 300, 300), own(2, TankMode, 1000, 300), own(3, TankMode, 100, 1900), parked,
                 goliath},
       .researched = true,
       .expected = {plain("siege")}},
      {.name = "a tank that just started sieging leads",
       .units = {own(1, TankMode, 300, 300), own(2, TankMode, 1000, 300, {{"order", "Sieging"}}),
                 own(3, TankMode, 100, 1900), parked, goliath},
       .researched = true,
       .expected = {move}},
      {.name = "49 ahead of the leader",
       .units = {own(1, TankMode, 1049, 300), own(2, SiegeMode, 1000, 300), own(3, TankMode, 100, 1900),
                 parked, goliath},
       .researched = true,
       .expected = {plain("siege")}},
      {.name = "48 ahead: moves on",
       .units = {own(1, TankMode, 1048, 300), own(2, SiegeMode, 1000, 300), own(3, TankMode, 100, 1900),
                 parked, goliath},
       .researched = true,
       .expected = {move}},
      {.name = "no research: moves on",
       .units = {own(1, TankMode, 1049, 300), own(2, SiegeMode, 1000, 300), own(3, TankMode, 100, 1900),
                 parked, goliath},
       .expected = {move}},
      {.name = "48 ahead and already moving: holds course",
       .units = {own(1, TankMode, 1048, 300, {{"flags", {"moving"}}}), own(2, SiegeMode, 1000, 300),
                 own(3, TankMode, 100, 1900), parked, goliath},
       .researched = true,
       .expected = {}},
      // Well ahead of the leader, but beside an own Supply Depot (cramped ground).
      {.name = "cramped, sieged tank 96 away: moves on",
       .units = {own(1, TankMode, 1100, 300), own(2, SiegeMode, 1004, 300), own(3, TankMode, 100, 1900),
                 parked, goliath, own(60, "Terran Supply Depot", 1100, 360)},
       .researched = true,
       .expected = {move}},
      {.name = "cramped, sieged tank 97 away: sieges",
       .units = {own(1, TankMode, 1100, 300), own(2, SiegeMode, 1003, 300), own(3, TankMode, 100, 1900),
                 parked, goliath, own(60, "Terran Supply Depot", 1100, 360)},
       .researched = true,
       .expected = {plain("siege")}},
  };
  for (const LeapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const json self = c.researched ? siegeResearched() : json::object();
    EXPECT_EQ(runTank(versus("Terran", "Zerg", c.units).module(PushModule).self(self).text()), c.expected);
  }
}

TEST(SiegeTankLeapfrog, OnlyTanksBehindTheLeading70PercentUnsiege) {
  // Sieged tanks on a line towards (1800, 300), nothing in sight. A tank unsieges when strictly
  // more than 0.7 x N siege-mode tanks are nearer: of 5, only the last (4 nearer); of 10, the
  // last two (8 and 9 nearer; 7 is exactly 0.7 x 10).
  for (const int count : {5, 10}) {
    json units = json::array({own(50, "Terran Goliath", 1500, 1500)});
    for (int id = 1; id <= count; ++id) units.push_back(own(id, SiegeMode, 1700 - 150 * id, 300));
    vtest::ScenarioSession session(
        versus("Terran", "Zerg", units).module(PushModule).self(siegeResearched()).text());
    for (int id = 1; id <= count; ++id) {
      SCOPED_TRACE(testing::Message() << count << " tanks, tank " << id);
      controlSiegeTank(session.unit(id), session.module());
      const bool unsieges = (count == 5 && id == 5) || (count == 10 && id >= 9);
      EXPECT_EQ(briefOrdersOf(session, id),
                unsieges ? std::vector<json>{plain("unsiege")} : std::vector<json>{});
    }
  }
}

TEST(SiegeTankLeapfrog, ChangingModeIsLeftAlone) {
  for (const char* order : {"Sieging", "Unsieging"}) {
    SCOPED_TRACE(order);
    const json units =
        pushArmy(own(1, TankMode, 1000, 1000, {{"order", order}}), {enemy(30, "Zerg Zergling", 1200, 1000)});
    EXPECT_TRUE(
        runTank(versus("Terran", "Zerg", units).module(PushModule).self(siegeResearched()).text()).empty());
  }
}

// --- No destination: no enemy base known and every start location explored.

struct WanderCase {
  const char* name;
  json tank;
  json module;
  std::vector<json> expected;
};

TEST(SiegeTankWithoutDestination, FrontierElseKeepCourseElseUnsiege) {
  // The whole map is in sight, so the random walk finds nothing and gives no order.
  const WanderCase cases[] = {
      {"frontier: nearest cell",
       own(1, SiegeMode, 1000, 1000),
       {{"frontierCells", {{100, 100}, {1100, 900}}}},
       {rightClickAt(1100, 900)}},
      {"sieged: unsieges, nowhere hidden to go",
       own(1, SiegeMode, 1000, 1000),
       json::object(),
       {plain("unsiege")}},
      {"tank mode, nowhere hidden to go", own(1, TankMode, 1000, 1000), json::object(), {}},
  };
  for (const WanderCase& c : cases) {
    SCOPED_TRACE(c.name);
    json units = {c.tank, own(50, "Terran Goliath", 1500, 1500)};
    addParkedTanks(units, 3);
    EXPECT_EQ(runTank(versus("Terran", "Zerg", units).module(c.module).self(siegeResearched()).text()),
              c.expected);
  }
}

TEST(SiegeTankWithoutDestination, RandomWalkPicksExploredWalkableHiddenGround) {
  // In sight: x < 1024. Explored: x < 1536. Unwalkable: the top half of x 1024..2047. So the only
  // ground that qualifies has 1024 <= x < 1536 and y >= 1024.
  const json map = {{"startLocations", {{8, 8}}},
                    {"visible", {{0, 0, 31, 63}}},
                    {"explored", {{0, 0, 47, 63}}},
                    {"unwalkable", {{128, 0, 255, 127}}}};
  json units = {own(1, TankMode, 500, 500), own(5, TankMode, 700, 500, {{"flags", {"moving"}}}),
                own(50, "Terran Goliath", 600, 600)};
  for (int i = 0; i < 2; ++i) units.push_back(own(2 + i, TankMode, 100 + 100 * i, 900));
  // A fresh session of the same state for each call (an accepted move would show the tank moving
  // to the next call), so each call draws afresh.
  constexpr int Calls = 50;
  std::vector<json> orders;
  for (int call = 0; call < Calls; ++call) {
    vtest::ScenarioSession session(versus("Terran", "Zerg", units).with({{"map", map}}).text());
    controlSiegeTank(session.unit(1), session.module());
    controlSiegeTank(session.unit(5), session.module());
    EXPECT_TRUE(ordersOf(session, 5).empty());
    for (const json& order : briefOrdersOf(session, 1)) orders.push_back(order);
  }
  ASSERT_EQ(orders.size(), std::size_t{Calls});
  for (const json& order : orders) {
    ASSERT_EQ(order.at("order"), "rightClick");
    const int x = order.at("position")[0];
    const int y = order.at("position")[1];
    EXPECT_GE(x, 1024);
    EXPECT_LT(x, 1536);
    EXPECT_GE(y, 1024);
    EXPECT_LT(y, 2048);
  }
}

TEST(SiegeTankWithoutDestination, RandomWalkDrawsYBeforeX) {
  // 2048 x 1920 pixels, all explored and walkable, nothing in sight: the first draw is taken. The
  // map is not square, so a swapped draw order lands elsewhere.
  const json top = {{"map", {{"width", 64}, {"height", 60}, {"visible", false}}}};
  json units = {own(1, TankMode, 500, 500), own(50, "Terran Goliath", 600, 600)};
  for (int i = 0; i < 3; ++i) units.push_back(own(2 + i, TankMode, 100 + 100 * i, 900));
  vtest::ScenarioSession session(versus("Terran", "Zerg", units).with(top).text());
  std::srand(7);
  const int first = std::rand();
  const int second = std::rand();
  std::srand(7);
  controlSiegeTank(session.unit(1), session.module());
  EXPECT_EQ(briefOrdersOf(session, 1), std::vector<json>{rightClickAt(second % 2048, first % 1920)});
}

}  // namespace
