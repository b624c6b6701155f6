#pragma once
// What an SCV builds: eleven fixed rules, tried in order on every visit. Two safeguards keep a
// group of SCVs from all building at once: only the elected SCV of the group builds, and no rule
// fires while a building of its type is being started nearby.

#include <BWAPI.h>

#include <array>

#include "core/module_state.h"
#include "workers/placement.h"

// One test of a construction rule. `value` and `type` are read only by the checks that need them.
enum class ConstructionCheck {
  None,                      // end of the rule's list
  FreeSupplyShareBelow,      // (total - used) / total < value; a total of 0 counts as below
  SupplyTotalBelow,          // supply total < value (half-units)
  MineralsAtLeast,           // stock >= value
  GasAtLeast,                // stock >= value
  CountBelow,                // own units of type (finished or not) < value
  CountAtLeast,              // own units of type >= value
  NearCountAtLeast,          // units of type within 640 pixels >= value
  TanksAbove,                // own siege tanks, both modes, > value
  FactoriesBelowOrGasAbove,  // own Factories < 2, or gas stock > value
  MineralsSaturated,         // value × mineral fields near < mineral gatherers near
  Elected,                   // isElectedBuilder
  NotUnderway,               // !isBuildingUnderway(scv, the rule's building)
  GeyserExists,              // a nearest Vespene Geyser exists
};

struct ConstructionCondition {
  ConstructionCheck check = ConstructionCheck::None;
  double value = 0;
  BWAPI::UnitType type{};
};

// The site: the building's placement fan, or the tile of the geyser nearest to the SCV.
enum class ConstructionSite { Pattern, Geyser };

struct ConstructionRule {
  BWAPI::UnitType building;
  ConstructionSite site;
  // Tested in this order; the list ends at the first check None.
  std::array<ConstructionCondition, 9> conditions;
};

namespace constructionRules {
using namespace BWAPI::UnitTypes;
using C = ConstructionCheck;
using S = ConstructionSite;
}  // namespace constructionRules

// In the order tried. The rules up to the Factory come before escort promotion, the Starport and
// Science Facility after it (FirstLateRule).
inline constexpr std::array<ConstructionRule, 11> ConstructionRules = [] {
  using namespace constructionRules;
  return std::array<ConstructionRule, 11>{{
      {Terran_Supply_Depot,
       S::Pattern,
       {{{C::FreeSupplyShareBelow, 0.3},
         {C::SupplyTotalBelow, 400},
         {C::MineralsAtLeast, 100},
         {C::Elected},
         {C::NotUnderway}}}},
      {Terran_Barracks,
       S::Pattern,
       {{{C::MineralsAtLeast, 150},
         {C::CountBelow, 1, Terran_Barracks},
         {C::CountAtLeast, 1, Terran_Supply_Depot},
         {C::NotUnderway},
         {C::Elected}}}},
      {Terran_Refinery,
       S::Geyser,
       {{{C::MineralsAtLeast, 100},
         {C::CountAtLeast, 1, Terran_Bunker},
         {C::CountBelow, 1, Terran_Refinery},
         {C::NearCountAtLeast, 1, Resource_Vespene_Geyser},
         {C::Elected},
         {C::MineralsSaturated, 1.3},
         {C::NotUnderway},
         {C::GeyserExists}}}},
      {Terran_Bunker,
       S::Pattern,
       {{{C::MineralsAtLeast, 100},
         {C::CountBelow, 2, Terran_Bunker},
         {C::CountAtLeast, 1, Terran_Barracks},
         {C::Elected},
         {C::NotUnderway}}}},
      {Terran_Academy,
       S::Pattern,
       {{{C::MineralsAtLeast, 100},
         {C::CountAtLeast, 1, Terran_Barracks},
         {C::CountBelow, 1, Terran_Academy},
         {C::Elected},
         {C::MineralsSaturated, 1.3},
         {C::NotUnderway}}}},
      {Terran_Engineering_Bay,
       S::Pattern,
       {{{C::MineralsAtLeast, 125},
         {C::CountAtLeast, 1, Terran_Refinery},
         {C::CountAtLeast, 1, Terran_Barracks},
         {C::CountBelow, 1, Terran_Engineering_Bay},
         {C::Elected},
         {C::NotUnderway}}}},
      {Terran_Missile_Turret,
       S::Pattern,
       {{{C::MineralsAtLeast, 75},
         {C::CountAtLeast, 1, Terran_Engineering_Bay},
         {C::CountBelow, 2, Terran_Missile_Turret},
         {C::Elected},
         {C::NotUnderway}}}},
      {Terran_Armory,
       S::Pattern,
       {{{C::MineralsAtLeast, 100},
         {C::GasAtLeast, 50},
         {C::CountAtLeast, 1, Terran_Factory},
         {C::CountBelow, 1, Terran_Armory},
         {C::Elected},
         {C::NotUnderway}}}},
      // Two Factories, and more while the gas stock runs above 300.
      {Terran_Factory,
       S::Pattern,
       {{{C::MineralsAtLeast, 200},
         {C::GasAtLeast, 100},
         {C::FactoriesBelowOrGasAbove, 300},
         {C::Elected},
         {C::CountAtLeast, 1, Terran_Barracks},
         {C::NotUnderway}}}},
      {Terran_Starport,
       S::Pattern,
       {{{C::MineralsAtLeast, 150},
         {C::GasAtLeast, 100},
         {C::Elected},
         {C::TanksAbove, 8},
         {C::CountBelow, 1, Terran_Starport},
         {C::NotUnderway}}}},
      {Terran_Science_Facility,
       S::Pattern,
       {{{C::MineralsAtLeast, 100},
         {C::GasAtLeast, 150},
         {C::Elected},
         {C::CountAtLeast, 1, Terran_Starport},
         {C::CountBelow, 1, Terran_Science_Facility},
         {C::NotUnderway}}}},
  }};
}();

// Rules [0, FirstLateRule) run before escort promotion, [FirstLateRule, 11) after it.
inline constexpr int FirstLateRule = 9;

// Whether scv is the one SCV of its group (own SCVs within 640 pixels, not loaded) that may build
// or repair: of the candidates (not constructing, not carrying gas, not escorts), the one farthest
// from their centroid. A lone SCV is never elected. Adds missing scvStates entries with value 0.
bool isElectedBuilder(BWAPI::Unit* scv, ScvDuties& scvStates);

// Within one SCV's turn nothing its election reads (the other SCVs' flags, the escort duties)
// changes before an order of its own is accepted, and that ends the turn. While one lives, the
// election of its SCV is worked out once and its answer reused.
class ElectionMemo {
 public:
  explicit ElectionMemo(BWAPI::Unit* scv);
  ~ElectionMemo();
  ElectionMemo(const ElectionMemo&) = delete;
  ElectionMemo& operator=(const ElectionMemo&) = delete;

  BWAPI::Unit* scv;
  int answer = -1;  // -1 not worked out yet

 private:
  ElectionMemo* outer_;
};

// Whether every condition of the rule holds for scv, tested in order.
bool isConstructionRuleMet(const ConstructionRule& rule, BWAPI::Unit* scv, ScvDuties& scvStates);

// Tests the rule and, when it holds, searches its site. True when the host accepted a build order.
bool tryConstructionRule(const ConstructionRule& rule, BWAPI::Unit* scv, ScvDuties& scvStates);

// Tries ConstructionRules[first, last) in order; true at the first accepted build order.
bool tryConstructionRules(int first, int last, BWAPI::Unit* scv, ScvDuties& scvStates);
