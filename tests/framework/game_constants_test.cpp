// Rules of the engine kept as constants and small functions.

#include <BWAPI/GameConstants.h>
#include <gtest/gtest.h>

namespace {

using namespace BWAPI;
using namespace BWAPI::GameConstants;

TEST(GameConstants, RepairRateRoundsUpPerScv) {
  // ceil(230.4 x 60 / 300) = ceil(46.08)
  EXPECT_EQ(repairRate(UnitTypes::Terran_SCV), 47);
  // 230.4 x 350 / 450 = 179.2
  EXPECT_EQ(repairRate(UnitTypes::Terran_Bunker), 180);
  // 230.4 x 1500 / 1800 = 192 exactly: no rounding up
  EXPECT_EQ(repairRate(UnitTypes::Terran_Command_Center), 192);
  EXPECT_EQ(repairRate(UnitTypes::None), 0);
  EXPECT_EQ(repairRate(100, 0), 23040);
}

TEST(GameConstants, DamageRatioBySizeAndType) {
  struct Case {
    DamageType type;
    UnitSize size;
    int ratio;  // 1/256
  };
  const Case cases[] = {
      {DamageType::Explosive, UnitSize::Small, 128},   {DamageType::Explosive, UnitSize::Medium, 192},
      {DamageType::Explosive, UnitSize::Large, 256},   {DamageType::Concussive, UnitSize::Small, 256},
      {DamageType::Concussive, UnitSize::Medium, 128}, {DamageType::Concussive, UnitSize::Large, 64},
      {DamageType::Normal, UnitSize::Medium, 256},     {DamageType::IgnoreArmor, UnitSize::Large, 256},
      {DamageType::Normal, UnitSize::Independent, 0},  {DamageType::Explosive, UnitSize::Independent, 0},
      {DamageType::None, UnitSize::Small, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type) * 10 + int(c.size));
    EXPECT_EQ(damageRatio(c.type, c.size), c.ratio);
  }
}

TEST(GameConstants, PsiFieldMaskEdges) {
  EXPECT_TRUE(inPsiField(0, 0));
  EXPECT_TRUE(inPsiField(255, 0));
  EXPECT_TRUE(inPsiField(-255, 0));
  EXPECT_FALSE(inPsiField(256, 0));
  EXPECT_FALSE(inPsiField(-256, 0));
  EXPECT_TRUE(inPsiField(0, 159));
  EXPECT_TRUE(inPsiField(0, -159));
  EXPECT_FALSE(inPsiField(0, 160));
  // The corners of the box are cut off: row 0, column 0 of the mask.
  EXPECT_FALSE(inPsiField(-250, -155));
  // Row 0 is set only in columns 5..10: dx in [-96, 96).
  EXPECT_TRUE(inPsiField(-96, -159));
  EXPECT_FALSE(inPsiField(-97, -159));
  EXPECT_TRUE(inPsiField(95, -159));
  EXPECT_FALSE(inPsiField(96, -159));
}

TEST(GameConstants, TownHallResourceDistanceIsExclusive) {
  const TilePosition hall{20, 20};
  // Minerals: refused for x in (15, 27) and y in (16, 26).
  EXPECT_TRUE(townHallTooCloseToMinerals(hall, {16, 17}));
  EXPECT_TRUE(townHallTooCloseToMinerals(hall, {26, 25}));
  EXPECT_FALSE(townHallTooCloseToMinerals(hall, {15, 20}));
  EXPECT_FALSE(townHallTooCloseToMinerals(hall, {27, 20}));
  EXPECT_FALSE(townHallTooCloseToMinerals(hall, {20, 16}));
  EXPECT_FALSE(townHallTooCloseToMinerals(hall, {20, 26}));
  // Geysers: x in (13, 27), y in (15, 26).
  EXPECT_TRUE(townHallTooCloseToGeyser(hall, {14, 16}));
  EXPECT_FALSE(townHallTooCloseToGeyser(hall, {13, 20}));
  EXPECT_FALSE(townHallTooCloseToGeyser(hall, {27, 20}));
  EXPECT_FALSE(townHallTooCloseToGeyser(hall, {20, 15}));
  EXPECT_FALSE(townHallTooCloseToGeyser(hall, {20, 26}));
}

TEST(GameConstants, AddonSitsRightOfItsParentOnTheBottomRow) {
  const TilePosition parent{10, 7};
  EXPECT_EQ(addonTile(parent), TilePosition(14, 8));
  // The add-on's bottom row is the parent's bottom row.
  EXPECT_EQ(addonTile(parent).y + UnitTypes::Terran_Comsat_Station.tileHeight(),
            parent.y + UnitTypes::Terran_Command_Center.tileHeight());
}

TEST(GameConstants, CreepOvalIsWiderThanTall) {
  EXPECT_TRUE(inCreepOval(0, 0));
  EXPECT_TRUE(inCreepOval(CreepRadiusX, 0));
  EXPECT_FALSE(inCreepOval(CreepRadiusX + 1, 0));
  EXPECT_TRUE(inCreepOval(0, -CreepRadiusY));
  EXPECT_FALSE(inCreepOval(0, CreepRadiusY + 1));
  EXPECT_FALSE(inCreepOval(CreepRadiusX, CreepRadiusY));
  // Far coordinates must not overflow into a false positive.
  EXPECT_FALSE(inCreepOval(1 << 20, 1 << 20));
}

}  // namespace
