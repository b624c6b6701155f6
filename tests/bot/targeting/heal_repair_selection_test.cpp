// Heal and repair selectors: each tier examines only its healthiest candidate, so a unit at full
// health can shadow a hurt one standing in the same tier.

#include "targeting/heal_repair_selection.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/scenario_builder.h"

namespace {

using nlohmann::json;
using vtest::idOf;
using Selector = BWAPI::Unit* (*)(BWAPI::Unit*, BWAPI::Game*);

// Friends share the helper's y coordinate, so dx is also their distance and a case can hit a range
// limit exactly.
constexpr int HelperX = 600;
constexpr int HelperY = 1000;

struct Friend {
  int id;
  const char* type;
  int dx;  // pixels east of the helper
  // With 0 the scenario gets no "hp" entry, which makes the unit a healthy one.
  int hp;  // 0: the type's maximum
};

struct Case {
  const char* name;
  std::vector<Friend> friends;
  int expected;  // unit id, 0 for none
};

// helperHp follows the same convention as Friend: 0 leaves the helper undamaged.
std::string scenarioFor(const char* helperType, int helperHp, const std::vector<Friend>& friends) {
  json helper = vtest::own(1, helperType, HelperX, HelperY);
  if (helperHp > 0) helper["hp"] = helperHp;
  json units = json::array({helper});
  for (const Friend& f : friends) {
    json unit = vtest::own(f.id, f.type, HelperX + f.dx, HelperY);
    if (f.hp > 0) unit["hp"] = f.hp;
    units.push_back(unit);
  }
  return vtest::Scenario(units).text();
}

// The helper is always unit 1, so friends start at id 2. It is at full health here; its own damage
// is tested separately.
void expectSelections(Selector select, const char* helperType, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(scenarioFor(helperType, 0, c.friends));
    EXPECT_EQ(idOf(select(session.unit(1), session.game())), c.expected);
  }
}

constexpr const char* Marine = "Terran Marine";  // 40 hit points
constexpr const char* Medic = "Terran Medic";    // 60 hit points

// The shadowing case in numbers: the marine at 60 has 40 of 40 hit points and is the healthiest,
// so both marine tiers look at it, find nothing to heal and give no target, although the one at 80
// has only 10. The limits are exclusive: a marine at 320 is out of reach, and a medic at 128 loses
// to a marine that one at 127 would precede.
TEST(SelectHealTarget, Tiers) {
  // clang-format off
  expectSelections(selectHealTarget, Medic, {
      {"nobody organic within 320", {{2, "Terran Goliath", 50, 10}, {3, Marine, 320, 5}}, 0},
      {"a healthy marine shadows a hurt one in both marine tiers",
       {{2, Marine, 60, 0}, {3, Marine, 80, 10}}, 0},
      {"of two hurt marines the healthier", {{2, Marine, 60, 30}, {3, Marine, 80, 10}}, 2},
      {"equal hit points: the higher handle", {{2, Marine, 60, 30}, {3, Marine, 80, 30}}, 3},
      {"a marine at 100 before a medic at 200", {{2, Medic, 200, 10}, {3, Marine, 100, 30}}, 3},
      {"a medic at exactly 128 waits for the 320 tiers", {{2, Medic, 128, 10}, {3, Marine, 100, 30}}, 3},
      {"a medic at 127 is tier 1", {{2, Medic, 127, 10}, {3, Marine, 100, 30}}, 2},
      {"an SCV is reached last", {{2, "Terran SCV", 50, 10}, {3, Marine, 300, 30}}, 3},
      {"a hurt SCV alone", {{2, "Terran SCV", 50, 10}}, 2},
  });
  // clang-format on
}

// The medic has 10 of 60 hit points and nobody else is there, so a selector that considered the
// helper itself would return it instead of null.
TEST(SelectHealTarget, NeverTheMedicItself) {
  vtest::ScenarioSession session(scenarioFor(Medic, 10, {}));
  EXPECT_EQ(selectHealTarget(session.unit(1), session.game()), nullptr);
}

// A Goliath has 125 hit points: 0.9 of it is 112.5.
TEST(SelectRepairTarget, Tiers) {
  // clang-format off
  expectSelections(selectRepairTarget, "Terran SCV", {
      {"goliath at 112 needs repair", {{2, "Terran Goliath", 50, 112}}, 2},
      {"goliath at 113 does not", {{2, "Terran Goliath", 50, 113}}, 0},
      {"engineering bay at 150 before a tank at 300",
       {{2, "Terran Siege Tank Tank Mode", 300, 10}, {3, "Terran Engineering Bay", 150, 100}}, 3},
      {"a tank at exactly 160 waits for the 320 tiers",
       {{2, "Terran Siege Tank Siege Mode", 160, 10}, {3, "Terran Goliath", 100, 10}}, 3},
      {"a healthy tank shadows a hurt one", {{2, "Terran Siege Tank Tank Mode", 50, 0},
                                             {3, "Terran Siege Tank Siege Mode", 60, 10}}, 0},
      {"other types are never repaired", {{2, "Terran Vulture", 50, 10}, {3, "Terran Bunker", 60, 10}}, 0},
  });
  // clang-format on
}

}  // namespace
