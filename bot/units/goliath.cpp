#include "units/goliath.h"

#include <array>
#include <cmath>
#include <numbers>

#include "core/module_state.h"
#include "host/game_interface.h"
#include "targeting/target_selection.h"
#include "units/combat_queries.h"
#include "workers/unit_queries.h"
#include "world/cloak_sightings.h"

namespace {

using namespace BWAPI::UnitTypes;

using std::numbers::pi;
constexpr std::array<int, 4> EscortRadii{64, 48, 32, 16};  // pixels, outermost first
constexpr std::array<double, 5> EscortOffsets{-pi / 4, -pi / 8, 0, pi / 8, pi / 4};
constexpr double EscortLeash = 64;    // pixels from the tank, inclusive
constexpr double FightingReach = 96;  // pixels from the nearest tank of either mode, strict

bool isWithin(BWAPI::Unit* from, BWAPI::Unit* to, double reach) {
  return to != nullptr && from->distanceTo(to) < reach;
}

// With no destination, keep with the nearer tank; tank mode wins a tie.
bool followNearestTank(BWAPI::Unit* goliath) {
  BWAPI::Unit* sieged = findNearestOfType(goliath, Terran_Siege_Tank_Siege_Mode);
  BWAPI::Unit* mobile = findNearestOfType(goliath, Terran_Siege_Tank_Tank_Mode);
  BWAPI::Unit* tank = mobile;
  if (sieged != nullptr && (mobile == nullptr || goliath->distanceTo(sieged) < goliath->distanceTo(mobile)))
    tank = sieged;
  if (tank == nullptr) return false;
  goliath->rightClick(tank);
  return true;
}

}  // namespace

std::optional<BWAPI::Position> escortPoint(BWAPI::Unit* tank, BWAPI::Position destination) {
  const BWAPI::Position at = tank->position();
  const double towards = std::atan2(double(destination.y - at.y), double(destination.x - at.x));
  for (const int radius : EscortRadii) {
    for (const double offset : EscortOffsets) {
      const double angle = towards + offset;
      const BWAPI::Position p{static_cast<int>(std::trunc(at.x + radius * std::cos(angle))),
                              static_cast<int>(std::trunc(at.y + radius * std::sin(angle)))};
      if (gameInterface->isWalkable(p.x / BWAPI::WalkTileSize, p.y / BWAPI::WalkTileSize)) return p;
    }
  }
  return std::nullopt;
}

void controlGoliath(BWAPI::Unit* goliath, ModuleState& module) {
  if (goliath->isBeingConstructed()) return;
  const BWAPI::Position destination = attackDestination(module);
  if (destination == NoPosition && followNearestTank(goliath)) return;
  // Escort: back to the point in front of the assigned tank once more than 64 pixels away.
  BWAPI::Unit* tank = findEscortedTank(goliath, Terran_Goliath, destination);
  if (tank != nullptr && goliath->distanceTo(tank) > EscortLeash) {
    if (const auto point = escortPoint(tank, destination)) {
      goliath->rightClick(*point);
    } else {
      goliath->rightClick(tank);
    }
    return;
  }
  // Fighting; an undetected target is marked for a scan.
  BWAPI::Unit* target = selectGoliathTarget(goliath, gameInterface);
  if (target != nullptr && !target->isDetected())
    markCloakSighting(target->position(), module.cloakSightings, gameInterface);
  // Fire only while close to a tank.
  BWAPI::Unit* sieged = findNearestOfType(goliath, Terran_Siege_Tank_Siege_Mode);
  BWAPI::Unit* mobile = findNearestOfType(goliath, Terran_Siege_Tank_Tank_Mode);
  if (sieged == nullptr && mobile == nullptr) return;
  if (target == nullptr) return;
  if (isWithin(goliath, sieged, FightingReach) || isWithin(goliath, mobile, FightingReach))
    goliath->rightClick(target);
}
