// The real side of the adapter: plain answers from BWAPI::Broodwar.
#include "real_game.h"

#include <BWAPI.h>

namespace realgame {

using namespace BWAPI;

namespace {

// The framework's object for an id, accessible or not: like the framework, a
// unit that died or went out of reach still reports what was last known of it,
// and the framework itself refuses commands to or at it.
Unit unitOf(int id) { return id >= 0 ? Broodwar->getUnit(id) : nullptr; }

int idOf(Unit u) { return u != nullptr && u->exists() ? u->getID() : -1; }

void idsOf(const Unitset& units, std::vector<int>& into) {
  into.clear();
  for (Unit u : units)
    if (u->exists()) into.push_back(u->getID());
}

Point pointOf(TilePosition t) { return {t.x, t.y}; }

}  // namespace

bool isReplay() { return Broodwar->isReplay(); }
int frameCount() { return Broodwar->getFrameCount(); }
int selfId() { return Broodwar->self() != nullptr ? Broodwar->self()->getID() : -1; }
int neutralId() { return Broodwar->neutral() != nullptr ? Broodwar->neutral()->getID() : -1; }
int mapWidth() { return Broodwar->mapWidth(); }
int mapHeight() { return Broodwar->mapHeight(); }
bool isWalkable(int walkX, int walkY) { return Broodwar->isWalkable(walkX, walkY); }
bool isVisible(int tileX, int tileY) { return Broodwar->isVisible(tileX, tileY); }
bool isExplored(int tileX, int tileY) { return Broodwar->isExplored(tileX, tileY); }
bool isBuildable(int tileX, int tileY) { return Broodwar->isBuildable(tileX, tileY); }
bool hasCreep(int tileX, int tileY) { return Broodwar->hasCreep(tileX, tileY); }
// Never as the format: the text is the bot's finished line.
void print(const char* text) { Broodwar->printf("%s", text); }
void allUnits(std::vector<int>& into) { idsOf(Broodwar->getAllUnits(), into); }
void mineralFields(std::vector<int>& into) { idsOf(Broodwar->getMinerals(), into); }
void geysers(std::vector<int>& into) { idsOf(Broodwar->getGeysers(), into); }
void startLocations(std::vector<Point>& into) {
  into.clear();
  for (TilePosition t : Broodwar->getStartLocations()) into.push_back(pointOf(t));
}

bool playerExists(int player) { return Broodwar->getPlayer(player) != nullptr; }
bool isNeutral(int player) {
  const Player p = Broodwar->getPlayer(player);
  return p != nullptr && p->isNeutral();
}
int race(int player) { return Broodwar->getPlayer(player)->getRace().getID(); }
bool isEnemy(int player, int other) {
  return Broodwar->getPlayer(player)->isEnemy(Broodwar->getPlayer(other));
}
Point startLocation(int player) { return pointOf(Broodwar->getPlayer(player)->getStartLocation()); }
int minerals(int player) { return Broodwar->getPlayer(player)->minerals(); }
int gas(int player) { return Broodwar->getPlayer(player)->gas(); }
int supplyTotal(int player) { return Broodwar->getPlayer(player)->supplyTotal(); }
int supplyUsed(int player) { return Broodwar->getPlayer(player)->supplyUsed(); }
int upgradeLevel(int player, int upgrade) {
  return Broodwar->getPlayer(player)->getUpgradeLevel(UpgradeType(upgrade));
}
bool hasResearched(int player, int tech) {
  return Broodwar->getPlayer(player)->hasResearched(TechType(tech));
}
void playerUnits(int player, std::vector<int>& into) { idsOf(Broodwar->getPlayer(player)->getUnits(), into); }

bool isAccessible(int unit) {
  const Unit u = unitOf(unit);
  return u != nullptr && u->exists();
}

int value(int unit, Value what) {
  const Unit u = unitOf(unit);
  if (u == nullptr) return -1;
  switch (what) {
    case Value::Type:
      return u->getType().getID();
    case Value::Player:
      return u->getPlayer()->getID();
    case Value::HitPoints:
      return u->getHitPoints();
    case Value::Shields:
      return u->getShields();
    case Value::Energy:
      return u->getEnergy();
    case Value::Resources:
      return u->getResources();
    case Value::BuildType: {
      // A building that trains reports its queue, not a build type.
      if (u->getBuildType() != UnitTypes::None) return u->getBuildType().getID();
      const UnitType::list queue = u->getTrainingQueue();
      return queue.empty() ? UnitTypes::None.getID() : queue.front().getID();
    }
    case Value::Order:
      return u->getOrder().getID();
    case Value::RemainingResearchTime:
      return u->isUpgrading() ? u->getRemainingUpgradeTime() : u->getRemainingResearchTime();
  }
  return -1;
}

Point position(int unit) {
  const Unit u = unitOf(unit);
  if (u == nullptr) return {};
  const Position p = u->getPosition();
  return {p.x, p.y};
}

int link(int unit, Link which) {
  const Unit u = unitOf(unit);
  if (u == nullptr || !u->exists()) return -1;
  switch (which) {
    case Link::BuildUnit:
      return idOf(u->getBuildUnit());
    case Link::Target:
      return idOf(u->getTarget());
    case Link::OrderTarget:
      return idOf(u->getOrderTarget());
    case Link::Addon:
      return idOf(u->getAddon());
    case Link::Transport:
      return idOf(u->getTransport());
  }
  return -1;
}

void loadedUnits(int unit, std::vector<int>& into) {
  into.clear();
  const Unit u = unitOf(unit);
  if (u != nullptr && u->exists()) idsOf(u->getLoadedUnits(), into);
}

bool flag(int unit, Flag which) {
  const Unit u = unitOf(unit);
  if (u == nullptr) return false;
  switch (which) {
    case Flag::BeingConstructed:
      return u->isBeingConstructed();
    case Flag::BeingHealed:
      return u->isBeingHealed();
    case Flag::CarryingGas:
      return u->isCarryingGas();
    case Flag::CarryingMinerals:
      return u->isCarryingMinerals();
    case Flag::Completed:
      return u->isCompleted();
    case Flag::Constructing:
      return u->isConstructing();
    case Flag::Detected:
      return u->isDetected();
    case Flag::GatheringGas:
      return u->isGatheringGas();
    case Flag::GatheringMinerals:
      return u->isGatheringMinerals();
    case Flag::Lifted:
      return u->isLifted();
    case Flag::Loaded:
      return u->isLoaded();
    case Flag::Morphing:
      return u->isMorphing();
    case Flag::Moving:
      return u->isMoving();
    case Flag::Powered:
      return u->isPowered();
    case Flag::Repairing:
      return u->isRepairing();
    case Flag::Researching:
      return u->isResearching();
    case Flag::Stimmed:
      return u->isStimmed();
    case Flag::Training:
      return u->isTraining();
    case Flag::Upgrading:
      return u->isUpgrading();
  }
  return false;
}

namespace {
// An order aimed off the map is refused, as in our host: the framework would move its target
// onto the map's edge (a command's makeValid) and carry out an order the bot never gave.
bool aimedOffMap(Command what, const CommandArgs& args) {
  switch (what) {
    case Command::Build:
      return !TilePosition(args.at.x, args.at.y).isValid();
    case Command::RightClickPosition:
    case Command::UseTechPosition:
      return !Position(args.at.x, args.at.y).isValid();
    default:
      return false;
  }
}
}  // namespace

bool command(int unit, Command what, const CommandArgs& args) {
  const Unit u = unitOf(unit);
  if (u == nullptr) return false;
  const Unit target = unitOf(args.target);
  const Position at(args.at.x, args.at.y);
  if (aimedOffMap(what, args)) return false;
  switch (what) {
    case Command::Attack:
      return u->attack(target);
    case Command::Build:
      return u->build(UnitType(args.type), TilePosition(args.at.x, args.at.y));
    case Command::BuildAddon:
      return u->buildAddon(UnitType(args.type));
    case Command::Train:
      return u->train(UnitType(args.type));
    case Command::Morph:
      return u->morph(UnitType(args.type));
    case Command::Research:
      return u->research(TechType(args.type));
    case Command::Upgrade:
      return u->upgrade(UpgradeType(args.type));
    case Command::Repair:
      return u->repair(target);
    case Command::Siege:
      return u->siege();
    case Command::Unsiege:
      return u->unsiege();
    case Command::Lift:
      return u->lift();
    case Command::RightClickUnit:
      return u->rightClick(target);
    case Command::RightClickPosition:
      return u->rightClick(at);
    case Command::CancelConstruction:
      return u->cancelConstruction();
    case Command::UseTech:
      return u->useTech(TechType(args.type));
    case Command::UseTechPosition:
      return u->useTech(TechType(args.type), at);
  }
  return false;
}

namespace {
// By id, not by the framework's all...() sets, which leave some out (the orders
// IncompleteMorphing and IncompleteWarping, the race Random).
template <class Type>
std::vector<TypeName> namesOf(int count) {
  std::vector<TypeName> names;
  for (int id = 0; id < count; ++id) names.push_back({id, Type(id).getName()});
  return names;
}
}  // namespace

std::vector<TypeName> typeNames(TypeKind kind) {
  switch (kind) {
    case TypeKind::Unit:
      return namesOf<UnitType>(UnitTypes::Enum::MAX);
    case TypeKind::Tech:
      return namesOf<TechType>(TechTypes::Enum::MAX);
    case TypeKind::Upgrade:
      return namesOf<UpgradeType>(UpgradeTypes::Enum::MAX);
    case TypeKind::Order:
      return namesOf<Order>(Orders::Enum::MAX);
    case TypeKind::Race:
      return namesOf<Race>(Races::Enum::MAX);
  }
  return {};
}

}  // namespace realgame
