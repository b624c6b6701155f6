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

#define VANTOR_TYPE_NAMES(Class, table)                                 \
  std::string_view Class::name() const { return table().at(id_).name; } \
  Class Class::fromName(std::string_view name) { return Class(namesOf<table>().find(name)); }

VANTOR_TYPE_NAMES(Race, tables::raceTable)
VANTOR_TYPE_NAMES(Order, tables::orderTable)
VANTOR_TYPE_NAMES(UnitType, tables::unitTypeTable)
VANTOR_TYPE_NAMES(WeaponType, tables::weaponTypeTable)
VANTOR_TYPE_NAMES(TechType, tables::techTypeTable)
VANTOR_TYPE_NAMES(UpgradeType, tables::upgradeTypeTable)

#undef VANTOR_TYPE_NAMES

// The types with figures have theirs inline (Types.h).
bool Race::isValid() const { return isValidId(tables::raceTable(), id_, NoneId); }
bool Order::isValid() const { return isValidId(tables::orderTable(), id_, NoneId); }

// Upgrades. A level outside 1..maxLevel is priced as the nearest level there
// is, so a caller asking for "the next level" past the last gets a finite figure.

namespace {
int levelFigure(int base, int factor, int level, int maxLevel) {
  level = std::clamp(level, 1, std::max(1, maxLevel));
  return base + (level - 1) * factor;
}
}  // namespace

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

}  // namespace BWAPI
