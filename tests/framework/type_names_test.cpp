// Names and ids of the type library: the game's names map to the game's ids
// and back, and lookups outside the tables land on Unknown without crashing.

#include <BWAPI/Types.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

using namespace BWAPI;

// Read during dynamic initialisation, before main and before any other
// translation unit is known to be ready: the name index must not depend on it.
const int kMarineIdAtLoad = UnitType::fromName("Terran Marine").id();

template <class T>
struct NameCase {
  std::string_view name;
  T type;
};

template <class T>
void expectRoundTrips(std::initializer_list<NameCase<T>> cases) {
  for (const NameCase<T>& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(T::fromName(c.name), c.type);
    EXPECT_EQ(c.type.name(), c.name);
  }
}

TEST(TypeNames, UnitTypesRoundTripByGameName) {
  namespace U = UnitTypes;
  expectRoundTrips<UnitType>({
      {"Terran Marine", U::Terran_Marine},
      {"Terran Goliath", U::Terran_Goliath},
      {"Terran Siege Tank Tank Mode", U::Terran_Siege_Tank_Tank_Mode},
      {"Terran Siege Tank Siege Mode", U::Terran_Siege_Tank_Siege_Mode},
      {"Terran SCV", U::Terran_SCV},
      {"Terran Wraith", U::Terran_Wraith},
      {"Terran Science Vessel", U::Terran_Science_Vessel},
      {"Terran Battlecruiser", U::Terran_Battlecruiser},
      {"Terran Medic", U::Terran_Medic},
      {"Zerg Larva", U::Zerg_Larva},
      {"Zerg Egg", U::Zerg_Egg},
      {"Zerg Zergling", U::Zerg_Zergling},
      {"Zerg Drone", U::Zerg_Drone},
      {"Zerg Overlord", U::Zerg_Overlord},
      {"Zerg Mutalisk", U::Zerg_Mutalisk},
      {"Zerg Defiler", U::Zerg_Defiler},
      {"Protoss Dark Archon", U::Protoss_Dark_Archon},
      {"Protoss Probe", U::Protoss_Probe},
      {"Protoss High Templar", U::Protoss_High_Templar},
      {"Protoss Carrier", U::Protoss_Carrier},
      {"Protoss Interceptor", U::Protoss_Interceptor},
      {"Terran Command Center", U::Terran_Command_Center},
      {"Terran Comsat Station", U::Terran_Comsat_Station},
      {"Terran Supply Depot", U::Terran_Supply_Depot},
      {"Terran Refinery", U::Terran_Refinery},
      {"Terran Barracks", U::Terran_Barracks},
      {"Terran Academy", U::Terran_Academy},
      {"Terran Factory", U::Terran_Factory},
      {"Terran Starport", U::Terran_Starport},
      {"Terran Control Tower", U::Terran_Control_Tower},
      {"Terran Science Facility", U::Terran_Science_Facility},
      {"Terran Physics Lab", U::Terran_Physics_Lab},
      {"Terran Machine Shop", U::Terran_Machine_Shop},
      {"Terran Engineering Bay", U::Terran_Engineering_Bay},
      {"Terran Armory", U::Terran_Armory},
      {"Terran Missile Turret", U::Terran_Missile_Turret},
      {"Terran Bunker", U::Terran_Bunker},
      {"Zerg Hatchery", U::Zerg_Hatchery},
      {"Zerg Lair", U::Zerg_Lair},
      {"Zerg Hive", U::Zerg_Hive},
      {"Zerg Spire", U::Zerg_Spire},
      {"Zerg Spawning Pool", U::Zerg_Spawning_Pool},
      {"Zerg Creep Colony", U::Zerg_Creep_Colony},
      {"Zerg Spore Colony", U::Zerg_Spore_Colony},
      {"Zerg Sunken Colony", U::Zerg_Sunken_Colony},
      {"Zerg Extractor", U::Zerg_Extractor},
      {"Protoss Nexus", U::Protoss_Nexus},
      {"Protoss Pylon", U::Protoss_Pylon},
      {"Protoss Photon Cannon", U::Protoss_Photon_Cannon},
      {"Resource Mineral Field", U::Resource_Mineral_Field},
      {"Resource Vespene Geyser", U::Resource_Vespene_Geyser},
      {"Spell Scanner Sweep", U::Spell_Scanner_Sweep},
      {"None", U::None},
      {"Unknown", U::Unknown},
  });
}

TEST(TypeNames, WeaponsTechsAndUpgradesRoundTripByGameName) {
  expectRoundTrips<WeaponType>({
      {"Gauss Rifle", WeaponTypes::Gauss_Rifle},
      {"Twin Autocannons", WeaponTypes::Twin_Autocannons},
      {"Hellfire Missile Pack", WeaponTypes::Hellfire_Missile_Pack},
      {"Arclite Cannon", WeaponTypes::Arclite_Cannon},
      {"Arclite Shock Cannon", WeaponTypes::Arclite_Shock_Cannon},
      {"Glave Wurm", WeaponTypes::Glave_Wurm},
      {"Yamato Gun", WeaponTypes::Yamato_Gun},
      {"C-10 Canister Rifle", WeaponTypes::C_10_Canister_Rifle},
      {"None", WeaponTypes::None},
  });
  expectRoundTrips<TechType>({
      {"Stim Packs", TechTypes::Stim_Packs},
      {"Tank Siege Mode", TechTypes::Tank_Siege_Mode},
      {"Yamato Gun", TechTypes::Yamato_Gun},
      {"Scanner Sweep", TechTypes::Scanner_Sweep},
      {"Healing", TechTypes::Healing},
      {"Nuclear Strike", TechTypes::Nuclear_Strike},
      {"None", TechTypes::None},
      {"Unknown", TechTypes::Unknown},
  });
  expectRoundTrips<UpgradeType>({
      {"U-238 Shells", UpgradeTypes::U_238_Shells},
      {"Terran Vehicle Weapons", UpgradeTypes::Terran_Vehicle_Weapons},
      {"Terran Vehicle Plating", UpgradeTypes::Terran_Vehicle_Plating},
      {"Colossus Reactor", UpgradeTypes::Colossus_Reactor},
      {"Charon Boosters", UpgradeTypes::Charon_Boosters},
      {"None", UpgradeTypes::None},
  });
}

TEST(TypeNames, OrdersAndRacesRoundTripByName) {
  namespace O = Orders;
  expectRoundTrips<Order>({
      {"None", O::None},
      {"PlayerGuard", O::PlayerGuard},
      {"Nothing", O::Nothing},
      {"Guard", O::Guard},
      {"PlaceBuilding", O::PlaceBuilding},
      {"ConstructingBuilding", O::ConstructingBuilding},
      {"Repair", O::Repair},
      {"Train", O::Train},
      {"Upgrade", O::Upgrade},
      {"Larva", O::Larva},
      {"MoveToMinerals", O::MoveToMinerals},
      {"MoveToGas", O::MoveToGas},
      {"WaitForGas", O::WaitForGas},
      {"HarvestGas", O::HarvestGas},
      {"Sieging", O::Sieging},
      {"Unsieging", O::Unsieging},
      {"BuildingLiftOff", O::BuildingLiftOff},
      {"LiftingOff", O::LiftingOff},
      {"Medic", O::Medic},
      {"MedicHeal", O::MedicHeal},
      {"Cloak", O::Cloak},
      {"Die", O::Die},
  });
  expectRoundTrips<Race>({
      {"Zerg", Races::Zerg},
      {"Terran", Races::Terran},
      {"Protoss", Races::Protoss},
      {"Random", Races::Random},
      {"None", Races::None},
      {"Unknown", Races::Unknown},
  });
  EXPECT_EQ(Races::Zerg.id(), 0);
  EXPECT_EQ(Races::Terran.id(), 1);
  EXPECT_EQ(Races::Protoss.id(), 2);
}

// Every row of every table, not just the names quoted above: a row whose name
// is misspelt, duplicated or missing from the index fails here.
template <class T>
int checkEveryRow(int idLimit) {
  std::set<std::string_view> names;
  int valid = 0;
  for (int id = -2; id < idLimit; ++id) {
    const T type(id);
    if (!type.isValid()) continue;
    ++valid;
    SCOPED_TRACE(std::string(type.name()));
    EXPECT_EQ(T::fromName(type.name()), type);
    EXPECT_TRUE(names.insert(type.name()).second) << "name used twice";
    EXPECT_NE(type.name(), "Unknown");
  }
  return valid;
}

TEST(TypeNames, EveryRowRoundTripsAndNoRowIsLost) {
  EXPECT_EQ(checkEveryRow<UnitType>(300), 109);
  EXPECT_EQ(checkEveryRow<WeaponType>(300), 62);
  EXPECT_EQ(checkEveryRow<TechType>(300), 34);
  EXPECT_EQ(checkEveryRow<UpgradeType>(300), 50);
  EXPECT_EQ(checkEveryRow<Order>(300), Orders::Count - 2);
  EXPECT_EQ(checkEveryRow<Race>(300), 4);
}

TEST(TypeNames, UnmatchedNamesGiveUnknown) {
  for (std::string_view name : {"", "Terran Marin", "terran marine", "Terran Marine ", "Marine"}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(UnitType::fromName(name), UnitTypes::Unknown);
  }
  EXPECT_EQ(WeaponType::fromName("Gauss rifle"), WeaponTypes::Unknown);
  EXPECT_EQ(TechType::fromName("Stim Pack"), TechTypes::Unknown);
  EXPECT_EQ(UpgradeType::fromName("U 238 Shells"), UpgradeTypes::Unknown);
  EXPECT_EQ(Order::fromName("movetogas"), Orders::Unknown);
  EXPECT_EQ(Race::fromName("Human"), Races::Unknown);
  // A name from another table is not a unit type.
  EXPECT_EQ(UnitType::fromName("Stim Packs"), UnitTypes::Unknown);
}

TEST(TypeNames, IdsOutsideTheTablesReadAsUnknown) {
  // 4 is a gap among the game's unit ids; the others are beyond either end.
  for (int id : {4, 227, 230, -1, 1 << 20}) {
    SCOPED_TRACE(id);
    const UnitType type(id);
    EXPECT_EQ(type.name(), "Unknown");
    EXPECT_FALSE(type.isValid());
    EXPECT_EQ(type.maxHitPoints(), 0);
    EXPECT_EQ(type.groundWeapon(), WeaponTypes::None);
    EXPECT_FALSE(type.isBuilding());
  }
  EXPECT_EQ(WeaponType(132).name(), "Unknown");
  EXPECT_EQ(WeaponType(-7).maxRange(), 0);
  EXPECT_EQ(TechType(26).name(), "Unknown");
  EXPECT_EQ(TechType(999).mineralPrice(), 0);
  EXPECT_EQ(UpgradeType(18).name(), "Unknown");
  EXPECT_EQ(UpgradeType(-1).mineralPrice(2), 0);
  EXPECT_EQ(Order(Orders::Count).name(), "Unknown");
  EXPECT_EQ(Race(3).name(), "Unknown");
}

TEST(TypeNames, NoneAndUnknownAreNotValid) {
  EXPECT_FALSE(UnitTypes::None.isValid());
  EXPECT_FALSE(UnitTypes::Unknown.isValid());
  EXPECT_FALSE(WeaponTypes::None.isValid());
  EXPECT_FALSE(TechTypes::Unknown.isValid());
  EXPECT_FALSE(Orders::None.isValid());
  EXPECT_FALSE(Races::None.isValid());
  EXPECT_TRUE(Races::Random.isValid());
  // A default value is None.
  EXPECT_EQ(UnitType(), UnitTypes::None);
  EXPECT_EQ(TechType(), TechTypes::None);
  EXPECT_EQ(Order(), Orders::None);
  EXPECT_EQ(Race(), Races::None);
}

TEST(TypeNames, TablesAreReadyBeforeMainAndInitIsIdempotent) {
  EXPECT_EQ(kMarineIdAtLoad, UnitTypes::Terran_Marine.id());
  initTypeTables();
  initTypeTables();
  EXPECT_EQ(UnitType::fromName("Zerg Larva"), UnitTypes::Zerg_Larva);
}

}  // namespace
