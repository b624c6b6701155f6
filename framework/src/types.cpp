// Accessors of the type values and the name indexes behind fromName.

#include <BWAPI/Types.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "type_tables.h"

namespace BWAPI {
namespace {

using tables::TypeTable;

// Sorted (name, id) pairs of one table.
class NameIndex {
 public:
  template <class Data>
  explicit NameIndex(const TypeTable<Data>& table) : unknownId_(table.unknownId) {
    entries_.reserve(table.rowCount);
    for (std::size_t i = 0; i < table.rowCount; ++i)
      entries_.emplace_back(table.rows[i].data.name, table.rows[i].id);
    std::sort(entries_.begin(), entries_.end());
  }

  int find(std::string_view name) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const auto& entry, std::string_view key) { return entry.first < key; });
    return it != entries_.end() && it->first == name ? it->second : unknownId_;
  }

 private:
  std::vector<std::pair<std::string_view, int>> entries_;
  int unknownId_;
};

// A function-local static per table: built on first use, whichever
// translation unit's static initialiser (or load-time constructor) asks first.
template <auto table>
const NameIndex& namesOf() {
  static const NameIndex index(table());
  return index;
}

template <class Data>
bool isValidId(const TypeTable<Data>& table, int id, int noneId) {
  return table.find(id) != nullptr && id != noneId && id != table.unknownId;
}

}  // namespace

void initTypeTables() {
  namesOf<tables::unitTypeTable>();
  namesOf<tables::weaponTypeTable>();
  namesOf<tables::techTypeTable>();
  namesOf<tables::upgradeTypeTable>();
  namesOf<tables::orderTable>();
  namesOf<tables::raceTable>();
}

#define VANTOR_TYPE_COMMON(Class, table)                                                      \
  std::string_view Class::name() const { return table().at(id_).name; }                       \
  Class Class::fromName(std::string_view name) { return Class(namesOf<table>().find(name)); } \
  bool Class::isValid() const { return isValidId(table(), id_, NoneId); }

VANTOR_TYPE_COMMON(Race, tables::raceTable)
VANTOR_TYPE_COMMON(Order, tables::orderTable)
VANTOR_TYPE_COMMON(UnitType, tables::unitTypeTable)
VANTOR_TYPE_COMMON(WeaponType, tables::weaponTypeTable)
VANTOR_TYPE_COMMON(TechType, tables::techTypeTable)
VANTOR_TYPE_COMMON(UpgradeType, tables::upgradeTypeTable)

#undef VANTOR_TYPE_COMMON

// Unit types.

const UnitTypeData& UnitType::data() const { return tables::unitTypeTable().at(id_); }
Race UnitType::race() const { return data().race; }
int UnitType::maxHitPoints() const { return data().maxHitPoints; }
int UnitType::maxShields() const { return data().maxShields; }
int UnitType::maxEnergy() const { return data().maxEnergy; }
int UnitType::armor() const { return data().armor; }
int UnitType::mineralPrice() const { return data().mineralPrice; }
int UnitType::gasPrice() const { return data().gasPrice; }
int UnitType::buildTime() const { return data().buildTime; }
int UnitType::supplyRequired() const { return data().supplyRequired; }
int UnitType::supplyProvided() const { return data().supplyProvided; }
int UnitType::sightRange() const { return data().sightRange; }
double UnitType::topSpeed() const { return data().topSpeed; }
int UnitType::tileWidth() const { return data().tileWidth; }
int UnitType::tileHeight() const { return data().tileHeight; }
int UnitType::dimensionLeft() const { return data().dimensionLeft; }
int UnitType::dimensionUp() const { return data().dimensionUp; }
int UnitType::dimensionRight() const { return data().dimensionRight; }
int UnitType::dimensionDown() const { return data().dimensionDown; }
UnitSize UnitType::size() const { return data().size; }
WeaponType UnitType::groundWeapon() const { return data().groundWeapon; }
WeaponType UnitType::airWeapon() const { return data().airWeapon; }
UnitType UnitType::whatBuilds() const { return data().whatBuilds; }
bool UnitType::has(UnitFlag flag) const { return (data().flags & flag) != 0; }

// Weapons.

const WeaponTypeData& WeaponType::data() const { return tables::weaponTypeTable().at(id_); }
int WeaponType::damageAmount() const { return data().damageAmount; }
int WeaponType::damageBonus() const { return data().damageBonus; }
int WeaponType::damageFactor() const { return data().damageFactor; }
int WeaponType::cooldown() const { return data().cooldown; }
int WeaponType::minRange() const { return data().minRange; }
int WeaponType::maxRange() const { return data().maxRange; }
DamageType WeaponType::damageType() const { return data().damageType; }
ExplosionType WeaponType::explosionType() const { return data().explosionType; }
bool WeaponType::targetsAir() const { return data().targetsAir; }
bool WeaponType::targetsGround() const { return data().targetsGround; }
UpgradeType WeaponType::upgradeType() const { return data().upgradeType; }

// Techs.

const TechTypeData& TechType::data() const { return tables::techTypeTable().at(id_); }
int TechType::mineralPrice() const { return data().mineralPrice; }
int TechType::gasPrice() const { return data().gasPrice; }
int TechType::researchTime() const { return data().researchTime; }
int TechType::energyCost() const { return data().energyCost; }
UnitType TechType::whatResearches() const { return data().whatResearches; }

// Upgrades. A level outside 1..maxLevel is priced as the nearest level there
// is, so a caller asking for "the next level" past the last gets a finite figure.

namespace {
int levelFigure(int base, int factor, int level, int maxLevel) {
  level = std::clamp(level, 1, std::max(1, maxLevel));
  return base + (level - 1) * factor;
}
}  // namespace

const UpgradeTypeData& UpgradeType::data() const { return tables::upgradeTypeTable().at(id_); }
int UpgradeType::mineralPrice(int level) const {
  const UpgradeTypeData& d = data();
  return levelFigure(d.mineralPriceBase, d.mineralPriceFactor, level, d.maxLevel);
}
int UpgradeType::gasPrice(int level) const {
  const UpgradeTypeData& d = data();
  return levelFigure(d.gasPriceBase, d.gasPriceFactor, level, d.maxLevel);
}
int UpgradeType::upgradeTime(int level) const {
  const UpgradeTypeData& d = data();
  return levelFigure(d.upgradeTimeBase, d.upgradeTimeFactor, level, d.maxLevel);
}
int UpgradeType::maxLevel() const { return data().maxLevel; }
UnitType UpgradeType::whatUpgrades() const { return data().whatUpgrades; }

}  // namespace BWAPI
