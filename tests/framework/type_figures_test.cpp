// Figures of the type tables that the bot and the engine rely on.

#include <BWAPI/Types.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using namespace BWAPI;
namespace U = UnitTypes;
namespace W = WeaponTypes;

TEST(TypeFigures, WeaponIdsAndRanges) {
  // Id 0 belongs to a real weapon, the Gauss Rifle, so code must compare with None and must not
  // take a zero id for "no weapon".
  EXPECT_EQ(W::None.id(), 130);
  EXPECT_EQ(W::Gauss_Rifle.id(), 0);

  struct Case {
    UnitType unit;
    bool ground;             // else the air weapon
    int minRange, maxRange;  // pixels
  };
  // Ranges are the plain type figures, before any upgrade; with 32 pixels to a tile, the Marine's
  // 128 is 4 tiles. The Goliath's two rows differ, 192 against 160, because its slots hold two
  // separate weapons. Siege Mode is the one row with a minimum: a target nearer than 64 pixels is
  // too close to hit.
  const Case cases[] = {
      {U::Terran_Marine, true, 0, 128},
      {U::Terran_Marine, false, 0, 128},
      {U::Terran_Goliath, true, 0, 192},
      {U::Terran_Goliath, false, 0, 160},
      {U::Terran_Siege_Tank_Siege_Mode, true, 64, 384},
      {U::Terran_Siege_Tank_Tank_Mode, true, 0, 224},
      {U::Zerg_Mutalisk, true, 0, 96},
      {U::Zerg_Mutalisk, false, 0, 96},
      {U::Terran_Missile_Turret, false, 0, 224},
  };
  for (const Case& c : cases) {
    // The same unit can appear twice in the table, so the trace names the slot as well.
    SCOPED_TRACE(std::string(c.unit.name()) + (c.ground ? " ground" : " air"));
    const WeaponType weapon = c.ground ? c.unit.groundWeapon() : c.unit.airWeapon();
    EXPECT_EQ(weapon.minRange(), c.minRange);
    EXPECT_EQ(weapon.maxRange(), c.maxRange);
  }
}

TEST(TypeFigures, WeaponTargetsAndDamage) {
  // Units with one weapon have None in the other slot, which targets nothing.
  EXPECT_EQ(U::Terran_Siege_Tank_Siege_Mode.airWeapon(), W::None);
  // The Medic heals through a tech, listed among its abilities further down, and so has no weapon
  // at all.
  EXPECT_EQ(U::Terran_Medic.groundWeapon(), W::None);
  // These values let callers use a weapon slot without first checking for None: an empty slot
  // simply targets nothing and reaches 0 pixels.
  EXPECT_FALSE(W::None.targetsAir());
  EXPECT_FALSE(W::None.targetsGround());
  EXPECT_EQ(W::None.maxRange(), 0);

  EXPECT_TRUE(W::Gauss_Rifle.targetsAir());
  EXPECT_TRUE(W::Gauss_Rifle.targetsGround());
  EXPECT_FALSE(W::Twin_Autocannons.targetsAir());
  EXPECT_FALSE(W::Hellfire_Missile_Pack.targetsGround());
  EXPECT_FALSE(U::Terran_Missile_Turret.groundWeapon().targetsGround());

  // The bonus is added once per weapon upgrade level, so at level 3 the cannon deals 70 + 3 x 5 =
  // 85 before size and armor count.
  const WeaponTypeData& shock = W::Arclite_Shock_Cannon.data();
  EXPECT_EQ(shock.damageAmount, 70);
  EXPECT_EQ(shock.damageBonus, 5);
  EXPECT_EQ(W::Arclite_Shock_Cannon.cooldown(), 75);
  EXPECT_EQ(W::Arclite_Shock_Cannon.damageType(), DamageType::Explosive);
  EXPECT_EQ(W::Arclite_Shock_Cannon.explosionType(), ExplosionType::RadialSplash);
  // The radii must grow from inner to outer, since damage falls off ring by ring: full within 10
  // pixels, half within 25 and a quarter within 40.
  EXPECT_EQ(shock.innerSplashRadius, 10);
  EXPECT_EQ(shock.medianSplashRadius, 25);
  EXPECT_EQ(shock.outerSplashRadius, 40);
  EXPECT_EQ(W::Arclite_Shock_Cannon.upgradeType(), UpgradeTypes::Terran_Vehicle_Weapons);
  // The link back from weapon to unit has to name the Siege Mode type, because the two tank modes
  // are separate unit types with weapons of their own.
  EXPECT_EQ(shock.whatUses, U::Terran_Siege_Tank_Siege_Mode);

  EXPECT_EQ(W::Gauss_Rifle.damageType(), DamageType::Normal);
  EXPECT_EQ(W::Fragmentation_Grenade.damageType(), DamageType::Concussive);
  EXPECT_EQ(W::Irradiate.damageType(), DamageType::IgnoreArmor);
  // The factor counts the hits in one attack. The Goliath fires two missiles, and the weapon's
  // damage figure is for one of them.
  EXPECT_EQ(W::Hellfire_Missile_Pack.damageFactor(), 2);
  // Tech and weapon refer to each other; the Techs test checks the opposite direction.
  EXPECT_EQ(W::Yamato_Gun.data().tech, TechTypes::Yamato_Gun);
  EXPECT_EQ(W::EMP_Shockwave.explosionType(), ExplosionType::EmpShockwave);
}

TEST(TypeFigures, UnitCostsTimesAndSupply) {
  struct Case {
    UnitType type;
    int minerals, gas, buildTime;        // frames
    int supplyRequired, supplyProvided;  // half-units
    int hitPoints, shields;
  };
  // Supply is doubled so that a Zergling's half point stays a whole number: a Marine's 2 stands
  // for 1 supply and a Command Center's 20 for 10. The Zergling's 50 minerals pay for the pair
  // that hatches from one egg, while its supply of 1 is for a single Zergling. Shields are zero
  // except in the Protoss rows.
  const Case cases[] = {
      {U::Terran_SCV, 50, 0, 300, 2, 0, 60, 0},
      {U::Terran_Marine, 50, 0, 360, 2, 0, 40, 0},
      {U::Terran_Goliath, 100, 50, 600, 4, 0, 125, 0},
      {U::Terran_Siege_Tank_Tank_Mode, 150, 100, 750, 4, 0, 150, 0},
      {U::Terran_Battlecruiser, 400, 300, 2000, 12, 0, 500, 0},
      {U::Terran_Command_Center, 400, 0, 1800, 0, 20, 1500, 0},
      {U::Terran_Supply_Depot, 100, 0, 600, 0, 16, 500, 0},
      {U::Terran_Bunker, 100, 0, 450, 0, 0, 350, 0},
      {U::Zerg_Zergling, 50, 0, 420, 1, 0, 35, 0},
      {U::Zerg_Overlord, 100, 0, 600, 0, 16, 200, 0},
      {U::Zerg_Hatchery, 300, 0, 1800, 0, 2, 1250, 0},
      {U::Zerg_Creep_Colony, 75, 0, 300, 0, 0, 400, 0},
      {U::Protoss_Nexus, 400, 0, 1800, 0, 18, 750, 750},
      {U::Protoss_Probe, 50, 0, 300, 2, 0, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type.name()));
    EXPECT_EQ(c.type.mineralPrice(), c.minerals);
    EXPECT_EQ(c.type.gasPrice(), c.gas);
    EXPECT_EQ(c.type.buildTime(), c.buildTime);
    EXPECT_EQ(c.type.supplyRequired(), c.supplyRequired);
    EXPECT_EQ(c.type.supplyProvided(), c.supplyProvided);
    EXPECT_EQ(c.type.maxHitPoints(), c.hitPoints);
    EXPECT_EQ(c.type.maxShields(), c.shields);
  }
  EXPECT_EQ(U::Terran_Comsat_Station.maxEnergy(), 200);
  EXPECT_EQ(U::Terran_Goliath.armor(), 1);
  // Speed is in pixels per frame, so a Vulture at full speed covers 64 pixels, or two tiles, in
  // ten frames.
  EXPECT_DOUBLE_EQ(U::Terran_Vulture.topSpeed(), 6.4);
  // This has to agree with the CanMove flag, which is false for the same type in the flag table
  // below.
  EXPECT_DOUBLE_EQ(U::Terran_Siege_Tank_Siege_Mode.topSpeed(), 0.0);
  EXPECT_EQ(U::Terran_Marine.sightRange(), 224);
}

TEST(TypeFigures, FootprintsAndExtents) {
  const UnitType cc = U::Terran_Command_Center;
  EXPECT_EQ(cc.tileWidth(), 4);
  EXPECT_EQ(cc.tileHeight(), 3);
  // Extents are pixels from the center, which has a pixel of its own. The body is 58 + 1 + 58 =
  // 117 wide and 41 + 1 + 41 = 83 high, less than the 128 x 96 pixels of its 4 x 3 tiles.
  // Placement goes by tiles and collision by extents, so the two must not be derived from each
  // other.
  EXPECT_EQ(cc.dimensionLeft(), 58);
  EXPECT_EQ(cc.dimensionUp(), 41);
  EXPECT_EQ(cc.dimensionRight(), 58);
  EXPECT_EQ(cc.dimensionDown(), 41);

  // Every gas building covers its geyser's 4x2 tiles exactly.
  for (UnitType gas :
       {U::Terran_Refinery, U::Zerg_Extractor, U::Protoss_Assimilator, U::Resource_Vespene_Geyser}) {
    SCOPED_TRACE(std::string(gas.name()));
    EXPECT_EQ(gas.tileWidth(), 4);
    EXPECT_EQ(gas.tileHeight(), 2);
  }
  // The height of 2 matters to addonTile, which puts an add-on one row below the top of its 3-row
  // parent so that their bottom rows line up.
  for (UnitType addon : {U::Terran_Comsat_Station, U::Terran_Machine_Shop, U::Terran_Control_Tower}) {
    SCOPED_TRACE(std::string(addon.name()));
    EXPECT_EQ(addon.tileWidth(), 2);
    EXPECT_EQ(addon.tileHeight(), 2);
  }
  EXPECT_EQ(U::Terran_Marine.dimensionLeft(), 8);
  EXPECT_EQ(U::Terran_Marine.dimensionDown(), 10);
  EXPECT_EQ(U::Resource_Mineral_Field.tileWidth(), 2);
  EXPECT_EQ(U::Resource_Mineral_Field.tileHeight(), 1);
  // Size selects the damage ratio: Explosive damage counts 128/256 against Small, 192/256 against
  // Medium and 256/256 against Large. Independent takes none.
  EXPECT_EQ(U::Terran_Marine.size(), UnitSize::Small);
  EXPECT_EQ(U::Terran_Vulture.size(), UnitSize::Medium);
  EXPECT_EQ(U::Terran_Goliath.size(), UnitSize::Large);
  EXPECT_EQ(U::Resource_Mineral_Field.size(), UnitSize::Independent);
}

TEST(TypeFigures, FlagsFromBothFlagColumns) {
  struct Case {
    UnitType type;
    UnitFlag flag;
    bool expected;
  };
  // The false rows separate flags that are easily confused. A Command Center can lift off but is
  // no Flyer, a bare geyser is no Refinery, and a Hatchery spreads creep without needing any.
  // Flags are not exclusive either: the SCV is both Organic and Mechanical, and a finished
  // Refinery is also a ResourceContainer.
  const Case cases[] = {
      {U::Terran_Command_Center, Building, true},
      {U::Terran_Command_Center, ResourceDepot, true},
      {U::Terran_Command_Center, FlyingBuilding, true},
      {U::Terran_Command_Center, CanBuildAddon, true},
      {U::Terran_Command_Center, CanProduce, true},
      {U::Terran_Command_Center, Flyer, false},
      {U::Terran_Comsat_Station, Addon, true},
      {U::Terran_Comsat_Station, Building, true},
      {U::Terran_Comsat_Station, Spellcaster, true},
      {U::Terran_Refinery, Refinery, true},
      {U::Terran_Refinery, ResourceContainer, true},
      {U::Resource_Vespene_Geyser, Refinery, false},
      {U::Resource_Mineral_Field, MineralField, true},
      {U::Resource_Mineral_Field_Type_3, MineralField, true},
      {U::Resource_Mineral_Field, Invincible, true},
      {U::Terran_SCV, Worker, true},
      {U::Terran_SCV, Organic, true},
      {U::Terran_SCV, Mechanical, true},
      {U::Terran_Marine, Organic, true},
      {U::Terran_Marine, Mechanical, false},
      {U::Terran_Marine, CanAttack, true},
      {U::Terran_Medic, CanAttack, false},
      {U::Terran_Siege_Tank_Siege_Mode, CanMove, false},
      {U::Terran_Siege_Tank_Siege_Mode, CanAttack, true},
      {U::Terran_Wraith, Flyer, true},
      {U::Terran_Wraith, Cloakable, true},
      {U::Terran_Missile_Turret, Detector, true},
      {U::Zerg_Overlord, Flyer, true},
      {U::Zerg_Overlord, Detector, true},
      {U::Zerg_Larva, RegeneratesHp, true},
      {U::Zerg_Zergling, TwoUnitsInOneEgg, true},
      {U::Zerg_Zergling, Burrowable, true},
      {U::Zerg_Hatchery, ProducesLarva, true},
      {U::Zerg_Hatchery, ProducesCreep, true},
      {U::Zerg_Hatchery, RequiresCreep, false},
      {U::Zerg_Spawning_Pool, RequiresCreep, true},
      {U::Zerg_Creep_Colony, ProducesCreep, true},
      {U::Zerg_Extractor, Refinery, true},
      {U::Protoss_Gateway, RequiresPsi, true},
      {U::Protoss_Pylon, RequiresPsi, false},
      {U::Protoss_Probe, Robotic, true},
      {U::Protoss_Observer, PermanentCloak, true},
  };
  for (const Case& c : cases) {
    // The flag is printed as its number, because the enumerators carry no names at run time.
    SCOPED_TRACE(std::string(c.type.name()) + " flag " + std::to_string(c.flag));
    EXPECT_EQ(c.type.has(c.flag), c.expected);
  }
  // The named shortcuts have to give the same answers as the flags they stand for. Most units here
  // are not in the table above, which widens the check.
  EXPECT_TRUE(U::Terran_Bunker.isBuilding());
  EXPECT_TRUE(U::Protoss_Nexus.isResourceDepot());
  EXPECT_TRUE(U::Zerg_Drone.isWorker());
  EXPECT_FALSE(U::Zerg_Drone.isFlyer());
  EXPECT_TRUE(U::Zerg_Mutalisk.isFlyer());
}

TEST(TypeFigures, RacesBuildersRequirementsAndAbilities) {
  EXPECT_EQ(U::Terran_Marine.race(), Races::Terran);
  EXPECT_EQ(U::Zerg_Larva.race(), Races::Zerg);
  EXPECT_EQ(U::Protoss_Pylon.race(), Races::Protoss);
  EXPECT_EQ(U::Resource_Mineral_Field.race(), Races::None);
  EXPECT_EQ(U::Resource_Vespene_Geyser.race(), Races::None);

  EXPECT_EQ(U::Terran_Marine.whatBuilds(), U::Terran_Barracks);
  EXPECT_EQ(U::Terran_SCV.whatBuilds(), U::Terran_Command_Center);
  // The SCV and the Command Center name each other as builder, so code that follows whatBuilds
  // back step by step would never reach an end here.
  EXPECT_EQ(U::Terran_Command_Center.whatBuilds(), U::Terran_SCV);
  // An add-on is built by its parent building and not by an SCV.
  EXPECT_EQ(U::Terran_Comsat_Station.whatBuilds(), U::Terran_Command_Center);
  // For a morph the builder is the type that turns into the new one, and it is used up in the
  // process.
  EXPECT_EQ(U::Zerg_Lair.whatBuilds(), U::Zerg_Hatchery);
  EXPECT_EQ(U::Zerg_Sunken_Colony.whatBuilds(), U::Zerg_Creep_Colony);
  // An Archon is merged from two units, so the count of builders matters as well as their type.
  EXPECT_EQ(U::Protoss_Archon.data().whatBuildsCount, 2);
  EXPECT_EQ(U::Resource_Mineral_Field.whatBuilds(), U::None);

  using Units3 = std::array<UnitType, 3>;
  // Unused places are filled with None, and the whole array is compared, so order counts too. The
  // producing building is not listed: the Goliath's entry has the Armory but not the Factory,
  // which whatBuilds covers.
  EXPECT_EQ(U::Terran_Goliath.data().requiredUnits, (Units3{U::Terran_Armory, U::None, U::None}));
  EXPECT_EQ(U::Terran_Battlecruiser.data().requiredUnits,
            (Units3{U::Terran_Control_Tower, U::Terran_Physics_Lab, U::None}));
  EXPECT_EQ(U::Terran_SCV.data().requiredUnits, (Units3{U::None, U::None, U::None}));
  // Some units need a researched tech besides their buildings, and it is kept in a field apart
  // from requiredUnits.
  EXPECT_EQ(U::Zerg_Lurker.data().requiredTech, TechTypes::Lurker_Aspect);

  using Techs4 = std::array<TechType, 4>;
  // Abilities are padded with None in the same way, to four places. A unit without any, like the
  // SCV, has None in the first.
  EXPECT_EQ(U::Terran_Medic.data().abilities,
            (Techs4{TechTypes::Restoration, TechTypes::Optical_Flare, TechTypes::Healing, TechTypes::None}));
  EXPECT_EQ(U::Terran_Comsat_Station.data().abilities[0], TechTypes::Scanner_Sweep);
  EXPECT_EQ(U::Terran_Siege_Tank_Tank_Mode.data().abilities[0], TechTypes::Tank_Siege_Mode);
  EXPECT_EQ(U::Terran_SCV.data().abilities[0], TechTypes::None);

  // Space provided and space required share one unit, so a Bunker holds 4 / 1 = 4 Marines.
  EXPECT_EQ(U::Terran_Bunker.data().spaceProvided, 4);
  EXPECT_EQ(U::Terran_Marine.data().spaceRequired, 1);
  EXPECT_EQ(U::Terran_Marine.data().armorUpgrade, UpgradeTypes::Terran_Infantry_Armor);
}

TEST(TypeFigures, Techs) {
  namespace T = TechTypes;
  EXPECT_EQ(T::Stim_Packs.mineralPrice(), 100);
  EXPECT_EQ(T::Stim_Packs.gasPrice(), 100);
  EXPECT_EQ(T::Stim_Packs.researchTime(), 1200);
  EXPECT_EQ(T::Stim_Packs.whatResearches(), U::Terran_Academy);
  EXPECT_EQ(T::Tank_Siege_Mode.mineralPrice(), 150);
  EXPECT_EQ(T::Tank_Siege_Mode.whatResearches(), U::Terran_Machine_Shop);
  EXPECT_EQ(T::Yamato_Gun.whatResearches(), U::Terran_Physics_Lab);
  EXPECT_EQ(T::Yamato_Gun.energyCost(), 150);
  EXPECT_EQ(T::Yamato_Gun.data().weapon, W::Yamato_Gun);
  EXPECT_EQ(T::Scanner_Sweep.energyCost(), 50);
  // Scanner Sweep comes with the Comsat Station. It therefore needs no research, and
  // whatResearches gives None, so callers must be ready for a tech that no building researches.
  EXPECT_FALSE(T::Scanner_Sweep.data().researchRequired);
  EXPECT_TRUE(T::Stim_Packs.data().researchRequired);
  EXPECT_EQ(T::Scanner_Sweep.whatResearches(), U::None);
  EXPECT_EQ(T::Healing.energyCost(), 1);
  // The required unit is a condition besides the building that does the research.
  EXPECT_EQ(T::Lurker_Aspect.data().requiredUnit, U::Zerg_Lair);
  EXPECT_EQ(T::Burrowing.data().race, Races::Zerg);
  // Nuclear Strike keeps the game's id and stays distinct from Unknown.
  EXPECT_EQ(T::Nuclear_Strike.id(), 45);
  EXPECT_NE(T::Nuclear_Strike, T::Unknown);
  EXPECT_TRUE(T::Nuclear_Strike.isValid());
}

TEST(TypeFigures, UpgradeLevelsAddTheFactorPerLevel) {
  const UpgradeType weapons = UpgradeTypes::Terran_Vehicle_Weapons;
  EXPECT_EQ(weapons.maxLevel(), 3);
  EXPECT_EQ(weapons.whatUpgrades(), U::Terran_Armory);
  struct Level {
    int level, minerals, gas, time;
  };
  // Each level adds a fixed step to the first level's figures: 100 + 75 = 175 and 175 + 75 = 250
  // for the price, 4000 + 480 = 4480 and 4480 + 480 = 4960 frames for the time.
  for (const Level& l : {Level{1, 100, 100, 4000}, Level{2, 175, 175, 4480}, Level{3, 250, 250, 4960}}) {
    SCOPED_TRACE(l.level);
    EXPECT_EQ(weapons.mineralPrice(l.level), l.minerals);
    EXPECT_EQ(weapons.gasPrice(l.level), l.gas);
    EXPECT_EQ(weapons.upgradeTime(l.level), l.time);
  }
  // Levels outside 1..maxLevel are priced as the nearest real level.
  EXPECT_EQ(weapons.mineralPrice(4), 250);
  EXPECT_EQ(weapons.mineralPrice(0), 100);
  // At level 2 this costs 150 where the vehicle weapons cost 175, so the step belongs to each
  // upgrade and is not shared.
  EXPECT_EQ(UpgradeTypes::Terran_Ship_Weapons.mineralPrice(2), 150);

  const UpgradeType shells = UpgradeTypes::U_238_Shells;
  EXPECT_EQ(shells.maxLevel(), 1);
  // With a single level there is only one price and one time, so these calls pass no level.
  EXPECT_EQ(shells.mineralPrice(), 150);
  EXPECT_EQ(shells.gasPrice(), 150);
  EXPECT_EQ(shells.upgradeTime(), 1500);
  EXPECT_EQ(shells.whatUpgrades(), U::Terran_Academy);
  EXPECT_EQ(UpgradeTypes::Charon_Boosters.data().requiredUnit, U::Terran_Armory);
  // Requirements can rise with the level, and levels 2 and 3 have fields of their own. Checking
  // requiredUnit alone is not enough for them.
  EXPECT_EQ(UpgradeTypes::Terran_Vehicle_Plating.data().requiredUnitLevel2, U::Terran_Science_Facility);
  EXPECT_EQ(UpgradeTypes::Zerg_Carapace.data().requiredUnitLevel3, U::Zerg_Hive);
}

}  // namespace
