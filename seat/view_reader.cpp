#include "seat/view_reader.h"

#include <algorithm>

namespace seat {

using namespace BWAPI;

namespace {

// The real framework's player slots: ours 1 to 11, and the neutral player.
constexpr int MaxPlayerId = 11;

template <class Type>
void addNames(std::vector<TypeName>& into, const char* kind) {
  for (int id = 0; id < 1024; ++id) {
    const Type type(id);
    if (type.isValid()) into.push_back({kind, id, std::string(type.name())});
  }
}

int idOf(const Unit* u) { return u != nullptr ? u->id() : 0; }

PlayerState readPlayer(const Game& game, const Player& p) {
  PlayerState out;
  out.id = p.id();
  out.race = p.race().id();
  out.minerals = p.minerals();
  out.gas = p.gas();
  out.supplyTotal = p.supplyTotal();
  out.supplyUsed = p.supplyUsed();
  out.startX = p.startLocation().x;
  out.startY = p.startLocation().y;
  for (int other = 0; other <= MaxPlayerId; ++other)
    if (const Player* o = game.player(other); o != nullptr && o != &p && p.isEnemy(o))
      out.enemies.push_back(other);
  for (int t = 0; t < 1024; ++t)
    if (const TechType tech(t); tech.isValid() && tech != TechTypes::None && p.hasResearched(tech))
      out.researched.push_back(t);
  for (int u = 0; u < 1024; ++u)
    if (const UpgradeType upgrade(u); upgrade.isValid() && upgrade != UpgradeTypes::None)
      if (const int level = p.upgradeLevel(upgrade); level > 0) out.upgrades.emplace_back(u, level);
  return out;
}

UnitState readUnit(const Unit& u) {
  UnitState out;
  out.id = u.id();
  out.type = u.type().id();
  out.owner = u.owner() != nullptr ? u.owner()->id() : 0;
  out.x = u.position().x;
  out.y = u.position().y;
  out.hitPoints = u.hitPoints();
  out.shields = u.shields();
  out.energy = u.energy();
  out.resources = u.resources();
  out.order = u.order().id();
  out.target = idOf(u.target());
  out.orderTarget = idOf(u.orderTarget());
  out.transport = idOf(u.transport());
  out.addon = idOf(u.addon());
  out.buildUnit = idOf(u.buildUnit());
  out.buildType = u.buildType().id();
  out.remainingResearchTime = u.remainingResearchTime();
  out.beingConstructed = u.isBeingConstructed();
  out.beingHealed = u.isBeingHealed();
  out.carryingGas = u.isCarryingGas();
  out.carryingMinerals = u.isCarryingMinerals();
  out.completed = u.isCompleted();
  out.constructing = u.isConstructing();
  out.detected = u.isDetected();
  out.gatheringGas = u.isGatheringGas();
  out.gatheringMinerals = u.isGatheringMinerals();
  out.lifted = u.isLifted();
  out.morphing = u.isMorphing();
  out.moving = u.isMoving();
  out.repairing = u.isRepairing();
  out.researching = u.isResearching();
  out.stimmed = u.isStimmed();
  out.training = u.isTraining();
  out.unpowered = u.isUnpowered();
  out.upgrading = u.isUpgrading();
  return out;
}

}  // namespace

MapState readMap(const Game& game) {
  MapState out;
  out.width = game.mapWidth();
  out.height = game.mapHeight();
  out.walkable.resize(std::size_t(out.width) * 4 * std::size_t(out.height) * 4);
  for (int y = 0; y < out.height * 4; ++y)
    for (int x = 0; x < out.width * 4; ++x)
      out.walkable[std::size_t(y) * std::size_t(out.width) * 4 + std::size_t(x)] = game.isWalkable(x, y);
  out.buildable.resize(std::size_t(out.width) * std::size_t(out.height));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.buildable[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] = game.isBuildable(x, y);
  for (const TilePosition t : game.startLocationsView()) out.startLocations.emplace_back(t.x, t.y);
  return out;
}

void readView(const Game& game, ViewState& out) {
  out.frame = game.frameCount();
  out.replay = game.isReplay();
  out.self = game.self() != nullptr ? game.self()->id() : 0;
  out.players.clear();
  for (int id = 0; id <= MaxPlayerId; ++id)
    if (const Player* p = game.player(id)) out.players.push_back(readPlayer(game, *p));
  // Own units (those inside a Bunker or transport too) and every other accessible one, by id.
  out.units.clear();
  if (const Player* self = game.self())
    for (const Unit* u : self->unitsView()) out.units.push_back(readUnit(*u));
  for (const Unit* u : game.visibleUnitsView())
    if (u->owner() != game.self()) out.units.push_back(readUnit(*u));
  std::sort(out.units.begin(), out.units.end(),
            [](const UnitState& a, const UnitState& b) { return a.id < b.id; });
  out.units.erase(std::unique(out.units.begin(), out.units.end(),
                              [](const UnitState& a, const UnitState& b) { return a.id == b.id; }),
                  out.units.end());
  const int w = game.mapWidth(), h = game.mapHeight();
  out.visible.assign(std::size_t(w) * std::size_t(h), 0);
  out.explored.assign(out.visible.size(), 0);
  out.creep.assign(out.visible.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      out.visible[i] = game.isVisible(x, y);
      out.explored[i] = game.isExplored(x, y);
      out.creep[i] = game.hasCreep(x, y);
    }
}

bool give(Game& game, const Command& c) {
  using Kind = Command::Kind;
  if (c.kind == Kind::Print || c.kind == Kind::Unsupported) {
    game.printLine(c.text.c_str());
    return c.kind == Kind::Print;
  }
  // The unit as the player sees it: an own unit, or nothing to order.
  Unit* unit = nullptr;
  if (const Player* self = game.self())
    for (Unit* u : self->unitsView())
      if (u->id() == c.unit) unit = u;
  if (unit == nullptr) return false;
  Unit* target = nullptr;
  if (c.target != 0) {
    for (Unit* u : game.visibleUnitsView())
      if (u->id() == c.target) target = u;
    if (target == nullptr)
      for (Unit* u : game.self()->unitsView())
        if (u->id() == c.target) target = u;
    if (target == nullptr) return false;
  }
  const Position at(c.x, c.y);
  switch (c.kind) {
    case Kind::Attack:
      return unit->attack(target);
    case Kind::Build:
      return unit->build(TilePosition(c.x, c.y), UnitType(c.type));
    case Kind::BuildAddon:
      return unit->buildAddon(UnitType(c.type));
    case Kind::Train:
      return unit->train(UnitType(c.type));
    case Kind::Morph:
      return unit->morph(UnitType(c.type));
    case Kind::Research:
      return unit->research(TechType(c.type));
    case Kind::Upgrade:
      return unit->upgrade(UpgradeType(c.type));
    case Kind::Repair:
      return unit->repair(target);
    case Kind::Siege:
      return unit->siege();
    case Kind::Unsiege:
      return unit->unsiege();
    case Kind::Lift:
      return unit->lift();
    case Kind::RightClickUnit:
      return unit->rightClick(target);
    case Kind::RightClickPosition:
      return unit->rightClick(at);
    case Kind::CancelConstruction:
      return unit->cancelConstruction();
    case Kind::UseTech:
      return unit->useTech(TechType(c.type));
    case Kind::UseTechPosition:
      return unit->useTech(TechType(c.type), at);
    case Kind::Print:
    case Kind::Unsupported:
      break;
  }
  return false;
}

std::vector<TypeName> ourTypeNames() {
  std::vector<TypeName> names;
  addNames<UnitType>(names, "unit");
  addNames<TechType>(names, "tech");
  addNames<UpgradeType>(names, "upgrade");
  addNames<Order>(names, "order");
  addNames<Race>(names, "race");
  return names;
}

}  // namespace seat
