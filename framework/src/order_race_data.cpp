// Order names are the game's; the ids are this library's own numbering.
// Race ids are the game's.

#include "type_tables.h"

namespace BWAPI::tables {
namespace {

// clang-format off
constexpr Row<NamedData> kOrders[] = {
    {0, {"None"}},
    {1, {"PlayerGuard"}},
    {2, {"Nothing"}},
    {3, {"Stop"}},
    {4, {"HoldPosition"}},
    {5, {"Move"}},
    {6, {"Follow"}},
    {7, {"AttackUnit"}},
    {8, {"AttackMove"}},
    {9, {"Guard"}},
    {10, {"TurretGuard"}},
    {11, {"BunkerGuard"}},
    {12, {"TowerGuard"}},
    {13, {"PlaceBuilding"}},
    {14, {"ConstructingBuilding"}},
    {15, {"IncompleteBuilding"}},
    {16, {"IncompleteMorphing"}},
    {17, {"IncompleteWarping"}},
    {18, {"Repair"}},
    {19, {"PlaceAddon"}},
    {20, {"BuildAddon"}},
    {21, {"Train"}},
    {22, {"ResearchTech"}},
    {23, {"Upgrade"}},
    {24, {"Larva"}},
    {25, {"ZergUnitMorph"}},
    {26, {"ZergBuildingMorph"}},
    {27, {"ZergBirth"}},
    {28, {"MoveToMinerals"}},
    {29, {"WaitForMinerals"}},
    {30, {"MiningMinerals"}},
    {31, {"ReturnMinerals"}},
    {32, {"MoveToGas"}},
    {33, {"WaitForGas"}},
    {34, {"HarvestGas"}},
    {35, {"ReturnGas"}},
    {36, {"EnterTransport"}},
    {37, {"PickupBunker"}},
    {38, {"Sieging"}},
    {39, {"Unsieging"}},
    {40, {"BuildingLiftOff"}},
    {41, {"LiftingOff"}},
    {42, {"BuildingLand"}},
    {43, {"Medic"}},
    {44, {"MedicHeal"}},
    {45, {"HealMove"}},
    {46, {"CastScannerSweep"}},
    {47, {"Burrowing"}},
    {48, {"Burrowed"}},
    {49, {"Unburrowing"}},
    {50, {"Cloak"}},
    {51, {"Decloak"}},
    {52, {"Die"}},
    {53, {"Unknown"}},
};
// clang-format on
constexpr int kOrderIdCount = Orders::Count;
// With the size check that follows, this proves a full set: ids in range, none repeated and as
// many rows as ids, so no slot stays at -1.
static_assert(idsAreUnique<kOrderIdCount>(kOrders));
static_assert(std::size(kOrders) == Orders::Count, "every order id has a name");
// Maps an id to its row's position. The rows stand in id order, so slot 53 holds 53.
constexpr auto kOrderSlots = slotsById<kOrderIdCount>(kOrders);
// Holds pointers into the two arrays above, so those need static storage. at() reads
// slots[unknownId] unchecked, so the Unknown row has to stay.
constexpr TypeTable<NamedData> kOrderTable{kOrders, std::size(kOrders), kOrderSlots.data(), kOrderIdCount,
                                           Orders::Unknown.id()};

constexpr Row<NamedData> kRaces[] = {
    {0, {"Zerg"}}, {1, {"Terran"}}, {2, {"Protoss"}}, {6, {"Random"}}, {7, {"None"}}, {8, {"Unknown"}},
};
// One past the highest id, not the number of rows: there are six rows, and ids 3 to 5 have none. A
// race with an id above 8 needs this raised.
constexpr int kRaceIdCount = 9;
static_assert(idsAreUnique<kRaceIdCount>(kRaces));
// Comes out as 0, 1, 2, -1, -1, -1, 3, 4, 5: id 6 leads to the fourth row, while find(4) gives
// nullptr and at(4) the Unknown row.
constexpr auto kRaceSlots = slotsById<kRaceIdCount>(kRaces);
constexpr TypeTable<NamedData> kRaceTable{kRaces, std::size(kRaces), kRaceSlots.data(), kRaceIdCount,
                                          Races::Unknown.id()};

}  // namespace

// types.cpp passes both accessors as template arguments, which gives each table its own name
// index.
const TypeTable<NamedData>& orderTable() { return kOrderTable; }
const TypeTable<NamedData>& raceTable() { return kRaceTable; }

}  // namespace BWAPI::tables
