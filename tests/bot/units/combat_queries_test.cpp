// Combat queries and the shared retreat and base-defence steps.

#include "units/combat_queries.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace {

using nlohmann::json;
using vtest::idOf;
using vtest::Scenario;
using vtest::unit;

// ---- nearestThreat, nearestArmedEnemy, nearestEnemy ----------------------------------------------

struct NearestCase {
  const char* name;
  const char* selfType;  // own unit 1 at (600, 1000)
  json enemies;          // owned by player 2
  int expected;
};

// Offsets are relative to (600, 1000), the point the three nearest-unit tests measure from, so dx
// alone is the distance while dy is 0.
json enemy(int id, const char* type, int dx, int dy = 0) { return unit(id, type, 2, 600 + dx, 1000 + dy); }

// nearestThreat works in two passes. The first takes the nearest enemy that can hit this unit or
// is a support unit such as a Medic or Defiler, so a Zergling skips the turret at 50 for the
// Marine at 200, while a Mutalisk gets the turret. When that finds nothing, the second pass
// accepts other enemies except larvae: the Hatchery at 800 is returned over the Larva at 50.
TEST(NearestThreat, Cases) {
  const NearestCase cases[] = {
      {"no enemies", "Zerg Zergling", json::array(), 0},
      {"a turret cannot hit a ground unit", "Zerg Zergling",
       json::array({enemy(2, "Terran Missile Turret", 50), enemy(3, "Terran Marine", 200)}), 3},
      {"the turret is the nearer threat to a flyer", "Zerg Mutalisk",
       json::array({enemy(2, "Terran Missile Turret", 50), enemy(3, "Terran Marine", 200)}), 2},
      {"an unarmed medic is a support threat", "Zerg Zergling",
       json::array({enemy(2, "Terran Medic", 100), enemy(3, "Terran Marine", 200)}), 2},
      {"so is a science vessel, even to a ground unit", "Zerg Zergling",
       json::array({enemy(2, "Terran Marine", 200), enemy(3, "Terran Science Vessel", 150)}), 3},
      {"a high templar is support", "Zerg Zergling",
       json::array({enemy(2, "Protoss High Templar", 100), enemy(3, "Terran Marine", 200)}), 2},
      {"a dark archon is support", "Zerg Zergling",
       json::array({enemy(2, "Protoss Dark Archon", 100), enemy(3, "Terran Marine", 200)}), 2},
      {"a defiler is support", "Zerg Zergling",
       json::array({enemy(2, "Zerg Defiler", 100), enemy(3, "Terran Marine", 200)}), 2},
      {"second pass: any enemy but a larva", "Terran Marine",
       json::array({enemy(2, "Zerg Larva", 50), enemy(3, "Zerg Hatchery", 800)}), 3},
      {"only larvae: none", "Terran Marine",
       json::array({enemy(2, "Zerg Larva", 50), enemy(3, "Zerg Larva", 80)}), 0},
      {"equal distances: the lower handle", "Terran Marine",
       json::array({enemy(4, "Zerg Zergling", 100), enemy(3, "Zerg Zergling", -100)}), 3},
  };
  for (const NearestCase& c : cases) {
    SCOPED_TRACE(c.name);
    json units = c.enemies;
    units.push_back(unit(1, c.selfType, 1, 600, 1000));
    vtest::ScenarioSession session(Scenario(units).text());
    EXPECT_EQ(idOf(nearestThreat(session.unit(1))), c.expected);
  }
}

// This query takes a point instead of a unit, so selfType stays null and no own unit is placed. An
// air-only turret therefore counts as armed. The fallback also differs from nearestThreat: when
// nothing is armed, larvae are included, so the Larva at 60 beats the Hatchery at 100.
TEST(NearestArmedEnemy, Cases) {
  const NearestCase cases[] = {
      {"no enemies", nullptr, json::array(), 0},
      {"armed before unarmed", nullptr,
       json::array({enemy(2, "Zerg Hatchery", 100), enemy(3, "Zerg Zergling", 300)}), 3},
      {"an air-only weapon counts", nullptr,
       json::array({enemy(2, "Zerg Zergling", 300), enemy(3, "Terran Missile Turret", 200)}), 3},
      {"a bunker is support", nullptr,
       json::array({enemy(2, "Zerg Zergling", 300), enemy(3, "Terran Bunker", 200)}), 3},
      {"nothing armed: the nearest of all, larvae included", nullptr,
       json::array({enemy(2, "Zerg Hatchery", 100), enemy(3, "Zerg Larva", 60)}), 3},
  };
  for (const NearestCase& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(Scenario(c.enemies).text());
    EXPECT_EQ(idOf(nearestArmedEnemy({600, 1000})), c.expected);
  }
}

// The own Marine 20 pixels away must be ignored. Larva 5 and Egg 4 are both 50 pixels off, and the
// lower id wins although it is listed second. Zergling 3 has a lower id still but is 300 away, so
// distance is compared before ids.
TEST(NearestEnemy, AnyEnemyTiesToLowerHandle) {
  vtest::ScenarioSession session(Scenario(json::array({
                                              unit(1, "Terran Battlecruiser", 1, 600, 1000),
                                              unit(2, "Terran Marine", 1, 620, 1000),
                                              enemy(5, "Zerg Larva", 0, 50),
                                              enemy(4, "Zerg Egg", 0, -50),
                                              enemy(3, "Zerg Zergling", 300),
                                          }))
                                     .text());
  EXPECT_EQ(idOf(nearestEnemy(session.unit(1))), 4);
}

// ---- places ----------------------------------------------------------------------------------------

TEST(IsNearCommandCenter, StrictlyWithin640OfAnOwnCommandCenter) {
  // Ownership matters but completion does not: a Command Center still under construction counts,
  // while an enemy one at 100 pixels is refused.
  const struct {
    const char* name;
    int owner;
    int dx;
    bool completed;
    bool expected;
  } cases[] = {
      {"639 away", 1, 639, true, true},
      {"exactly 640 away", 1, 640, true, false},
      {"unfinished", 1, 100, false, true},
      {"enemy", 2, 100, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is written just for the unfinished case and is otherwise left to the scenario's
    // default. Both branches of the conditional have to be json, hence the explicit empty object.
    json extra = c.completed ? json::object() : json{{"completed", false}};
    vtest::ScenarioSession session(
        Scenario(json::array({unit(1, "Terran Command Center", c.owner, 1000 + c.dx, 1000, extra)})).text());
    EXPECT_EQ(isNearCommandCenter({1000, 1000}), c.expected);
  }
}

TEST(NearestPosition, StrictNearestFirstInSetOrder) {
  vtest::ScenarioSession session(Scenario().text());
  // An empty set gives back the reference point itself, so a caller that must tell this from a
  // real hit has to check the set first.
  EXPECT_EQ(nearestPosition({}, {7, 9}), BWAPI::Position(7, 9));
  // Both (110, 100) and (100, 110) are 10 pixels away. Positions sort by x first, so (100, 110) is
  // met first and a later equal distance does not replace it.
  EXPECT_EQ(nearestPosition({{110, 100}, {100, 110}, {300, 300}}, {100, 100}), BWAPI::Position(100, 110));
  EXPECT_EQ(nearestPosition({{110, 100}, {104, 104}, {300, 300}}, {100, 100}), BWAPI::Position(104, 104));
}

// explored is either one bool for the whole map or a list of build-tile rectangles, each given as
// left, top, right, bottom.
Scenario startMap(json startLocations, json explored) {
  Scenario s;
  s.players("Terran", "Zerg")
      .map({{"startLocations", std::move(startLocations)}, {"explored", std::move(explored)}});
  return s;
}

// The expected values fit distances taken from the own start at (8, 8). scoutStartLocation prefers
// the farthest start while it is unexplored, then the first unexplored one in set order, and has
// no value when none is left. farthestStartLocation ignores exploration and gives (0, 0) on a map
// without starts.
TEST(StartLocations, FarthestAndScouted) {
  using T = BWAPI::TilePosition;
  const json three = {{8, 8}, {56, 56}, {8, 56}};
  const struct {
    const char* name;
    json starts;
    // In the row with rectangles, the two cover (8, 8) and (56, 56) but leave (8, 56) out: the
    // first stops at row 40 and the second begins at column 40.
    json explored;
    T farthest;
    std::optional<T> scout;
  } cases[] = {
      {"farthest unexplored", three, false, {56, 56}, T{56, 56}},
      {"farthest explored: the first unexplored",
       three,
       json::array({{0, 0, 63, 40}, {40, 41, 63, 63}}),
       {56, 56},
       T{8, 56}},
      {"everything explored", three, true, {56, 56}, std::nullopt},
      {"equal distances: first in set order", {{8, 8}, {40, 8}, {8, 40}}, false, {8, 40}, T{8, 40}},
      {"only the own start location", {{8, 8}}, false, {8, 8}, T{8, 8}},
      {"no start locations", json::array(), false, {0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither query takes an argument; both read the map of the open session, which has to outlive
    // the two calls.
    vtest::ScenarioSession session(startMap(c.starts, c.explored).text());
    EXPECT_EQ(farthestStartLocation(), c.farthest);
    EXPECT_EQ(scoutStartLocation(), c.scout);
  }
}

// The choices in order of preference are a known enemy base, the start location to scout, and
// NoPosition. Each block closes its session before the next one opens.
TEST(AttackDestination, EnemyBaseThenScoutedStartThenNone) {
  const json three = {{8, 8}, {56, 56}, {8, 56}};
  {
    vtest::ScenarioSession session(
        startMap(three, false).module({{"enemyBaseSpots", {{1800, 1800}, {300, 400}}}}).text());
    EXPECT_EQ(attackDestination(session.module()), BWAPI::Position(300, 400));
  }
  {
    vtest::ScenarioSession session(startMap(three, false).text());
    // A start location is a build tile of 32 pixels a side, so (56, 56) becomes pixel (1792,
    // 1792), the tile's top-left corner and not its centre.
    EXPECT_EQ(attackDestination(session.module()), BWAPI::Position(56 * 32, 56 * 32));
  }
  {
    vtest::ScenarioSession session(startMap(three, true).text());
    EXPECT_EQ(attackDestination(session.module()), NoPosition);
  }
}

// A tank-mode tank qualifies once it has the Sieging order. Without it, a tank 10 pixels away is
// passed over for a sieging one at 500. At equal distances of 200 the sieging tank 3 is returned
// and not 2, so here a tie is not settled by the lower id.
TEST(NearestSiegedTank, SiegeModeOrSieging) {
  const json sieging = {{"order", "Sieging"}};
  const struct {
    const char* name;
    json tanks;
    int expected;
  } cases[] = {
      {"equal distances: the sieging one",
       json::array({unit(2, "Terran Siege Tank Siege Mode", 1, 1200, 1000),
                    unit(3, "Terran Siege Tank Tank Mode", 1, 800, 1000, sieging)}),
       3},
      {"the nearer siege-mode tank",
       json::array({unit(2, "Terran Siege Tank Siege Mode", 1, 1100, 1000),
                    unit(3, "Terran Siege Tank Tank Mode", 1, 800, 1000, sieging)}),
       2},
      {"a tank-mode tank that is not sieging never counts",
       json::array({unit(2, "Terran Siege Tank Tank Mode", 1, 1010, 1000),
                    unit(3, "Terran Siege Tank Tank Mode", 1, 1500, 1000, sieging)}),
       3},
      {"no sieged or sieging tank", json::array({unit(2, "Terran Siege Tank Tank Mode", 1, 1010, 1000)}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(Scenario(c.tanks).text());
    EXPECT_EQ(idOf(nearestSiegedTank({1000, 1000})), c.expected);
  }
}

// The lattice around P = (1000, 1000) runs from 936 to 1064 in steps of 16 pixels.
TEST(IsBlockedAround, OwnBuildingsAndUnwalkableGround) {
  // A walk tile is 8 pixels wide, so tile 131 spans x 1048 to 1055 and contains the lattice column
  // 936 + 7 x 16 = 1048. Tile 133 begins at 1064, the last column, and still blocks; tile 134
  // begins at 1072 and is not probed. Row 125 begins at y = 1000, which is a lattice row too.
  const struct {
    const char* name;
    json units;
    json unwalkable;  // walk-tile rectangles
    bool expected;
  } cases[] = {
      {"open ground", json::array(), json::array(), false},
      {"on an own supply depot's tile", json::array({unit(1, "Terran Supply Depot", 1, 1000, 1000)}),
       json::array(), true},
      {"an enemy depot does not count", json::array({unit(1, "Terran Supply Depot", 2, 1000, 1000)}),
       json::array(), false},
      {"an own non-building does not count", json::array({unit(1, "Terran Goliath", 1, 1000, 1000)}),
       json::array(), false},
      {"unwalkable ground on the lattice", json::array(), json::array({{131, 125, 131, 125}}), true},
      {"unwalkable ground at the lattice's last column, P.x + 64", json::array(),
       json::array({{133, 125, 133, 125}}), true},
      {"unwalkable ground just past the lattice", json::array(), json::array({{134, 125, 134, 125}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(Scenario(c.units).with({{"map", {{"unwalkable", c.unwalkable}}}}).text());
    EXPECT_EQ(isBlockedAround({1000, 1000}), c.expected);
  }
}

// ---- retreatFromThreat -----------------------------------------------------------------------------

// A hurt Marine at (1000, 1000) with one Marine beside it, and an enemy threat east of it.
struct RetreatSetup {
  // The defaults describe a scene in which the retreat applies, and each case changes what it
  // tests. Health is compared as a fraction with the neighbour's alone, the Marine itself left
  // out: with the neighbour at 20 of 40 the limit is 0.8 x 0.5 = 0.4, so a Marine with 16 hit
  // points stays and one with 15 retreats.
  int hp = 10;                            // of 40
  int neighbourHp = 40;                   // of 40
  const char* threat = "Terran Vulture";  // ground range 160
  int threatDistance = 100;
  bool moving = false;
  const char* accept = "all";
};

// The threat is due east of the Marine, so the retreat runs due west and y stays at 1000.
// refuseMoves turns the right clicks down while they are still recorded, which exposes every point
// tried.
std::string retreatScenario(const RetreatSetup& s, bool refuseMoves) {
  json self = unit(1, "Terran Marine", 1, 1000, 1000, {{"hp", s.hp}});
  if (s.moving) self["flags"] = json::array({"moving"});
  json orders = {{"accept", s.accept}};
  if (refuseMoves) orders["refuse"] = json::array({{{"order", "rightClick"}}});
  return Scenario(json::array({self, unit(2, "Terran Marine", 1, 1000, 1200, {{"hp", s.neighbourHp}}),
                               unit(3, s.threat, 2, 1000 + s.threatDistance, 1000)}))
      .with({{"orders", orders}})
      .text();
}

// The moving Marine has 1 hit point, so its flag is what holds it back. The Marine threat stands
// at 100 pixels, well within 1.5 times its range of 128, so its weapon is what exempts it.
TEST(RetreatFromThreat, DoesNotApply) {
  const struct {
    const char* name;
    RetreatSetup setup;
  } cases[] = {
      {"already moving", {.hp = 1, .moving = true}},
      {"health exactly 0.8 of the neighbourhood", {.hp = 16, .neighbourHp = 20}},
      {"no more hurt than the neighbours", {.hp = 40}},
      {"threat exactly 1.5 R away", {.threatDistance = 240}},
      {"threat armed with the gauss rifle", {.threat = "Terran Marine"}},
      {"threat without a ground weapon", {.threat = "Terran Missile Turret", .threatDistance = 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(retreatScenario(c.setup, false));
    EXPECT_FALSE(retreatFromThreat(session.unit(1)));
    EXPECT_TRUE(session.orders().empty());
  }
}

// The distance is measured from the midpoint between Marine and threat, and is 1.5 times their
// separation but at least 128. At 50 pixels the product is just 75, so 128 is taken from 1025,
// giving x = 897. At 239 the midpoint 1119.5 and the distance 358.5 are both cut to whole pixels,
// giving 1119 - 358 = 761.
TEST(RetreatFromThreat, MovesAwayFromTheMidpoint) {
  const struct {
    const char* name;
    RetreatSetup setup;
    int firstPointX;  // y stays 1000
  } cases[] = {
      {"1.5 times the distance", {}, 900},  // midpoint 1050, 150 away
      {"at least 128", {.threatDistance = 50}, 1025 - 128},
      {"just inside 1.5 R", {.threatDistance = 239}, 1119 - 358},  // trunc(358.5)
      {"just under 0.8 of the neighbourhood", {.hp = 15, .neighbourHp = 20}, 900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(retreatScenario(c.setup, false));
    EXPECT_TRUE(retreatFromThreat(session.unit(1)));
    const std::vector<json> orders = session.orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]["order"], "rightClick");
    EXPECT_EQ(orders[0]["position"], json::array({c.firstPointX, 1000}));
  }
}

// Range 160 at distance 100: D runs 150, 182, ... 374; after that D = 406 is not below 400.
TEST(RetreatFromThreat, RefusedMovesStepOut32PixelsUntil2Point5R) {
  vtest::ScenarioSession session(retreatScenario({}, true));
  // The result is true even though no move was accepted, so a caller cannot read it as proof that
  // the unit moves.
  EXPECT_TRUE(retreatFromThreat(session.unit(1)));
  std::vector<int> distances;
  for (const json& order : session.orders()) distances.push_back(1050 - order["position"][0].get<int>());
  EXPECT_EQ(distances, (std::vector<int>{150, 182, 214, 246, 278, 310, 342, 374}));
}

// ---- defendOwnBaseSpots ---------------------------------------------------------------------------

TEST(DefendOwnBaseSpots, AttacksTheArmedEnemyNearestToAnOwnBase) {
  // The spots are tried one by one: the armed enemy nearest to the spot, if closer than 640
  // pixels, is attacked, and an accepted attack ends the search. Marine 4 is about 814 pixels from
  // (1000, 1000), so there just Zergling 3 can qualify. In the last row Marine 4, 50 pixels from
  // the first spot, is refused and the second spot supplies the target.
  const struct {
    const char* name;
    json spots;
    int enemyDx;  // second enemy's offset east of the spot (1000, 1000)
    json refuse;
    bool expected;
    int target;
  } cases[] = {
      {"no own base spots", json::array(), 100, json::array(), false, 0},
      {"an enemy 639 from the spot", json::array({{1000, 1000}}), 639, json::array(), true, 3},
      {"an enemy exactly 640 away", json::array({{1000, 1000}}), 640, json::array(), false, 0},
      {"a refused attack goes on to the next spot", json::array({{400, 400}, {1000, 1000}}), 100,
       json::array({{{"order", "attack"}, {"target", 4}}}), true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json units = json::array({unit(1, "Zerg Zergling", 1, 700, 700),
                                    unit(3, "Zerg Zergling", 2, 1000 + c.enemyDx, 1000),
                                    unit(4, "Terran Marine", 2, 400, 450)});
    vtest::ScenarioSession session(Scenario(units)
                                       .with({{"module", {{"ownBaseSpots", c.spots}}},
                                              {"orders", {{"accept", "all"}, {"refuse", c.refuse}}}})
                                       .text());
    EXPECT_EQ(defendOwnBaseSpots(session.unit(1), session.module()), c.expected);
    const std::vector<json> orders = session.orders();
    if (c.target == 0) {
      EXPECT_TRUE(orders.empty());
    } else {
      ASSERT_FALSE(orders.empty());
      // Refused attempts are recorded too, so the attack that counts is the last order and has to
      // be marked accepted.
      EXPECT_EQ(orders.back()["order"], "attack");
      EXPECT_EQ(orders.back()["target"], c.target);
      EXPECT_EQ(orders.back()["accepted"], true);
    }
  }
}

}  // namespace
