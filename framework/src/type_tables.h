#pragma once
// Internal: the constant tables behind the type values. Each table is a list
// of rows tagged with the game's id plus a dense id -> row map built at
// compile time, so lookups need no start-up work and cannot depend on the
// order in which translation units are initialised.

#include <BWAPI/Types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace BWAPI::tables {

template <class Data>
struct Row {
  int id;
  Data data;
};

template <class Data>
struct TypeTable {
  const Row<Data>* rows;
  std::size_t rowCount;
  const std::int16_t* slots;  // by id; -1 where the game leaves the id unused
  int idCount;
  int unknownId;

  // Nullptr for an id with no row of its own.
  constexpr const Row<Data>* find(int id) const {
    if (id < 0 || id >= idCount || slots[id] < 0) return nullptr;
    return &rows[slots[id]];
  }
  // Any id outside the table reads as the Unknown row.
  constexpr const Data& at(int id) const {
    const Row<Data>* row = find(id);
    return row ? row->data : rows[slots[unknownId]].data;
  }
};

template <int IdCount, class Data, std::size_t N>
constexpr bool idsAreUnique(const Row<Data> (&rows)[N]) {
  std::array<bool, IdCount> seen{};
  for (const Row<Data>& row : rows) {
    if (row.id < 0 || row.id >= IdCount || seen[row.id]) return false;
    seen[row.id] = true;
  }
  return true;
}

template <int IdCount, class Data, std::size_t N>
constexpr std::array<std::int16_t, IdCount> slotsById(const Row<Data> (&rows)[N]) {
  std::array<std::int16_t, IdCount> slots{};
  slots.fill(-1);
  for (std::size_t i = 0; i < N; ++i) slots[rows[i].id] = static_cast<std::int16_t>(i);
  return slots;
}

// The dense by-id view the inline accessors read (Types.h); ids without a row
// point at the Unknown row.
template <int IdCount, class Data, std::size_t N>
constexpr RowsById<Data, IdCount> rowsById(const Row<Data> (&rows)[N], int unknownId) {
  RowsById<Data, IdCount> out{};
  out.unknownId = unknownId;
  for (const Row<Data>& row : rows)
    if (row.id == unknownId) out.rows.fill(&row.data);
  for (const Row<Data>& row : rows) out.rows[row.id] = &row.data;
  return out;
}

// Races and orders carry nothing but their names.
struct NamedData {
  std::string_view name;
};

const TypeTable<UnitTypeData>& unitTypeTable();
const TypeTable<WeaponTypeData>& weaponTypeTable();
const TypeTable<TechTypeData>& techTypeTable();
const TypeTable<UpgradeTypeData>& upgradeTypeTable();
const TypeTable<NamedData>& orderTable();
const TypeTable<NamedData>& raceTable();

}  // namespace BWAPI::tables
