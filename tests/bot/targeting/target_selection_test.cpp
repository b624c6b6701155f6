// The four tiered attack selectors, driven through loaded scenarios. Each case places enemies of
// player 2 on a line east of the selecting unit, so a distance is just an x offset in pixels.

#include "targeting/target_selection.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/scenario_builder.h"

namespace {

using nlohmann::json;
using vtest::idOf;
using Selector = BWAPI::Unit* (*)(BWAPI::Unit*, BWAPI::Game*);

// Unit 1 stands here in every table-driven case. The largest offset in the tables, 384, puts an
// enemy at x = 984.
constexpr int SelfX = 600;
constexpr int SelfY = 1000;

// One enemy of a case. The tables fill it by position, so a new member belongs after fields;
// anywhere earlier it would shift the values in the rows.
struct Enemy {
  int id;
  const char* type;
  int dx;                   // pixels east of the selecting unit
  // The text is the inside of a JSON object without its braces, its members separated by commas.
  const char* fields = "";  // extra scenario fields, e.g. "\"hp\": 1"
};

// One row for expectSelections. The selector is part of the row, so a single table can mix Marine,
// Goliath, tank and Mutalisk cases.
struct Case {
  const char* name;
  Selector select;
  const char* selfType;
  std::vector<Enemy> enemies;
  int expected;  // unit id, 0 for none
};

// Builds the scenario text with the selecting unit as id 1, which is why enemy ids in the tables
// start at 2.
std::string scenarioFor(const char* selfType, const std::vector<Enemy>& enemies) {
  json units = json::array({vtest::own(1, selfType, SelfX, SelfY)});
  for (const Enemy& e : enemies) {
    // The braces are put back around fields to make a complete object. Malformed text throws here
    // and fails the test before a selector runs.
    json unit = json::parse(std::string("{") + e.fields + "}");
    // update() overwrites keys that are already present, so the values from enemy() win: fields
    // can add hp, energy or flags, but cannot replace anything enemy() sets itself.
    unit.update(vtest::enemy(e.id, e.type, SelfX + e.dx, SelfY));
    units.push_back(unit);
  }
  return vtest::Scenario(units).text();
}

// Runs each row in a session of its own, built from that row's units. A mismatch is reported under
// the row's name and the remaining rows still run, because EXPECT_EQ does not end the test.
void expectSelections(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(scenarioFor(c.selfType, c.enemies));
    // The selector returns a pointer to a unit of this session, so it is turned into an id while
    // the session is still alive. A null result compares as 0.
    EXPECT_EQ(idOf(c.select(session.unit(1), session.game())), c.expected);
  }
}

constexpr const char* Marine = "Terran Marine";
constexpr const char* Goliath = "Terran Goliath";
// Both tank forms go through selectSiegeTankTarget and are measured with the siege range, but the
// inner limit differs. Sieged, a Zergling whose near edge is 72 - 8 = 64 pixels away is too close;
// in tank mode a gap of 0 is refused and 9 - 8 = 1 is accepted.
constexpr const char* SiegedTank = "Terran Siege Tank Siege Mode";
constexpr const char* TankMode = "Terran Siege Tank Tank Mode";
constexpr const char* Mutalisk = "Zerg Mutalisk";

// The own Marine and the neutral mineral field have to be left out. The Drone stays in: collecting
// looks at the owner, not at whether a unit fights.
TEST(CollectEnemyUnits, KeepsOnlyUnitsOfEnemyPlayers) {
  vtest::ScenarioSession session(vtest::Scenario(json::array({
                                                     vtest::own(1, Marine, 100, 100),
                                                     vtest::neutral(2, "Resource Mineral Field", 200, 100),
                                                     vtest::enemy(3, "Zerg Zergling", 300, 100),
                                                     vtest::enemy(4, "Zerg Drone", 400, 100),
                                                 }))
                                     .text());
  // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
  EXPECT_EQ(vtest::idsOf(collectEnemyUnits(session.game())), (std::vector<int>{3, 4}));
}

// The selecting unit is a Marine for all four selectors, so with no enemy about they must return
// null even when the unit is not of the type they are meant for.
TEST(SelectTarget, NoneWithoutEnemies) {
  for (Selector select :
       {selectMarineTarget, selectGoliathTarget, selectSiegeTankTarget, selectMutaliskTarget}) {
    vtest::ScenarioSession session(scenarioFor(Marine, {}));
    EXPECT_EQ(select(session.unit(1), session.game()), nullptr);
  }
}

// An earlier tier wins over any later one, whatever the keys.
TEST(SelectTarget, TierPrecedence) {
  // clang-format off
  expectSelections({
      {"templar with 70 energy is tier 1, the 69 one only tier 7", selectMarineTarget, Marine,
       {{2, "Protoss High Templar", 100, R"("energy": 69, "hp": 1, "shields": 0)"},
        {3, "Protoss High Templar", 100, R"("energy": 70)"}},
       3},
      {"bunker before a ground attacker", selectMarineTarget, Marine,
       {{2, "Terran Bunker", 200}, {3, "Zerg Drone", 100, R"("hp": 1)"}},
       2},
      {"powered cannon before bunker", selectMarineTarget, Marine,
       {{2, "Protoss Photon Cannon", 200}, {3, "Terran Bunker", 100, R"("hp": 1)"}},
       2},
      {"unpowered cannon falls below the bunker", selectMarineTarget, Marine,
       {{2, "Protoss Photon Cannon", 200, R"("flags": ["unpowered"], "hp": 1, "shields": 0)"},
        {3, "Terran Bunker", 100}},
       3},
      {"unpowered cannon is still a ground attacker", selectMarineTarget, Marine,
       {{2, "Protoss Photon Cannon", 200, R"("flags": ["unpowered"])"}, {3, "Protoss Pylon", 100, R"("hp": 1)"}},
       2},
      {"pylon before any other building", selectMarineTarget, Marine,
       {{2, "Zerg Hatchery", 100, R"("hp": 1)"}, {3, "Protoss Pylon", 200}},
       3},
      {"overlord before any other building", selectMarineTarget, Marine,
       {{2, "Zerg Hatchery", 100, R"("hp": 1)"}, {3, "Zerg Overlord", 200}},
       3},
      {"goliath: carrier in tier 1", selectGoliathTarget, Goliath,
       {{2, "Zerg Zergling", 100, R"("hp": 1)"}, {3, "Protoss Carrier", 150}},
       3},
      {"goliath: interceptors never count, the worker does", selectGoliathTarget, Goliath,
       {{2, "Protoss Interceptor", 100, R"("hp": 1)"}, {3, "Terran SCV", 150}},
       3},
      {"tank: templar needs 65 energy", selectSiegeTankTarget, SiegedTank,
       {{2, "Protoss High Templar", 200, R"("energy": 64, "hp": 1, "shields": 0)"},
        {3, "Protoss High Templar", 200, R"("energy": 65)"}},
       3},
      {"tank: tanks before static defence", selectSiegeTankTarget, SiegedTank,
       {{2, "Zerg Sunken Colony", 200, R"("hp": 1)"}, {3, "Terran Siege Tank Tank Mode", 300}},
       3},
      {"mutalisk: turret before bunker", selectMutaliskTarget, Mutalisk,
       {{2, "Terran Bunker", 100, R"("hp": 1)"}, {3, "Terran Missile Turret", 200}},
       3},
      {"mutalisk: an air attacker before a ground-only one", selectMutaliskTarget, Mutalisk,
       {{2, "Zerg Zergling", 100, R"("hp": 1)"}, {3, "Zerg Hydralisk", 200}},
       3},
  });
  // clang-format on
}

// Within a tier the lowest key wins. The Zealot's key is 10 + 60 = 70, so the Zergling with its
// full 35 hit points is taken. Two Zerglings at 20 tie, and 3 is taken over 4 although it is twice
// as far away and listed later. For Bunkers the key is hit points alone: 200 beats 250, whereas
// adding the 100 shields would give 300 and turn the choice round.
TEST(SelectTarget, KeyAndTieBreak) {
  // clang-format off
  expectSelections({
      {"shields count in the key", selectMarineTarget, Marine,
       {{2, "Protoss Zealot", 100, R"("hp": 10, "shields": 60)"}, {3, "Zerg Zergling", 100}},
       3},
      {"equal keys go to the lower handle", selectMarineTarget, Marine,
       {{4, "Zerg Zergling", 100, R"("hp": 20)"}, {3, "Zerg Zergling", 200, R"("hp": 20)"}},
       3},
      {"the bunker key ignores shields", selectMarineTarget, Marine,
       {{2, "Terran Bunker", 100, R"("hp": 200, "shields": 100)"}, {3, "Terran Bunker", 100, R"("hp": 250)"}},
       2},
  });
  // clang-format on
}

// Boundaries of each selector's range test; left extents: Zergling 8, Hatchery 49.
TEST(SelectTarget, RangeBoundaries) {
  // clang-format off
  expectSelections({
      {"marine: 3R = 384 excluded", selectMarineTarget, Marine, {{2, "Zerg Zergling", 384}}, 0},
      {"marine: just inside 3R", selectMarineTarget, Marine, {{2, "Zerg Zergling", 383}}, 2},
      {"marine: last tier 2R = 256 excluded", selectMarineTarget, Marine, {{2, "Zerg Hatchery", 256}}, 0},
      {"marine: last tier just inside 2R", selectMarineTarget, Marine, {{2, "Zerg Hatchery", 255}}, 2},
      {"marine: larvae and eggs never", selectMarineTarget, Marine,
       {{2, "Zerg Larva", 50}, {3, "Zerg Egg", 60}}, 0},
      {"mutalisk: 3R = 288 excluded", selectMutaliskTarget, Mutalisk, {{2, "Zerg Hydralisk", 288}}, 0},
      {"mutalisk: just inside 3R", selectMutaliskTarget, Mutalisk, {{2, "Zerg Hydralisk", 287}}, 2},
      {"mutalisk: a ground-only unit waits for the 2R tier", selectMutaliskTarget, Mutalisk,
       {{2, "Zerg Zergling", 192}}, 0},
      {"goliath: 184 + 8 = R excluded", selectGoliathTarget, Goliath, {{2, "Zerg Zergling", 184}}, 0},
      {"goliath: 183 + 8 inside R", selectGoliathTarget, Goliath, {{2, "Zerg Zergling", 183}}, 2},
      {"goliath: flying unarmed never", selectGoliathTarget, Goliath, {{2, "Zerg Overlord", 100}}, 0},
      {"sieged: 376 + 8 = R excluded", selectSiegeTankTarget, SiegedTank, {{2, "Zerg Zergling", 376}}, 0},
      {"sieged: 375 + 8 inside R", selectSiegeTankTarget, SiegedTank, {{2, "Zerg Zergling", 375}}, 2},
      {"sieged: 72 - 8 = minimum range excluded", selectSiegeTankTarget, SiegedTank,
       {{2, "Zerg Zergling", 72}}, 0},
      {"sieged: 73 - 8 beyond minimum range", selectSiegeTankTarget, SiegedTank, {{2, "Zerg Zergling", 73}}, 2},
      {"tank mode: 8 - 8 = 0 excluded", selectSiegeTankTarget, TankMode, {{2, "Zerg Zergling", 8}}, 0},
      {"tank mode: 9 - 8 beyond 0", selectSiegeTankTarget, TankMode, {{2, "Zerg Zergling", 9}}, 2},
      {"tank mode measures with the siege range", selectSiegeTankTarget, TankMode,
       {{2, "Zerg Zergling", 375}}, 2},
      {"tank: 0.7 R = 268.8, 219 + 49 inside", selectSiegeTankTarget, SiegedTank, {{2, "Zerg Hatchery", 219}}, 2},
      {"tank: 0.7 R = 268.8, 220 + 49 outside", selectSiegeTankTarget, SiegedTank,
       {{2, "Zerg Hatchery", 220}}, 0},
      {"tank: flyers never", selectSiegeTankTarget, SiegedTank, {{2, "Zerg Mutalisk", 200}}, 0},
  });
  // clang-format on
}

}  // namespace
