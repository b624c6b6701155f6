// Transcribed from the game's type data (one row per type, by the game's id).
// Fields left out hold their defaults: 0, false, or the None type.

#include "type_tables.h"

namespace BWAPI::tables {
namespace {
namespace R = Races;
namespace U = UnitTypes;
namespace W = WeaponTypes;
namespace T = TechTypes;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// clang-format off
constexpr Row<TechTypeData> kRows[] = {
    {0, {.name = "Stim Packs", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1200,
         .whatResearches = U::Terran_Academy, .researchRequired = true, .race = R::Terran}},
    {1, {.name = "Lockdown", .mineralPrice = 200, .gasPrice = 200, .researchTime = 1500, .energyCost = 100,
         .whatResearches = U::Terran_Covert_Ops, .researchRequired = true, .race = R::Terran,
         .weapon = W::Lockdown, .targetsUnit = true}},
    {2, {.name = "EMP Shockwave", .mineralPrice = 200, .gasPrice = 200, .researchTime = 1800,
         .energyCost = 100, .whatResearches = U::Terran_Science_Facility, .researchRequired = true,
         .race = R::Terran, .weapon = W::EMP_Shockwave, .targetsUnit = true, .targetsPosition = true}},
    {3, {.name = "Spider Mines", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1200,
         .whatResearches = U::Terran_Machine_Shop, .researchRequired = true, .race = R::Terran,
         .weapon = W::Spider_Mines, .targetsPosition = true}},
    {4, {.name = "Scanner Sweep", .energyCost = 50, .race = R::Terran, .targetsUnit = true,
         .targetsPosition = true}},
    {5, {.name = "Tank Siege Mode", .mineralPrice = 150, .gasPrice = 150, .researchTime = 1200,
         .whatResearches = U::Terran_Machine_Shop, .researchRequired = true, .race = R::Terran}},
    {6, {.name = "Defensive Matrix", .energyCost = 100, .race = R::Terran, .targetsUnit = true}},
    {7, {.name = "Irradiate", .mineralPrice = 200, .gasPrice = 200, .researchTime = 1200, .energyCost = 75,
         .whatResearches = U::Terran_Science_Facility, .researchRequired = true, .race = R::Terran,
         .weapon = W::Irradiate, .targetsUnit = true}},
    {8, {.name = "Yamato Gun", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1800, .energyCost = 150,
         .whatResearches = U::Terran_Physics_Lab, .researchRequired = true, .race = R::Terran,
         .weapon = W::Yamato_Gun, .targetsUnit = true}},
    {9, {.name = "Cloaking Field", .mineralPrice = 150, .gasPrice = 150, .researchTime = 1500,
         .energyCost = 25, .whatResearches = U::Terran_Control_Tower, .researchRequired = true,
         .race = R::Terran}},
    {10, {.name = "Personnel Cloaking", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1200,
          .energyCost = 25, .whatResearches = U::Terran_Covert_Ops, .researchRequired = true,
          .race = R::Terran}},
    {11, {.name = "Burrowing", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1200,
          .whatResearches = U::Zerg_Hatchery, .researchRequired = true, .race = R::Zerg}},
    {12, {.name = "Infestation", .race = R::Zerg, .targetsUnit = true}},
    {13, {.name = "Spawn Broodlings", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1200,
          .energyCost = 150, .whatResearches = U::Zerg_Queens_Nest, .researchRequired = true, .race = R::Zerg,
          .weapon = W::Spawn_Broodlings, .targetsUnit = true}},
    {14, {.name = "Dark Swarm", .energyCost = 100, .race = R::Zerg, .weapon = W::Dark_Swarm,
          .targetsUnit = true, .targetsPosition = true}},
    {15, {.name = "Plague", .mineralPrice = 200, .gasPrice = 200, .researchTime = 1500, .energyCost = 150,
          .whatResearches = U::Zerg_Defiler_Mound, .researchRequired = true, .race = R::Zerg,
          .weapon = W::Plague, .targetsUnit = true, .targetsPosition = true}},
    {16, {.name = "Consume", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1500,
          .whatResearches = U::Zerg_Defiler_Mound, .researchRequired = true, .race = R::Zerg,
          .weapon = W::Consume, .targetsUnit = true}},
    {17, {.name = "Ensnare", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1200, .energyCost = 75,
          .whatResearches = U::Zerg_Queens_Nest, .researchRequired = true, .race = R::Zerg,
          .weapon = W::Ensnare, .targetsUnit = true, .targetsPosition = true}},
    {18, {.name = "Parasite", .energyCost = 75, .race = R::Zerg, .weapon = W::Parasite,
          .targetsUnit = true}},
    {19, {.name = "Psionic Storm", .mineralPrice = 200, .gasPrice = 200, .researchTime = 1800,
          .energyCost = 75, .whatResearches = U::Protoss_Templar_Archives, .researchRequired = true,
          .race = R::Protoss, .weapon = W::Psionic_Storm, .targetsUnit = true, .targetsPosition = true}},
    {20, {.name = "Hallucination", .mineralPrice = 150, .gasPrice = 150, .researchTime = 1200,
          .energyCost = 100, .whatResearches = U::Protoss_Templar_Archives, .researchRequired = true,
          .race = R::Protoss, .targetsUnit = true}},
    {21, {.name = "Recall", .mineralPrice = 150, .gasPrice = 150, .researchTime = 1800, .energyCost = 150,
          .whatResearches = U::Protoss_Arbiter_Tribunal, .researchRequired = true, .race = R::Protoss,
          .targetsUnit = true, .targetsPosition = true}},
    {22, {.name = "Stasis Field", .mineralPrice = 150, .gasPrice = 150, .researchTime = 1500,
          .energyCost = 100, .whatResearches = U::Protoss_Arbiter_Tribunal, .researchRequired = true,
          .race = R::Protoss, .weapon = W::Stasis_Field, .targetsUnit = true, .targetsPosition = true}},
    {23, {.name = "Archon Warp", .race = R::Protoss, .targetsUnit = true}},
    {24, {.name = "Restoration", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1200, .energyCost = 50,
          .whatResearches = U::Terran_Academy, .researchRequired = true, .race = R::Terran,
          .weapon = W::Restoration, .targetsUnit = true}},
    {25, {.name = "Disruption Web", .mineralPrice = 200, .gasPrice = 200, .researchTime = 1200,
          .energyCost = 125, .whatResearches = U::Protoss_Fleet_Beacon, .researchRequired = true,
          .race = R::Protoss, .weapon = W::Disruption_Web, .targetsUnit = true, .targetsPosition = true}},
    {27, {.name = "Mind Control", .mineralPrice = 200, .gasPrice = 200, .researchTime = 1800,
          .energyCost = 150, .whatResearches = U::Protoss_Templar_Archives, .researchRequired = true,
          .race = R::Protoss, .weapon = W::Mind_Control, .targetsUnit = true}},
    {28, {.name = "Dark Archon Meld", .race = R::Protoss, .targetsUnit = true}},
    {29, {.name = "Feedback", .energyCost = 50, .race = R::Protoss, .weapon = W::Feedback,
          .targetsUnit = true}},
    {30, {.name = "Optical Flare", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1800,
          .energyCost = 75, .whatResearches = U::Terran_Academy, .researchRequired = true, .race = R::Terran,
          .weapon = W::Optical_Flare, .targetsUnit = true}},
    {31, {.name = "Maelstrom", .mineralPrice = 100, .gasPrice = 100, .researchTime = 1500, .energyCost = 100,
          .whatResearches = U::Protoss_Templar_Archives, .researchRequired = true, .race = R::Protoss,
          .weapon = W::Maelstrom, .targetsUnit = true, .targetsPosition = true}},
    {32, {.name = "Lurker Aspect", .mineralPrice = 200, .gasPrice = 200, .researchTime = 1800,
          .whatResearches = U::Zerg_Hydralisk_Den, .requiredUnit = U::Zerg_Lair, .researchRequired = true,
          .race = R::Zerg}},
    {34, {.name = "Healing", .energyCost = 1, .race = R::Terran, .targetsUnit = true,
          .targetsPosition = true}},
    {45, {.name = "Nuclear Strike", .race = R::Terran, .weapon = W::Nuclear_Strike, .targetsUnit = true,
          .targetsPosition = true}},
    {44, {.name = "None", .race = R::None}},
    {46, {.name = "Unknown", .race = R::Unknown}},
};
// clang-format on
#pragma GCC diagnostic pop

constexpr int kIdCount = TechTypeIdCount;
// Stops the build on a repeated id or one outside 0 to kIdCount - 1; the highest id here is 46, so
// the count has to be at least 47. The check matters because both maps below are filled by
// assignment: of two rows with one id the later would win, and the earlier could no longer be
// reached by id, though its name would still enter the name index. Gaps such as 26 and 33 pass, so
// a forgotten row is not caught here.
static_assert(idsAreUnique<kIdCount>(kRows));
// Slots hold row positions, which part from the ids after the first gap. Ids 0 to 25 sit at the
// same positions, but 26 has no row and keeps -1, so 27 maps to 26 and 34 to 32. The last rows are
// out of id order as well: 45 maps to 33, 44 to 34 and 46 to 35. Rows may therefore be moved
// freely, as the map is worked out again at compile time, but code must not index kRows by id.
constexpr auto kSlots = slotsById<kIdCount>(kRows);
// The table copies nothing: it points at kRows and kSlots, which live as long as the program.
// find() tells a missing id from a present one, giving nullptr for 26, for -1 and for anything
// from kIdCount up, while at() turns the same ids into the Unknown row at position 35. That
// fallback looks up slots[unknownId] without testing it for -1, so removing the Unknown row would
// make it index before the start of kRows.
constexpr TypeTable<TechTypeData> kTable{kRows, std::size(kRows), kSlots.data(), kIdCount, T::Unknown.id()};

}  // namespace

// Built from the same rows as kTable, but with a data pointer for each id instead of a slot
// number, so a reader needs one step less and no test for -1. rowsById first points every entry at
// the Unknown row and then overwrites those that have a row; the other order would wipe out the
// real ones. Entry 33 thus leads to Unknown and entry 34 to Healing. It stands outside the unnamed
// namespace, and as a constexpr object it is visible to other translation units only through an
// earlier extern declaration.
constexpr RowsById<TechTypeData, kIdCount> techTypeRows = rowsById<kIdCount>(kRows, T::Unknown.id());

// Serves the name lookups in types.cpp. name() goes through at(), so an id without a row reads as
// "Unknown". fromName() searches an index of (name, id) pairs sorted from these rows, and the
// match is exact: "Healing" gives 34, while "healing" gives the Unknown id. The index keeps string
// views of the names, which is sound as long as they are string literals. Should two rows ever
// share a name, the lower id would be found.
const TypeTable<TechTypeData>& techTypeTable() { return kTable; }

}  // namespace BWAPI::tables
