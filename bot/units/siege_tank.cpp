#include "units/siege_tank.h"

#include <cstdlib>

#include "core/module_state.h"
#include "host/game_interface.h"
#include "targeting/target_selection.h"
#include "units/combat_queries.h"
#include "workers/unit_queries.h"
#include "world/cloak_sightings.h"

namespace {

using namespace BWAPI::UnitTypes;

constexpr int PushTanks = 4;               // tanks (both modes) before the army leaves home
constexpr double GuardRadius = 160;        // pixels from the home spot, strict
constexpr double LeadMargin = 48;          // pixels ahead of the leading sieged tank
constexpr double CrowdedBySieged = 96;     // pixels to another sieged tank, inclusive
constexpr double CrowdedBySiegeMode = 48;  // pixels, strict
constexpr double LeadingShare = 0.7;       // of the siege-mode tanks
// Same bound as the flyers' draws: the call always returns, even with nothing hidden to visit.
constexpr int MaxRandomWalkDraws = 1000;

int countTanks() {
  return countOwnUnits(Terran_Siege_Tank_Tank_Mode) + countOwnUnits(Terran_Siege_Tank_Siege_Mode);
}

bool hasSiegeMode() { return gameInterface->self()->hasResearched(BWAPI::TechTypes::Tank_Siege_Mode); }

// Explored, walkable and out of sight right now.
bool isHiddenGround(BWAPI::Game* game, BWAPI::Position p) {
  const BWAPI::TilePosition tile = p.toTile();
  return game->isExplored(tile.x, tile.y) &&
         game->isWalkable(p.x / BWAPI::WalkTileSize, p.y / BWAPI::WalkTileSize) &&
         !game->isVisible(tile.x, tile.y);
}

// y is drawn before x. Gives no order when the bound is reached.
void walkToRandomHiddenGround(BWAPI::Unit* tank) {
  BWAPI::Game* game = gameInterface;
  const int width = game->mapWidth() * BWAPI::TileSize;
  const int height = game->mapHeight() * BWAPI::TileSize;
  if (width <= 0 || height <= 0) return;
  for (int draw = 0; draw < MaxRandomWalkDraws; ++draw) {
    const int y = std::rand() % height;
    const int x = std::rand() % width;
    if (isHiddenGround(game, {x, y})) {
      tank->rightClick(BWAPI::Position{x, y});
      return;
    }
  }
}

// Siege when something is in range, when no tank holds a siege line yet, or when clearly ahead
// of the sieged tank nearest to the destination (unless squeezed against another sieged tank).
bool shouldSiege(BWAPI::Unit* tank, BWAPI::Unit* target, BWAPI::Position destination) {
  if (target != nullptr && isInSiegeRange(tank, target)) return true;
  BWAPI::Unit* leader = nearestSiegedTank(destination);
  if (leader == nullptr) return true;
  if (!(destination.getDistance(leader->position()) - LeadMargin > tank->distanceTo(destination)))
    return false;
  if (!isBlockedAround(tank->position())) return true;
  BWAPI::Unit* neighbour = nearestSiegedTank(tank->position());
  return neighbour == nullptr || tank->distanceTo(neighbour->position()) > CrowdedBySieged;
}

// Unsiege when lagging behind the leading 70 % with nothing in range, or when cramped next to
// a siege-mode tank without being the one nearest to the destination.
bool shouldUnsiege(BWAPI::Unit* tank, BWAPI::Unit* target, BWAPI::Position destination) {
  const int nearer = countNearerUnits(tank, Terran_Siege_Tank_Siege_Mode, destination);
  const int sieged = countOwnUnits(Terran_Siege_Tank_Siege_Mode);
  if (nearer > LeadingShare * sieged && (target == nullptr || !isInSiegeRange(tank, target))) return true;
  if (!isBlockedAround(tank->position())) return false;
  if (findNearestOfTypeTo(Terran_Siege_Tank_Siege_Mode, destination) == tank) return false;
  // May be the tank itself, at distance 0.
  BWAPI::Unit* closest = findNearestOfType(tank, Terran_Siege_Tank_Siege_Mode);
  return closest != nullptr && tank->distanceTo(closest->position()) < CrowdedBySiegeMode;
}

}  // namespace

bool isInSiegeRange(BWAPI::Unit* tank, BWAPI::Unit* target) {
  const BWAPI::WeaponType weapon = BWAPI::UnitTypes::Terran_Siege_Tank_Siege_Mode.groundWeapon();
  const double d = tank->distanceTo(target);
  const int extent = target->type().dimensionLeft();
  return d + extent <= weapon.maxRange() && d - extent >= weapon.minRange();
}

void guardBaseWithTank(ModuleState& module, BWAPI::Unit* tank, BWAPI::Game* game) {
  // Without an own base spot there is no home to guard: leave the tank as it is.
  const SpotSet& ownSpots = module.baseTracker.ownBaseSpots;
  if (ownSpots.empty()) return;
  const BWAPI::Position home = *ownSpots.begin();
  // At home: siege there.
  if (tank->distanceTo(home) < GuardRadius) {
    if (tank->isSieged()) return;
    if (game->self()->hasResearched(BWAPI::TechTypes::Tank_Siege_Mode)) {
      tank->siege();
      return;
    }
  }
  // Away from home: unsiege first, then go home.
  if (tank->isSieged()) {
    tank->unsiege();
    return;
  }
  tank->rightClick(home);
}

void controlSiegeTank(BWAPI::Unit* tank, ModuleState& module) {
  if (tank->isBeingConstructed()) return;
  const BWAPI::Order order = tank->order();
  if (order == BWAPI::Orders::Sieging || order == BWAPI::Orders::Unsieging) return;
  // Too few tanks, or nobody to escort them: guard the base.
  if (countTanks() < PushTanks || countOwnUnits(Terran_Goliath) == 0) {
    guardBaseWithTank(module, tank, gameInterface);
    return;
  }
  // A sieged tank fires at once.
  BWAPI::Unit* target = selectSiegeTankTarget(tank, gameInterface);
  if (target != nullptr) {
    if (!target->isDetected()) markCloakSighting(target->position(), module.cloakSightings, gameInterface);
    if (tank->type() == Terran_Siege_Tank_Siege_Mode && tank->attack(target)) return;
  }
  const BWAPI::Position destination = attackDestination(module);
  // No destination: explore the frontier, else wander over hidden known ground.
  if (destination == NoPosition) {
    const std::set<BWAPI::Position>& frontier = module.walkGrid.frontierCells;
    if (!frontier.empty()) {
      tank->rightClick(nearestPosition(frontier, tank->position()));
      return;
    }
    // A moving tank keeps its course rather than being sent off the map.
    if (tank->isMoving()) return;
    if (tank->isSieged()) tank->unsiege();
    walkToRandomHiddenGround(tank);
    return;
  }
  // Leapfrog: tanks ahead siege, tanks lagging behind move up.
  if (!tank->isSieged() && hasSiegeMode()) {
    if (shouldSiege(tank, target, destination)) {
      tank->siege();
      return;
    }
  } else if (tank->isSieged()) {
    if (shouldUnsiege(tank, target, destination)) {
      tank->unsiege();
      return;
    }
  }
  // Fire, else advance.
  if (target != nullptr && tank->attack(target)) return;
  if (tank->isSieged() || tank->isMoving()) return;
  tank->rightClick(destination);
}
