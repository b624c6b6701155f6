#pragma once
// The game's type library: unit types, weapons, techs, upgrades, orders and
// races. Each type is a small value wrapping the game's integer id, so two
// copies of the library loaded side by side agree on identity; the figures
// live in constant tables indexed by id.

#include <array>
#include <compare>
#include <cstdint>
#include <string_view>

namespace BWAPI {

// Builds the name indexes. Idempotent; every lookup also calls it.
void initTypeTables();

#define VANTOR_TYPE_VALUE(Class)                                  \
 public:                                                          \
  constexpr Class() = default;                                    \
  constexpr explicit Class(int id) : id_(id) {}                   \
  constexpr int id() const { return id_; }                        \
  constexpr bool operator==(const Class&) const = default;        \
  constexpr auto operator<=>(const Class&) const = default;       \
  /* The game's name; "Unknown" for an id outside the table. */   \
  std::string_view name() const;                                  \
  /* Exact game name; the Unknown type when nothing matches. */   \
  static Class fromName(std::string_view name);                   \
  /* True for a type of the table other than None and Unknown. */ \
  bool isValid() const;                                           \
                                                                  \
 private:                                                         \
  int id_ = NoneId;

class Race {
 public:
  static constexpr int NoneId = 7;
  VANTOR_TYPE_VALUE(Race)
};

class Order {
 public:
  static constexpr int NoneId = 0;
  VANTOR_TYPE_VALUE(Order)
};

enum class UnitSize : std::uint8_t { Independent, Small, Medium, Large, None };
enum class DamageType : std::uint8_t { Independent, Explosive, Concussive, Normal, IgnoreArmor, None };
enum class ExplosionType : std::uint8_t {
  None,
  Normal,
  RadialSplash,
  EnemySplash,
  AirSplash,
  Lockdown,
  NuclearMissile,
  Parasite,
  Broodlings,
  EmpShockwave,
  Irradiate,
  Ensnare,
  Plague,
  StasisField,
  DarkSwarm,
  Consume,
  YamatoGun,
  Restoration,
  DisruptionWeb,
  CorrosiveAcid,
  MindControl,
  Feedback,
  OpticalFlare,
  Maelstrom
};

class UnitType;
class WeaponType;
class TechType;
class UpgradeType;

// One flag per yes/no property of a unit type.
enum UnitFlag : std::uint32_t {
  Building = 1u << 0,
  Flyer = 1u << 1,
  Organic = 1u << 2,
  Mechanical = 1u << 3,
  Robotic = 1u << 4,
  Worker = 1u << 5,
  Detector = 1u << 6,
  Addon = 1u << 7,
  ResourceContainer = 1u << 8,
  RequiresCreep = 1u << 9,
  RequiresPsi = 1u << 10,
  Spellcaster = 1u << 11,
  Cloakable = 1u << 12,
  Burrowable = 1u << 13,
  Invincible = 1u << 14,
  CanProduce = 1u << 15,
  CanAttack = 1u << 16,
  CanMove = 1u << 17,
  CanBuildAddon = 1u << 18,
  FlyingBuilding = 1u << 19,
  MineralField = 1u << 20,
  PermanentCloak = 1u << 21,
  ProducesCreep = 1u << 22,
  ProducesLarva = 1u << 23,
  Refinery = 1u << 24,
  RegeneratesHp = 1u << 25,
  ResourceDepot = 1u << 26,
  TwoUnitsInOneEgg = 1u << 27,
};

struct UnitTypeData;
struct WeaponTypeData;
struct TechTypeData;
struct UpgradeTypeData;

class UnitType {
 public:
  static constexpr int NoneId = 228;
  VANTOR_TYPE_VALUE(UnitType)

 public:
  const UnitTypeData& data() const;
  Race race() const;
  int maxHitPoints() const;
  int maxShields() const;
  int maxEnergy() const;
  int armor() const;
  int mineralPrice() const;
  int gasPrice() const;
  int buildTime() const;
  // Half-units.
  int supplyRequired() const;
  int supplyProvided() const;
  int sightRange() const;
  int seekRange() const;  // pixels
  double topSpeed() const;
  int tileWidth() const;
  int tileHeight() const;
  // Centre to box edge, in pixels.
  int dimensionLeft() const;
  int dimensionUp() const;
  int dimensionRight() const;
  int dimensionDown() const;
  UnitSize size() const;
  WeaponType groundWeapon() const;
  WeaponType airWeapon() const;
  UnitType whatBuilds() const;
  bool has(UnitFlag flag) const;
  bool isBuilding() const { return has(Building); }
  bool isFlyer() const { return has(Flyer); }
  bool isOrganic() const { return has(Organic); }
  bool isMechanical() const { return has(Mechanical); }
  bool isWorker() const { return has(Worker); }
  bool isDetector() const { return has(Detector); }
  bool isAddon() const { return has(Addon); }
  bool isResourceDepot() const { return has(ResourceDepot); }
  bool isRefinery() const { return has(Refinery); }
  bool isMineralField() const { return has(MineralField); }
  bool canAttack() const { return has(CanAttack); }
  bool canMove() const { return has(CanMove); }
};

class WeaponType {
 public:
  static constexpr int NoneId = 130;
  VANTOR_TYPE_VALUE(WeaponType)

 public:
  const WeaponTypeData& data() const;
  int damageAmount() const;
  int damageBonus() const;
  int damageFactor() const;
  int cooldown() const;
  // Pixels.
  int minRange() const;
  int maxRange() const;
  DamageType damageType() const;
  ExplosionType explosionType() const;
  bool targetsAir() const;
  bool targetsGround() const;
  UpgradeType upgradeType() const;
};

class TechType {
 public:
  static constexpr int NoneId = 44;
  VANTOR_TYPE_VALUE(TechType)

 public:
  const TechTypeData& data() const;
  int mineralPrice() const;
  int gasPrice() const;
  int researchTime() const;
  int energyCost() const;
  UnitType whatResearches() const;
};

class UpgradeType {
 public:
  static constexpr int NoneId = 61;
  VANTOR_TYPE_VALUE(UpgradeType)

 public:
  const UpgradeTypeData& data() const;
  // Level 1 is the first upgrade.
  int mineralPrice(int level = 1) const;
  int gasPrice(int level = 1) const;
  int upgradeTime(int level = 1) const;
  int maxLevel() const;
  UnitType whatUpgrades() const;
};

#undef VANTOR_TYPE_VALUE

struct UnitTypeData {
  std::string_view name;
  Race race;
  int mineralPrice, gasPrice, buildTime;
  int supplyRequired, supplyProvided;  // half-units
  int maxHitPoints, maxShields, armor;
  UnitSize size;
  int sightRange;   // pixels
  int seekRange;    // pixels within which an idle unit picks up a fight; 0: its weapons' reach
  double topSpeed;  // pixels per frame
  int acceleration, haltDistance, turnRadius;
  int tileWidth, tileHeight;
  int dimensionLeft, dimensionUp, dimensionRight, dimensionDown;  // pixels from centre
  WeaponType groundWeapon, airWeapon;
  int maxEnergy;
  std::uint32_t flags;  // UnitFlag bits
  UnitType whatBuilds;
  int whatBuildsCount;
  std::array<UnitType, 3> requiredUnits;  // UnitTypes::None where unused
  TechType requiredTech;
  int spaceRequired, spaceProvided;
  UpgradeType armorUpgrade;
  std::array<TechType, 4> abilities;  // TechTypes::None where unused
};

struct WeaponTypeData {
  std::string_view name;
  int damageAmount, damageBonus, damageFactor, cooldown;
  int minRange, maxRange;  // pixels
  DamageType damageType;
  ExplosionType explosionType;
  int innerSplashRadius, medianSplashRadius, outerSplashRadius;  // pixels
  bool targetsAir, targetsGround;
  UpgradeType upgradeType;
  UnitType whatUses;
  TechType tech;
  bool targetsMechanicalOnly, targetsOrganicOnly, targetsNonBuildingOnly, targetsNonRoboticOnly,
      targetsTerrain, targetsOrganicOrMechanicalOnly, targetsOwnOnly;
};

struct TechTypeData {
  std::string_view name;
  int mineralPrice, gasPrice, researchTime, energyCost;
  UnitType whatResearches;
  UnitType requiredUnit;
  bool researchRequired;  // false: available from the start
  Race race;
  WeaponType weapon;
  bool targetsUnit, targetsPosition;
};

struct UpgradeTypeData {
  std::string_view name;
  int mineralPriceBase, mineralPriceFactor, gasPriceBase, gasPriceFactor;
  int upgradeTimeBase, upgradeTimeFactor;
  int maxLevel;
  UnitType whatUpgrades;
  UnitType requiredUnit, requiredUnitLevel2, requiredUnitLevel3;
  Race race;
};

// The tables' rows by id, for the accessors below: an id outside a table, or
// one the game leaves unused, reads its Unknown row. Constant-initialised, so
// they are ready before any static initialiser runs.
namespace tables {

template <class Data, int IdCount>
struct RowsById {
  std::array<const Data*, IdCount> rows;
  int unknownId;

  constexpr const Data& at(int id) const {
    return *rows[static_cast<unsigned>(id) < static_cast<unsigned>(IdCount) ? id : unknownId];
  }
  // False for the Unknown id and every id that reads the Unknown row.
  constexpr bool hasOwnRow(int id) const {
    return static_cast<unsigned>(id) < static_cast<unsigned>(IdCount) && rows[id] != rows[unknownId];
  }
};

inline constexpr int UnitTypeIdCount = 230;
inline constexpr int WeaponTypeIdCount = 132;
inline constexpr int TechTypeIdCount = 47;
inline constexpr int UpgradeTypeIdCount = 63;
extern const RowsById<UnitTypeData, UnitTypeIdCount> unitTypeRows;
extern const RowsById<WeaponTypeData, WeaponTypeIdCount> weaponTypeRows;
extern const RowsById<TechTypeData, TechTypeIdCount> techTypeRows;
extern const RowsById<UpgradeTypeData, UpgradeTypeIdCount> upgradeTypeRows;

}  // namespace tables

// The figures are read on every query, so their accessors are inline.

inline const UnitTypeData& UnitType::data() const { return tables::unitTypeRows.at(id_); }
inline bool UnitType::isValid() const { return id_ != NoneId && tables::unitTypeRows.hasOwnRow(id_); }
inline Race UnitType::race() const { return data().race; }
inline int UnitType::maxHitPoints() const { return data().maxHitPoints; }
inline int UnitType::maxShields() const { return data().maxShields; }
inline int UnitType::maxEnergy() const { return data().maxEnergy; }
inline int UnitType::armor() const { return data().armor; }
inline int UnitType::mineralPrice() const { return data().mineralPrice; }
inline int UnitType::gasPrice() const { return data().gasPrice; }
inline int UnitType::buildTime() const { return data().buildTime; }
inline int UnitType::supplyRequired() const { return data().supplyRequired; }
inline int UnitType::supplyProvided() const { return data().supplyProvided; }
inline int UnitType::sightRange() const { return data().sightRange; }
inline int UnitType::seekRange() const { return data().seekRange; }
inline double UnitType::topSpeed() const { return data().topSpeed; }
inline int UnitType::tileWidth() const { return data().tileWidth; }
inline int UnitType::tileHeight() const { return data().tileHeight; }
inline int UnitType::dimensionLeft() const { return data().dimensionLeft; }
inline int UnitType::dimensionUp() const { return data().dimensionUp; }
inline int UnitType::dimensionRight() const { return data().dimensionRight; }
inline int UnitType::dimensionDown() const { return data().dimensionDown; }
inline UnitSize UnitType::size() const { return data().size; }
inline WeaponType UnitType::groundWeapon() const { return data().groundWeapon; }
inline WeaponType UnitType::airWeapon() const { return data().airWeapon; }
inline UnitType UnitType::whatBuilds() const { return data().whatBuilds; }
inline bool UnitType::has(UnitFlag flag) const { return (data().flags & flag) != 0; }

inline const WeaponTypeData& WeaponType::data() const { return tables::weaponTypeRows.at(id_); }
inline bool WeaponType::isValid() const { return id_ != NoneId && tables::weaponTypeRows.hasOwnRow(id_); }
inline int WeaponType::damageAmount() const { return data().damageAmount; }
inline int WeaponType::damageBonus() const { return data().damageBonus; }
inline int WeaponType::damageFactor() const { return data().damageFactor; }
inline int WeaponType::cooldown() const { return data().cooldown; }
inline int WeaponType::minRange() const { return data().minRange; }
inline int WeaponType::maxRange() const { return data().maxRange; }
inline DamageType WeaponType::damageType() const { return data().damageType; }
inline ExplosionType WeaponType::explosionType() const { return data().explosionType; }
inline bool WeaponType::targetsAir() const { return data().targetsAir; }
inline bool WeaponType::targetsGround() const { return data().targetsGround; }
inline UpgradeType WeaponType::upgradeType() const { return data().upgradeType; }

inline const TechTypeData& TechType::data() const { return tables::techTypeRows.at(id_); }
inline bool TechType::isValid() const { return id_ != NoneId && tables::techTypeRows.hasOwnRow(id_); }
inline int TechType::mineralPrice() const { return data().mineralPrice; }
inline int TechType::gasPrice() const { return data().gasPrice; }
inline int TechType::researchTime() const { return data().researchTime; }
inline int TechType::energyCost() const { return data().energyCost; }
inline UnitType TechType::whatResearches() const { return data().whatResearches; }

inline const UpgradeTypeData& UpgradeType::data() const { return tables::upgradeTypeRows.at(id_); }
inline bool UpgradeType::isValid() const { return id_ != NoneId && tables::upgradeTypeRows.hasOwnRow(id_); }
inline int UpgradeType::maxLevel() const { return data().maxLevel; }
inline UnitType UpgradeType::whatUpgrades() const { return data().whatUpgrades; }

}  // namespace BWAPI

#include <BWAPI/TypeConstants.h>
