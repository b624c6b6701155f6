// The damage rules against figures worked out by hand from the game's numbers.

#include <gtest/gtest.h>

#include "sim/engine/combat.h"

namespace {

using namespace sim::engine;
using BWAPI::UnitSize;
namespace W = BWAPI::WeaponTypes;

struct DamageCase {
  const char* name;
  BWAPI::WeaponType weapon;
  int level;
  Defence defence;
  int percent;
  DamageDealt expected;  // 1/256 of a point
};

class DamageTable : public testing::TestWithParam<DamageCase> {};

TEST_P(DamageTable, MatchesHandFigures) {
  BWAPI::initTypeTables();
  const DamageCase& c = GetParam();
  EXPECT_EQ(computeDamage(c.weapon, c.level, c.defence, c.percent), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, DamageTable,
    testing::Values(
        // Siege mode, 70 explosive, on a small unarmored Zergling: 70 x 128/256 = 35, its whole life.
        DamageCase{
            "tank on Zergling", W::Arclite_Shock_Cannon, 0, {0, 0, 0, UnitSize::Small}, 100, {0, 35 * 256}},
        // With Zerg Carapace 1: (70 - 1) x 1/2 = 34.5.
        DamageCase{"tank on Zergling, carapace 1",
                   W::Arclite_Shock_Cannon,
                   0,
                   {0, 1, 0, UnitSize::Small},
                   100,
                   {0, 69 * 128}},
        // Against a large target explosive hits in full: 70 - 1 armor.
        DamageCase{
            "tank on large", W::Arclite_Shock_Cannon, 0, {0, 1, 0, UnitSize::Large}, 100, {0, 69 * 256}},
        // Splash at 50 %: 35 - 0 armor, then x 1/2 = 17.5.
        DamageCase{"tank splash 50 % on Zergling",
                   W::Arclite_Shock_Cannon,
                   0,
                   {0, 0, 0, UnitSize::Small},
                   50,
                   {0, 35 * 128}},
        // A Marine's 6 normal on a Zealot's full shields: all 6 into the 60 shields.
        DamageCase{"Marine on Zealot shields",
                   W::Gauss_Rifle,
                   0,
                   {60 * 256, 1, 0, UnitSize::Small},
                   100,
                   {6 * 256, 0}},
        // Only 2 shield points left: 2 absorbed, the other 4 less armor 1 reach hit points.
        DamageCase{"Marine through Zealot shields",
                   W::Gauss_Rifle,
                   0,
                   {2 * 256, 1, 0, UnitSize::Small},
                   100,
                   {2 * 256, 3 * 256}},
        // Plasma Shields 1: the shields take 6 - 1.
        DamageCase{"Marine on upgraded shields",
                   W::Gauss_Rifle,
                   0,
                   {60 * 256, 1, 1, UnitSize::Small},
                   100,
                   {5 * 256, 0}},
        // Infantry Weapons 2: 6 + 2 x 1.
        DamageCase{"upgraded Marine", W::Gauss_Rifle, 2, {0, 0, 0, UnitSize::Small}, 100, {0, 8 * 256}},
        // Concussive 20 on a large tank with armor 1: 19 x 64/256 = 4.75.
        DamageCase{
            "grenade on tank", W::Fragmentation_Grenade, 0, {0, 1, 0, UnitSize::Large}, 100, {0, 19 * 64}},
        // Concussive on medium: 19 x 1/2.
        DamageCase{"grenade on medium",
                   W::Fragmentation_Grenade,
                   0,
                   {0, 1, 0, UnitSize::Medium},
                   100,
                   {0, 19 * 128}},
        // Claws 5 on a Larva's armor 10: the half-point minimum.
        DamageCase{"armor floor", W::Claws, 0, {0, 10, 0, UnitSize::Small}, 100, {0, MinimumDamage256}},
        // Hellfire Missile Pack: two hits of 10 explosive on a large Mutalisk-sized target with armor 2 each.
        DamageCase{"two hits per attack",
                   W::Hellfire_Missile_Pack,
                   0,
                   {0, 2, 0, UnitSize::Large},
                   100,
                   {0, 2 * 8 * 256}}),
    [](const auto& test) {
      std::string name = test.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(SplashFalloff, SiegeModeRadii) {
  BWAPI::initTypeTables();
  // Arclite Shock Cannon: 10 / 25 / 40 pixels.
  const std::pair<double, int> cases[] = {{0, 100}, {10, 100}, {10.5, 50}, {25, 50},
                                          {26, 25}, {40, 25},  {40.5, 0}};
  for (const auto& [distance, percent] : cases)
    EXPECT_EQ(splashPercent(W::Arclite_Shock_Cannon, distance), percent) << distance;
  // No splash: only the unit hit.
  EXPECT_EQ(splashPercent(W::Gauss_Rifle, 0), 100);
  EXPECT_EQ(splashPercent(W::Gauss_Rifle, 5), 0);
}

}  // namespace
