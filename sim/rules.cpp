#include "sim/rules.h"

#include <BWAPI/GameConstants.h>

#include <algorithm>
#include <array>

#include "sim/compensation.h"
#include "sim/engine/engine_state.h"
#include "sim/supply.h"

namespace sim {

using namespace BWAPI;
namespace U = UnitTypes;

namespace {

using Reason = std::string_view;
constexpr Reason Ok{};

// What a unit works as while it morphs from a finished building.
UnitType workingType(const UnitState& u) {
  if (!u.completed && u.flags.morphing && u.type.isBuilding() && u.type.whatBuilds().isBuilding())
    return u.type.whatBuilds();
  return u.type;
}
bool isFinished(const UnitState& u) { return u.completed || workingType(u) != u.type; }

// The unit as the ordering player's own queries report it.
const UnitState* liveUnit(const World& world, int player, int id) {
  const UnitState* u = viewedUnit(world, player, id);
  return u != nullptr && u->alive ? u : nullptr;
}

// The ordering player, with its stock as its own queries report it.
struct Orderer {
  const PlayerState& state;
  Stock stock;
};

bool isAirborne(const UnitState& u) { return u.type.isFlyer() || u.flags.lifted; }

// Whether a ground unit the player sees, other than the builder, meets the box a building of this
// type would have at this tile (pixels, edges included), as the framework judges a site; with
// movableToo false only what cannot move counts (an add-on pushes the rest aside).
bool siteBlocked(const World& world, int player, int builder, UnitType type, TilePosition tile,
                 bool movableToo) {
  const PlayerState* viewer = world.player(player);
  const Position centre = buildingCentre(type, tile);
  for (const UnitState& u : world.units) {
    if (!visibleTo(world.map, viewer, player, u) || u.id == builder || u.loadedIn != 0 || isAirborne(u))
      continue;
    if (!movableToo && u.type.canMove()) continue;
    const Position p = u.position;
    if (p.x - u.type.dimensionLeft() <= centre.x + type.dimensionRight() &&
        p.y - u.type.dimensionUp() <= centre.y + type.dimensionDown() &&
        p.x + u.type.dimensionRight() >= centre.x - type.dimensionLeft() &&
        p.y + u.type.dimensionDown() >= centre.y - type.dimensionUp())
      return true;
  }
  return false;
}

bool busy(const UnitState& u) {
  return u.flags.training || u.flags.researching || u.flags.upgrading || u.order == Orders::BuildAddon ||
         u.order == Orders::PlaceAddon;
}

Reason costProblem(const Orderer& p, int minerals, int gas) {
  if (p.stock.minerals < minerals) return "not enough minerals";
  if (p.stock.gas < gas) return "not enough gas";
  return Ok;
}

// Half-units the new units need beyond what the producer gives back.
Reason supplyProblem(const Orderer& p, int required) {
  if (required <= 0) return Ok;
  const int total = std::min(p.stock.supplyTotal, GameConstants::SupplyCap);
  return p.stock.supplyUsed + required <= total ? Ok : Reason("not enough supply");
}

Reason priceProblem(const World& world, const Orderer& p, UnitType type, int producer, int supply) {
  if (Reason r = costProblem(p, type.mineralPrice(), type.gasPrice()); !r.empty()) return r;
  if (Reason r = supplyProblem(p, supply); !r.empty()) return r;
  return requirementProblem(world, p.state.id, type, producer);
}

// Whether another of the player's units already works on it, as its queries report them.
bool anyOwn(const World& world, int player, auto&& working) {
  for (const UnitState& real : world.units) {
    if (!real.exists() || real.owner != player) continue;
    if (working(*viewedUnit(world, player, real.id))) return true;
  }
  return false;
}

// A unit still in production (unfinished, neither a building nor morphing) is no target yet, as
// the framework judges a target.
bool inProduction(const UnitState& t) {
  return !t.completed && !t.type.isBuilding() && !t.flags.morphing && t.type != U::Protoss_Archon &&
         t.type != U::Protoss_Dark_Archon;
}

// A unit of the ordering player (or any player) it may see now.
const UnitState* seenTarget(const World& world, const OrderRecord& o) {
  if (!o.target) return nullptr;
  const UnitState* t = liveUnit(world, o.player, *o.target);
  return t != nullptr && visibleTo(world, o.player, *t) ? t : nullptr;
}

bool canWalkOrFly(const UnitState& u) {
  if (u.flags.lifted) return true;
  return u.type.canMove() && u.type.topSpeed() > 0 && !u.type.isBuilding();
}

bool hasAbility(UnitType type, TechType tech) {
  const auto& abilities = type.data().abilities;
  return std::find(abilities.begin(), abilities.end(), tech) != abilities.end();
}

// --- One check per order kind. The unit exists, is the player's and is not loaded.

// The framework's distance between two units' boxes: the gap between their edges (one pixel
// more each way), measured with the game's integer approximation.
int boxGap(const UnitState& a, const UnitState& b) {
  const int left = b.position.x - b.type.dimensionLeft() - 1,
            right = b.position.x + b.type.dimensionRight() + 1;
  const int top = b.position.y - b.type.dimensionUp() - 1, bottom = b.position.y + b.type.dimensionDown() + 1;
  const int aLeft = a.position.x - a.type.dimensionLeft(), aRight = a.position.x + a.type.dimensionRight();
  const int aTop = a.position.y - a.type.dimensionUp(), aBottom = a.position.y + a.type.dimensionDown();
  const int dx = aLeft > right ? aLeft - right : std::max(0, left - aRight);
  const int dy = aTop > bottom ? aTop - bottom : std::max(0, top - aBottom);
  unsigned most = unsigned(std::max(dx, dy)), least = unsigned(std::min(dx, dy));
  if (least <= most >> 2) return int(most);
  const unsigned scaled = 3 * least >> 3;
  return int((scaled >> 5) + scaled + most - (most >> 4) - (most >> 6));
}

Reason attack(const World& w, const Orderer& p, const UnitState& u, const OrderRecord& o) {
  const WeaponType ground = u.type.groundWeapon(), air = u.type.airWeapon();
  if (!u.type.canAttack() && ground == WeaponTypes::None && air == WeaponTypes::None) return "cannot attack";
  const UnitState* t = seenTarget(w, o);
  if (t == nullptr) return "no target it can see";
  if (inProduction(*t)) return "target still in production";
  if (t->id == u.id) return "cannot attack itself";
  if (t->type.has(Invincible)) return "target cannot be attacked";
  if (ground == WeaponTypes::None && air == WeaponTypes::None) return Ok;  // attacks through others (Carrier)
  if (isAirborne(*t) ? air == WeaponTypes::None : ground == WeaponTypes::None)
    return "no weapon for that target";
  // What cannot move (a sieged tank, a Lurker) takes only a target its weapon reaches now, past
  // the weapon's least range, as the framework checks it.
  if (!u.type.canMove() || u.type == U::Zerg_Lurker) {
    const WeaponType weapon = isAirborne(*t) ? air : ground;
    const int gap = boxGap(u, *t);
    const int reach =
        GameConstants::upgradedMaxRange(weapon, [&](UpgradeType up) { return p.state.upgradeLevel(up); });
    if ((weapon.minRange() != 0 && gap <= weapon.minRange()) || gap > reach) return "target out of range";
  }
  return Ok;
}

Reason build(const World& w, const Orderer& p, const UnitState& u, const OrderRecord& o) {
  if (!u.type.isWorker()) return "only workers build";
  if (!o.tile) return "no site";
  if (!o.type.isBuilding() || o.type.isAddon()) return "not a building a worker places";
  if (o.type.whatBuilds() != u.type) return "this worker cannot build that";
  if (Reason r = costProblem(p, o.type.mineralPrice(), o.type.gasPrice()); !r.empty()) return r;
  if (Reason r = requirementProblem(w, p.state.id, o.type, 0); !r.empty()) return r;
  return buildSiteProblem(w, p.state.id, u.id, o.type, *o.tile);
}

Reason buildAddon(const World& w, const Orderer& p, const UnitState& u, const OrderRecord& o) {
  if (!u.type.has(CanBuildAddon)) return "takes no add-on";
  if (!o.type.isAddon() || o.type.whatBuilds() != u.type) return "not an add-on of this building";
  if (u.flags.lifted) return "lifted";
  if (busy(u)) return "busy";
  if (const UnitState* a = liveUnit(w, p.state.id, u.addon); a != nullptr) return "already has an add-on";
  if (Reason r = costProblem(p, o.type.mineralPrice(), o.type.gasPrice()); !r.empty()) return r;
  if (Reason r = requirementProblem(w, p.state.id, o.type, u.id); !r.empty()) return r;
  // The add-on's room: what cannot move blocks it (units that can move are pushed aside).
  const TilePosition at = GameConstants::addonTile(tilePositionOf(u));
  for (int ty = at.y; ty < at.y + o.type.tileHeight(); ++ty)
    for (int tx = at.x; tx < at.x + o.type.tileWidth(); ++tx) {
      if (!w.map.isBuildable(tx, ty)) return "no room for the add-on";
      if (w.map.hasCreep(tx, ty)) return "creep in the way";
    }
  if (siteBlocked(w, p.state.id, u.id, o.type, at, false)) return "no room for the add-on";
  // And the building's own site, where it must be able to stand: any unit meeting its box blocks.
  if (siteBlocked(w, p.state.id, u.id, u.type, tilePositionOf(u), true)) return "units against the building";
  return Ok;
}

Reason train(const World& w, const Orderer& p, const UnitState& u, const OrderRecord& o) {
  if (u.type == U::Zerg_Larva) return "larvae morph";
  if (o.type.isBuilding() || o.type.whatBuilds() != u.type || !o.type.isValid()) return "cannot train that";
  if (u.flags.lifted) return "lifted";
  if (u.flags.unpowered) return "unpowered";
  if (u.flags.researching || u.flags.upgrading || u.order == Orders::BuildAddon) return "busy";
  const int queued = int(u.engine->queue.size()) + (u.flags.training || u.engine->trainee != 0 ? 1 : 0);
  if (queued >= 5) return "queue full";
  return priceProblem(w, p, o.type, u.id, supplyCharge(o.type));
}

Reason morph(const World& w, const Orderer& p, const UnitState& u, const OrderRecord& o) {
  if (u.type.race() != Races::Zerg || !o.type.isValid() || o.type.whatBuilds() != u.type)
    return "cannot morph into that";
  if (u.flags.morphing) return "already morphing";
  if (o.type.isBuilding() && !u.type.isBuilding()) return "drones place buildings with a build order";
  if (u.type.isBuilding()) {
    if (busy(u)) return "busy";
    return priceProblem(w, p, o.type, u.id, 0);
  }
  const int supply = supplyCharge(o.type) - (u.type == U::Zerg_Larva ? 0 : u.type.supplyRequired());
  return priceProblem(w, p, o.type, u.id, supply);
}

Reason research(const World& w, const Orderer& p, const UnitState& u, const OrderRecord& o) {
  const TechType tech = o.tech;
  if (!tech.isValid() || !tech.data().researchRequired) return "nothing to research";
  if (!countsAs(u.type, tech.whatResearches())) return "not researched here";
  if (u.flags.lifted) return "lifted";
  if (u.flags.unpowered) return "unpowered";
  if (busy(u)) return "busy";
  if (p.state.researched.contains(tech)) return "already researched";
  if (anyOwn(w, p.state.id, [&](const UnitState& other) { return other.researchTech == tech; }))
    return "already being researched";
  if (Reason r = costProblem(p, tech.mineralPrice(), tech.gasPrice()); !r.empty()) return r;
  const UnitType needs = tech.data().requiredUnit;
  if (needs != U::None && !hasFinished(w, p.state.id, needs)) return "requirements not met";
  return Ok;
}

Reason upgrade(const World& w, const Orderer& p, const UnitState& u, const OrderRecord& o) {
  const UpgradeType up = o.upgrade;
  if (!up.isValid()) return "nothing to upgrade";
  if (!countsAs(u.type, up.whatUpgrades())) return "not upgraded here";
  if (u.flags.lifted) return "lifted";
  if (u.flags.unpowered) return "unpowered";
  if (busy(u)) return "busy";
  if (anyOwn(w, p.state.id, [&](const UnitState& other) { return other.researchUpgrade == up; }))
    return "already being upgraded";
  const int level = p.state.upgradeLevel(up) + 1;
  if (level > up.maxLevel()) return "at the last level";
  if (Reason r = costProblem(p, up.mineralPrice(level), up.gasPrice(level)); !r.empty()) return r;
  const UpgradeTypeData& d = up.data();
  const UnitType needs = level == 1   ? d.requiredUnit
                         : level == 2 ? d.requiredUnitLevel2
                                      : d.requiredUnitLevel3;
  if (needs != U::None && !hasFinished(w, p.state.id, needs)) return "requirements not met";
  return Ok;
}

Reason repair(const World& w, const Orderer& p, const UnitState& u, const OrderRecord& o) {
  if (u.type != U::Terran_SCV) return "only SCVs repair";
  const UnitState* t = seenTarget(w, o);
  if (t == nullptr) return "no target it can see";
  if (inProduction(*t)) return "target still in production";
  if (t->id == u.id) return "cannot repair itself";
  if (t->owner != p.state.id) return "not an own unit";
  if (!t->type.isMechanical()) return "not mechanical";
  if (!t->completed) return "unfinished";
  if (t->loadedIn != 0) return "inside a transport";
  if (t->hitPoints >= t->type.maxHitPoints()) return "not damaged";
  return Ok;
}

Reason siege(const World&, const Orderer& p, const UnitState& u, const OrderRecord&) {
  if (u.type != U::Terran_Siege_Tank_Tank_Mode) return "not a tank in tank mode";
  if (!p.state.researched.contains(TechTypes::Tank_Siege_Mode)) return "Tank Siege Mode not researched";
  if (u.order == Orders::Sieging) return "already sieging";
  return Ok;
}

Reason unsiege(const World&, const Orderer&, const UnitState& u, const OrderRecord&) {
  if (u.type != U::Terran_Siege_Tank_Siege_Mode) return "not sieged";
  if (u.order == Orders::Unsieging) return "already unsieging";
  return Ok;
}

Reason lift(const World&, const Orderer&, const UnitState& u, const OrderRecord&) {
  if (!u.type.has(FlyingBuilding)) return "cannot lift off";
  if (u.flags.lifted) return "already lifted";
  if (u.order == Orders::BuildingLiftOff) return "already lifting off";
  if (busy(u)) return "busy";
  return Ok;
}

Reason rightClick(const World& w, const Orderer&, const UnitState& u, const OrderRecord& o) {
  const bool rally = u.type.isBuilding() && u.type.has(CanProduce);
  if (!canWalkOrFly(u) && !rally) return "cannot move";
  if (o.position) return w.map.insidePixel(*o.position) ? Ok : Reason("outside the map");
  const UnitState* t = seenTarget(w, o);
  if (t == nullptr) return "no target it can see";
  return inProduction(*t) ? Reason("target still in production") : Ok;
}

Reason cancelConstruction(const World&, const Orderer&, const UnitState& u, const OrderRecord&) {
  return !u.completed && u.type.isBuilding() ? Ok : Reason("nothing under construction");
}

Reason useTech(const World& w, const Orderer& p, const UnitState& u, const OrderRecord& o) {
  const TechType tech = o.tech;
  if (!tech.isValid() || !hasAbility(u.type, tech)) return "no such ability";
  if (tech.data().researchRequired && !p.state.researched.contains(tech)) return "not researched";
  if (u.energy < tech.energyCost()) return "not enough energy";
  if (tech == TechTypes::Stim_Packs && u.hitPoints < GameConstants::StimMinHitPoints)
    return "too hurt to stim";
  if (o.position) {
    if (!tech.data().targetsPosition) return "takes no position";
    return w.map.insidePixel(*o.position) ? Ok : Reason("outside the map");
  }
  if (tech.data().targetsPosition || tech.data().targetsUnit) return "needs a target";
  return Ok;
}

using Check = Reason (*)(const World&, const Orderer&, const UnitState&, const OrderRecord&);
struct OrderRule {
  std::string_view name;
  Check check;
  bool needsFinishedUnit;
};
constexpr std::array<OrderRule, 14> kRules{{
    {"attack", attack, true},
    {"build", build, true},
    {"buildAddon", buildAddon, true},
    {"train", train, true},
    {"morph", morph, true},
    {"research", research, true},
    {"upgrade", upgrade, true},
    {"repair", repair, true},
    {"siege", siege, true},
    {"unsiege", unsiege, true},
    {"lift", lift, true},
    {"rightClick", rightClick, true},
    {"cancelConstruction", cancelConstruction, false},
    {"useTech", useTech, true},
}};

// Refused in every mode: the unit must exist, be the ordering player's and be
// finished (a unit in production takes no order; an unfinished building only
// its cancel), and the order may not aim outside the map.
Reason ownershipProblem(const World& world, const OrderRecord& o) {
  const UnitState* u = liveUnit(world, o.player, o.unit);
  if (u == nullptr) return "no such unit";
  if (u->owner != o.player || o.player == NeutralPlayer) return "not the ordering player's unit";
  if (!isFinished(*u) && o.order != "cancelConstruction") return "unfinished";
  if (o.tile && !world.map.insideTile(o.tile->x, o.tile->y)) return "site outside the map";
  if (o.position && !world.map.insidePixel(*o.position)) return "outside the map";
  return Ok;
}

}  // namespace

bool countsAs(UnitType have, UnitType wanted) {
  if (have == wanted) return true;
  if (wanted == U::Zerg_Hatchery) return have == U::Zerg_Lair || have == U::Zerg_Hive;
  if (wanted == U::Zerg_Lair) return have == U::Zerg_Hive;
  if (wanted == U::Zerg_Spire) return have == U::Zerg_Greater_Spire;
  return false;
}

bool hasFinished(const World& world, int player, UnitType type) {
  for (const UnitState& u : world.units)
    if (u.exists() && u.owner == player && isFinished(u) && countsAs(workingType(u), type)) return true;
  return false;
}

std::string_view requirementProblem(const World& world, int player, UnitType type, int producer) {
  const UnitState* maker = liveUnit(world, player, producer);
  for (UnitType needs : type.data().requiredUnits) {
    if (needs == U::None) continue;
    if (maker != nullptr && needs.isAddon() && countsAs(maker->type, needs.whatBuilds())) {
      const UnitState* addon = liveUnit(world, player, maker->addon);
      if (addon == nullptr || !addon->completed || addon->type != needs) return "needs its add-on";
      continue;
    }
    if (!hasFinished(world, player, needs)) return "requirements not met";
  }
  const TechType tech = type.data().requiredTech;
  if (tech != TechTypes::None) {
    const PlayerState* p = world.player(player);
    if (p == nullptr || !p->researched.contains(tech)) return "tech not researched";
  }
  return Ok;
}

bool isPowered(const World& world, int player, UnitType type, TilePosition tile) {
  const Position centre = buildingCentre(type, tile);
  for (const UnitState& u : world.units)
    if (u.exists() && u.owner == player && u.completed && u.type == U::Protoss_Pylon &&
        GameConstants::inPsiField(centre.x - u.position.x, centre.y - u.position.y))
      return true;
  return false;
}

std::string_view buildSiteProblem(const World& world, int player, int builder, UnitType type,
                                  TilePosition tile) {
  const Map& map = world.map;
  const TileRect site{tile.x, tile.y, tile.x + type.tileWidth() - 1, tile.y + type.tileHeight() - 1};
  if (!map.insideTile(site.x0, site.y0) || !map.insideTile(site.x1, site.y1)) return "site outside the map";
  // Judged on what the player sees, as the framework judges it: a unit or creep in its fog refuses
  // nothing (the worker finds out when it gets there, sim/engine/construction.cpp), so the answer
  // tells nothing of the fog.
  const PlayerState* viewer = world.player(player);
  const auto seen = [&](const UnitState& u) { return visibleTo(map, viewer, player, u); };
  const auto creepSeen = [&](int tx, int ty) {
    return viewer != nullptr && viewer->isVisible(map, tx, ty) && map.hasCreep(tx, ty);
  };

  if (type.isRefinery()) {
    bool onGeyser = false;
    for (const UnitState& u : world.units) {
      if (!seen(u) || tilePositionOf(u) != tile) continue;
      if (u.type.isRefinery()) return "geyser already taken";
      if (u.type == U::Resource_Vespene_Geyser) onGeyser = true;
    }
    return onGeyser ? Ok : Reason("not on a geyser");
  }

  for (int ty = site.y0; ty <= site.y1; ++ty)
    for (int tx = site.x0; tx <= site.x1; ++tx) {
      if (!map.isBuildable(tx, ty)) return "site not buildable";
      // As in the game, a building goes only where its player has explored every tile.
      if (viewer == nullptr || !viewer->isExplored(map, tx, ty)) return "site not explored";
      if (type.has(RequiresCreep) && !creepSeen(tx, ty)) return "needs creep";
      if (type.race() != Races::Zerg && creepSeen(tx, ty)) return "creep in the way";
    }

  // A unit on a site's edge tile, clear of the building's box, does not block it; a building's
  // box leaves a margin inside its tiles.
  if (siteBlocked(world, player, builder, type, tile, true)) return "site occupied";

  if (type.has(RequiresPsi) && !isPowered(world, player, type, tile)) return "no Pylon power";

  if (type.isResourceDepot())
    for (const UnitState& u : world.units) {
      if (!u.exists()) continue;
      const TilePosition at = tilePositionOf(u);
      if (u.type.isMineralField() && GameConstants::townHallTooCloseToMinerals(tile, at))
        return "too close to minerals";
      // A geyser under a gas building keeps a town hall away too, as in the game.
      if ((u.type == U::Resource_Vespene_Geyser || u.type.isRefinery()) &&
          GameConstants::townHallTooCloseToGeyser(tile, at))
        return "too close to a geyser";
    }
  return Ok;
}

std::string_view refusalReason(const World& world, const OrderRecord& o) {
  if (Reason r = ownershipProblem(world, o); !r.empty()) return r;
  const UnitState& u = *liveUnit(world, o.player, o.unit);
  const PlayerState* p = world.player(o.player);
  if (p == nullptr) return "no such player";
  if (u.loadedIn != 0) return "inside a transport";
  for (const OrderRule& rule : kRules) {
    if (rule.name != o.order) continue;
    if (rule.needsFinishedUnit && !u.completed) return "unfinished";
    return rule.check(world, Orderer{*p, viewedStock(world, o.player)}, u, o);
  }
  return "unknown order";
}

bool answerOrder(const World& world, const OrderRecord& order) {
  for (const OrderMatcher& m : world.orderPolicy.refuse)
    if (m.matches(order)) return false;
  if (world.orderPolicy.accept == OrderPolicy::Accept::All) return ownershipProblem(world, order).empty();
  return refusalReason(world, order).empty();
}

}  // namespace sim
