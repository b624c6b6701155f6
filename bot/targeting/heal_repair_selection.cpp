#include "targeting/heal_repair_selection.h"

#include <algorithm>
#include <span>
#include <vector>

#include "targeting/target_selection.h"
#include "workers/unit_queries.h"

namespace {

using BWAPI::Unit;
using BWAPI::UnitType;
namespace UT = BWAPI::UnitTypes;

struct HelpTier {
  bool (*belongs)(UnitType type);
  double radius;  // pixels, strict
};

bool isMedic(UnitType type) { return type == UT::Terran_Medic; }
bool isMarine(UnitType type) { return type == UT::Terran_Marine; }
bool isScv(UnitType type) { return type == UT::Terran_SCV; }
bool isTank(UnitType type) {
  return type == UT::Terran_Siege_Tank_Siege_Mode || type == UT::Terran_Siege_Tank_Tank_Mode;
}
bool isGoliath(UnitType type) { return type == UT::Terran_Goliath; }
bool isEngineeringBay(UnitType type) { return type == UT::Terran_Engineering_Bay; }

// clang-format off
constexpr HelpTier healTiers[] = {
  {isMedic,  128},
  {isMarine, 128},
  {isMedic,  320},
  {isMarine, 320},
  {isScv,    320},
};

constexpr HelpTier repairTiers[] = {
  {isTank,           160},
  {isGoliath,        160},
  {isEngineeringBay, 160},
  {isTank,           320},
  {isGoliath,        320},
  {isEngineeringBay, 320},
};
// clang-format on

bool isHurt(const Unit* unit) { return unit->hitPoints() < unit->type().maxHitPoints(); }
bool needsRepair(const Unit* unit) { return unit->hitPoints() < 0.9 * unit->type().maxHitPoints(); }

// Only the healthiest candidate of a tier is examined (most hit points, then highest handle): while
// it is not hurt enough the tier is passed over, whoever else stands in it.
Unit* selectByHelpTiers(Unit* helper, const std::vector<UnitEntry>& pool, std::span<const HelpTier> tiers,
                        std::size_t room, bool (*accepts)(const Unit*)) {
  const BWAPI::Position at = helper->position();
  std::vector<TargetCandidate> candidates;
  candidates.reserve(room);
  for (const HelpTier& tier : tiers) {
    candidates.clear();
    for (const UnitEntry& entry : pool) {
      if (tier.belongs(entry.type) && entry.position.getDistance(at) < tier.radius) {
        candidates.push_back({entry.unit->hitPoints(), entry.unit});
      }
    }
    if (candidates.empty()) continue;
    const TargetCandidate& first = *std::max_element(candidates.begin(), candidates.end());
    if (accepts(first.unit)) return first.unit;
  }
  return nullptr;
}

constexpr bool isWithinNear(std::span<const HelpTier> tiers) {
  return std::all_of(tiers.begin(), tiers.end(),
                     [](const HelpTier& tier) { return tier.radius <= NearRadius; });
}
static_assert(isWithinNear(healTiers) && isWithinNear(repairTiers));

constexpr double widestRadius(std::span<const HelpTier> tiers) {
  double widest = 0;
  for (const HelpTier& tier : tiers) widest = std::max(widest, tier.radius);
  return widest;
}

// The own units but unit (loaded ones too) whose type passes, strictly within reach of it: the
// candidates of tiers no wider than reach. Within the near radius, unit's neighbours and the
// loaded units hold them all; the order they come in does not matter, as the tiers take the
// greatest (hit points, handle).
std::vector<UnitEntry> ownUnitsBut(Unit* unit, BWAPI::Game* game, bool (*passes)(UnitType type),
                                   double reach) {
  const BWAPI::Position at = unit->position();
  std::vector<UnitEntry> own;
  const auto consider = [&](const UnitEntry& entry) {
    if (passes(entry.type) && entry.position.getDistance(at) < reach) own.push_back(entry);
  };
  for (const UnitEntry& entry : nearEntries(unit)) {
    if (entry.own) consider(entry);
  }
  for (const UnitEntry& entry : loadedOwnEntries(game)) {
    if (entry.unit != unit) consider(entry);
  }
  return own;
}

bool isOrganic(UnitType type) { return type.isOrganic(); }
bool isRepairable(UnitType type) { return isTank(type) || isGoliath(type) || isEngineeringBay(type); }

}  // namespace

Unit* selectHealTarget(Unit* medic, BWAPI::Game* game) {
  return selectByHelpTiers(medic, ownUnitsBut(medic, game, isOrganic, widestRadius(healTiers)), healTiers,
                           100, isHurt);
}

Unit* selectRepairTarget(Unit* scv, BWAPI::Game* game) {
  return selectByHelpTiers(scv, ownUnitsBut(scv, game, isRepairable, widestRadius(repairTiers)), repairTiers,
                           50, needsRepair);
}
