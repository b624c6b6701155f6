// The stand-in side of the adapter: our game, player and unit interfaces over
// the real framework (through real_game.h), and the bot's module behind the
// real module's events.
//
// What the real framework answers differently, and is bridged here:
// - sets: the real ones are hashed; ours are ordered by handle, so handles live
//   in one arena indexed by the real unit id and every view is sorted by id;
// - ids: real units and players count from 0 and the neutral player is one of
//   the slots; ours are positive, with 0 for the neutral player;
// - distances: the real getDistance is edge to edge in whole pixels; ours is
//   centre to centre;
// - tile positions: the real one centres a unit's tile box on it; ours is the
//   tile under a unit's centre (a building's top-left tile, as there);
// - units on a tile: the real query is a pixel-box search; ours is the unit's
//   footprint (a building's tiles), loaded units excluded;
// - build type: a real building that trains reports its queue instead;
// - build units: the real framework pairs a building with the unit it trains or
//   the add-on it builds (the made one constructing its own type); ours pairs
//   only a worker with the building it constructs;
// - cancelled construction: the real builder reads constructing until the next
//   frame, ours stops at once; an order aimed off the map is refused here, as
//   ours is, where the real one would be moved onto the map's edge;
// - power: the real flag is "powered", ours "unpowered";
// - types: ours and the real tables are matched by name once, at start.
#include <BWAPI.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/vantor_ai_module.h"
#include "host/game_interface.h"
#include "real_game.h"

BWAPI::Game* gameInterface = nullptr;

namespace {

using namespace BWAPI;

// The real framework's shared game block holds this many units; their ids are indices into it.
constexpr int MaxRealUnits = 10000;
constexpr int MaxRealPlayers = 12;

// "U-238 Shells" and "U_238_Shells" are one name.
std::string normalized(std::string_view name) {
  std::string key;
  for (const char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) != 0)
      key += char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// Our ids <-> the real ids of one kind of type.
class TypeMap {
 public:
  template <class Type>
  void build(realgame::TypeKind kind, const char* kindName, std::vector<std::string>& faults) {
    std::map<std::string, int> ours;
    for (int id = 0; id < 1024; ++id) {
      const Type type(id);
      if (type.isValid() || type == Type()) ours.emplace(normalized(type.name()), id);
    }
    const Type unknown = Type::fromName("");
    unknown_ = unknown.id();
    std::map<std::string, int> real;
    for (const realgame::TypeName& t : realgame::typeNames(kind)) real.emplace(normalized(t.name), t.id);
    for (const auto& [name, realId] : real) {
      const auto it = ours.find(name);
      setToOurs(realId, it != ours.end() ? it->second : unknown.id());
    }
    for (const auto& [name, ourId] : ours) {
      const auto it = real.find(name);
      if (it == real.end()) {
        faults.push_back(std::string(kindName) + " " + std::string(Type(ourId).name()));
        continue;
      }
      setToReal(ourId, it->second);
    }
    if (const auto it = real.find(normalized("Unknown")); it != real.end())
      setToReal(unknown.id(), it->second);
  }
  int toReal(int ours) const { return at(toReal_, ours); }
  int toOurs(int real) const {
    const int ours = at(toOurs_, real);
    return ours < 0 ? unknown_ : ours;
  }

 private:
  static int at(const std::vector<int>& table, int id) {
    return id >= 0 && id < int(table.size()) ? table[std::size_t(id)] : -1;
  }
  static void set(std::vector<int>& table, int id, int value) {
    if (id < 0) return;
    if (int(table.size()) <= id) table.resize(std::size_t(id) + 1, -1);
    table[std::size_t(id)] = value;
  }
  void setToReal(int ours, int real) { set(toReal_, ours, real); }
  void setToOurs(int real, int ours) { set(toOurs_, real, ours); }
  std::vector<int> toReal_, toOurs_;
  int unknown_ = -1;
};

struct TypeMaps {
  TypeMap units, techs, upgrades, orders, races;
  std::vector<std::string> faults;

  TypeMaps() {
    units.build<UnitType>(realgame::TypeKind::Unit, "unit type", faults);
    techs.build<TechType>(realgame::TypeKind::Tech, "tech", faults);
    upgrades.build<UpgradeType>(realgame::TypeKind::Upgrade, "upgrade", faults);
    orders.build<Order>(realgame::TypeKind::Order, "order", faults);
    races.build<Race>(realgame::TypeKind::Race, "race", faults);
  }
};

class AdapterGame;

class AdapterPlayer final : public Player {
 public:
  AdapterPlayer(AdapterGame& game, int realId) : game_(&game), realId_(realId) {}

  int realId() const { return realId_; }
  int id() const override { return realgame::isNeutral(realId_) ? 0 : realId_ + 1; }
  Race race() const override;
  bool isEnemy(const Player* other) const override {
    return other != nullptr && realgame::isEnemy(realId_, static_cast<const AdapterPlayer*>(other)->realId_);
  }
  TilePosition startLocation() const override {
    const realgame::Point p = realgame::startLocation(realId_);
    return {p.x, p.y};
  }
  int minerals() const override { return realgame::minerals(realId_); }
  int gas() const override { return realgame::gas(realId_); }
  int supplyTotal() const override { return realgame::supplyTotal(realId_); }
  int supplyUsed() const override { return realgame::supplyUsed(realId_); }
  int upgradeLevel(UpgradeType upgrade) const override;
  bool hasResearched(TechType tech) const override;
  UnitView unitsView() const override;

 private:
  AdapterGame* game_;
  int realId_;
  mutable std::vector<Unit*> cache_;
};

class AdapterUnit final : public Unit {
 public:
  AdapterUnit(AdapterGame& game, int realId) : game_(&game), realId_(realId) {}

  int realId() const { return realId_; }
  int id() const override { return realId_ + 1; }
  bool exists() const override { return realgame::isAccessible(realId_); }
  Player* owner() const override;
  UnitType type() const override;
  Position position() const override {
    const realgame::Point p = realgame::position(realId_);
    return {p.x, p.y};
  }
  TilePosition tilePosition() const override {
    const Position p = position();
    const UnitType t = type();
    if (!t.isBuilding()) return p.toTile();
    return Position(p.x - t.tileWidth() * TileSize / 2, p.y - t.tileHeight() * TileSize / 2).toTile();
  }
  int hitPoints() const override { return realgame::value(realId_, realgame::Value::HitPoints); }
  int shields() const override { return realgame::value(realId_, realgame::Value::Shields); }
  int energy() const override { return realgame::value(realId_, realgame::Value::Energy); }
  int resources() const override { return realgame::value(realId_, realgame::Value::Resources); }
  double distanceTo(Position target) const override { return position().getDistance(target); }
  double distanceTo(const Unit* other) const override {
    return other == nullptr ? 0.0 : position().getDistance(other->position());
  }

  UnitType buildType() const override;
  Unit* buildUnit() const override {
    return pairedWithMaker() || stopped() ? nullptr : linked(realgame::Link::BuildUnit);
  }
  Unit* target() const override { return stoppedBuilder() ? nullptr : linked(realgame::Link::Target); }
  Unit* orderTarget() const override {
    return stoppedBuilder() ? nullptr : linked(realgame::Link::OrderTarget);
  }
  Order order() const override;
  Unit* addon() const override { return linked(realgame::Link::Addon); }
  Unit* transport() const override { return linked(realgame::Link::Transport); }
  int remainingResearchTime() const override {
    return realgame::value(realId_, realgame::Value::RemainingResearchTime);
  }

  bool isBeingConstructed() const override { return is(realgame::Flag::BeingConstructed); }
  bool isBeingHealed() const override { return is(realgame::Flag::BeingHealed); }
  bool isCarryingGas() const override { return is(realgame::Flag::CarryingGas); }
  bool isCarryingMinerals() const override { return is(realgame::Flag::CarryingMinerals); }
  bool isCompleted() const override { return is(realgame::Flag::Completed); }
  bool isConstructing() const override {
    return is(realgame::Flag::Constructing) && !(pairedWithMaker() && !isCompleted()) && !stoppedBuilder();
  }
  bool isDetected() const override { return is(realgame::Flag::Detected); }
  bool isGatheringGas() const override { return is(realgame::Flag::GatheringGas) && !stoppedBuilder(); }
  bool isGatheringMinerals() const override {
    return is(realgame::Flag::GatheringMinerals) && !stoppedBuilder();
  }
  bool isLifted() const override { return is(realgame::Flag::Lifted); }
  bool isMorphing() const override { return is(realgame::Flag::Morphing); }
  bool isMoving() const override { return is(realgame::Flag::Moving) && !stoppedBuilder(); }
  bool isRepairing() const override { return is(realgame::Flag::Repairing) && !stoppedBuilder(); }
  bool isResearching() const override { return is(realgame::Flag::Researching); }
  bool isSieged() const override { return type() == UnitTypes::Terran_Siege_Tank_Siege_Mode; }
  bool isStimmed() const override { return is(realgame::Flag::Stimmed); }
  bool isTraining() const override { return is(realgame::Flag::Training); }
  bool isUnpowered() const override { return !is(realgame::Flag::Powered); }
  bool isUpgrading() const override { return is(realgame::Flag::Upgrading); }

  bool attack(Unit* unit) override { return command(realgame::Command::Attack, {realIdOf(unit), {}, -1}); }
  bool build(TilePosition site, UnitType unitType) override {
    return command(realgame::Command::Build, {-1, {site.x, site.y}, realUnitType(unitType)});
  }
  bool buildAddon(UnitType unitType) override {
    return command(realgame::Command::BuildAddon, {-1, {}, realUnitType(unitType)});
  }
  bool train(UnitType unitType) override {
    return command(realgame::Command::Train, {-1, {}, realUnitType(unitType)});
  }
  bool morph(UnitType unitType) override {
    return command(realgame::Command::Morph, {-1, {}, realUnitType(unitType)});
  }
  bool research(TechType tech) override {
    return command(realgame::Command::Research, {-1, {}, realTech(tech)});
  }
  bool upgrade(UpgradeType upgradeType) override;
  bool repair(Unit* unit) override { return command(realgame::Command::Repair, {realIdOf(unit), {}, -1}); }
  bool siege() override { return command(realgame::Command::Siege, {}); }
  bool unsiege() override { return command(realgame::Command::Unsiege, {}); }
  bool lift() override { return command(realgame::Command::Lift, {}); }
  bool rightClick(Unit* unit) override {
    return command(realgame::Command::RightClickUnit, {realIdOf(unit), {}, -1});
  }
  bool rightClick(Position at) override {
    return command(realgame::Command::RightClickPosition, {-1, {at.x, at.y}, -1});
  }
  bool cancelConstruction() override {
    const int builder = realgame::link(realId_, realgame::Link::BuildUnit);
    if (!command(realgame::Command::CancelConstruction, {})) return false;
    noteCancel(builder);
    return true;
  }
  bool useTech(TechType tech) override {
    return command(realgame::Command::UseTech, {-1, {}, realTech(tech)});
  }
  bool useTech(TechType tech, Position at) override {
    return command(realgame::Command::UseTechPosition, {-1, {at.x, at.y}, realTech(tech)});
  }

  UnitView loadedUnitsView() const override;

 private:
  bool is(realgame::Flag which) const { return realgame::flag(realId_, which); }
  Unit* linked(realgame::Link which) const;
  // A cancelled building and its builder, for the rest of the frame (ours stops the builder at
  // once; the framework's client clears its constructing only from the next frame).
  bool stopped() const;
  bool stoppedBuilder() const { return stopped() && type().isWorker(); }
  void noteCancel(int builder);
  // A building and what it makes (a unit in training, an add-on under construction), which the
  // framework pairs as build units, the made one constructing its own type; ours pairs only a
  // worker and the building it constructs.
  bool pairedWithMaker() const {
    const Unit* other = linked(realgame::Link::BuildUnit);
    if (other == nullptr) return false;
    const bool maker = type().isBuilding() && isCompleted() && !other->isCompleted();
    const bool made = !isCompleted() && other->type().isBuilding() && other->isCompleted();
    return maker || made;
  }
  static int realIdOf(const Unit* unit) {
    return unit == nullptr ? -1 : static_cast<const AdapterUnit*>(unit)->realId_;
  }
  int realUnitType(UnitType t) const;
  int realTech(TechType t) const;
  bool command(realgame::Command what, const realgame::CommandArgs& args) {
    // A type of ours with no real counterpart is an order the game cannot take.
    if (args.type == -2) return false;
    return realgame::command(realId_, what, args);
  }

  AdapterGame* game_;
  int realId_;
  mutable std::vector<Unit*> loadedCache_;
};

class AdapterGame final : public Game {
 public:
  AdapterGame() {
    // Reserved up front: handles never move, so pointer order is id order.
    units_.reserve(MaxRealUnits);
    for (int id = 0; id < MaxRealUnits; ++id) units_.emplace_back(*this, id);
    players_.reserve(MaxRealPlayers);
    for (int id = 0; id < MaxRealPlayers; ++id) players_.emplace_back(*this, id);
  }
  AdapterGame(const AdapterGame&) = delete;
  AdapterGame& operator=(const AdapterGame&) = delete;

  const TypeMaps& types() const { return types_; }

  AdapterUnit* unit(int realId) {
    return realId >= 0 && realId < MaxRealUnits ? &units_[std::size_t(realId)] : nullptr;
  }
  AdapterPlayer* realPlayer(int realId) {
    return realId >= 0 && realId < MaxRealPlayers && realgame::playerExists(realId)
               ? &players_[std::size_t(realId)]
               : nullptr;
  }
  // Handles of the given real ids, in id order.
  UnitView handles(std::vector<int>& ids, std::vector<Unit*>& into) {
    std::sort(ids.begin(), ids.end());
    into.clear();
    for (const int id : ids)
      if (AdapterUnit* u = unit(id)) into.push_back(u);
    return {into.data(), into.size()};
  }
  std::vector<int>& scratch() { return scratch_; }

  // The buildings whose construction the bot cancelled this frame, and their builders.
  void noteCancelled(int realId) {
    if (cancelFrame_ != frameCount()) cancelled_.clear();
    cancelFrame_ = frameCount();
    if (realId >= 0) cancelled_.push_back(realId);
  }
  bool cancelledNow(int realId) const {
    return cancelFrame_ == frameCount() &&
           std::find(cancelled_.begin(), cancelled_.end(), realId) != cancelled_.end();
  }

  bool isReplay() const override { return realgame::isReplay(); }
  int frameCount() const override { return realgame::frameCount(); }
  Player* self() const override { return mut().realPlayer(realgame::selfId()); }
  Player* player(int id) const override { return mut().realPlayer(id == 0 ? realgame::neutralId() : id - 1); }
  int mapWidth() const override { return realgame::mapWidth(); }
  int mapHeight() const override { return realgame::mapHeight(); }
  bool isWalkable(int walkX, int walkY) const override { return realgame::isWalkable(walkX, walkY); }
  bool isVisible(int tileX, int tileY) const override { return realgame::isVisible(tileX, tileY); }
  bool isExplored(int tileX, int tileY) const override { return realgame::isExplored(tileX, tileY); }
  bool isBuildable(int tileX, int tileY) const override { return realgame::isBuildable(tileX, tileY); }
  bool hasCreep(int tileX, int tileY) const override { return realgame::hasCreep(tileX, tileY); }

  UnitView visibleUnitsView() const override {
    realgame::allUnits(mut().scratch_);
    return mut().handles(mut().scratch_, mut().visibleCache_);
  }
  UnitView mineralFieldsView() const override {
    realgame::mineralFields(mut().scratch_);
    return mut().handles(mut().scratch_, mut().mineralCache_);
  }
  UnitView geysersView() const override {
    realgame::geysers(mut().scratch_);
    return mut().handles(mut().scratch_, mut().geyserCache_);
  }
  TileView startLocationsView() const override {
    std::vector<realgame::Point> points;
    realgame::startLocations(points);
    startCache_.clear();
    for (const realgame::Point p : points) startCache_.emplace_back(p.x, p.y);
    std::sort(startCache_.begin(), startCache_.end());
    return {startCache_.data(), startCache_.size()};
  }
  UnitView unitsOnTileView(int tileX, int tileY) const override;
  void printLine(const char* text) override { realgame::print(text != nullptr ? text : ""); }

 private:
  AdapterGame& mut() const { return const_cast<AdapterGame&>(*this); }

  TypeMaps types_;
  std::vector<int> cancelled_;
  int cancelFrame_ = -1;
  std::vector<AdapterUnit> units_;
  std::vector<AdapterPlayer> players_;
  std::vector<int> scratch_;
  mutable std::vector<Unit*> visibleCache_, mineralCache_, geyserCache_, tileCache_;
  mutable std::vector<TilePosition> startCache_;
};

// Floor division, so a box reaching left of the map edge starts on tile -1.
int floorTile(int pixels) { return pixels >= 0 ? pixels / TileSize : -((-pixels + TileSize - 1) / TileSize); }

UnitView AdapterGame::unitsOnTileView(int tileX, int tileY) const {
  AdapterGame& self = mut();
  self.tileCache_.clear();
  if (tileX < 0 || tileY < 0 || tileX >= mapWidth() || tileY >= mapHeight()) return {};
  realgame::allUnits(self.scratch_);
  std::sort(self.scratch_.begin(), self.scratch_.end());
  for (const int id : self.scratch_) {
    if (realgame::flag(id, realgame::Flag::Loaded)) continue;
    AdapterUnit* u = self.unit(id);
    if (u == nullptr) continue;
    const UnitType t = u->type();
    int left, top, right, bottom;
    if (t.isBuilding()) {
      const TilePosition tile = u->tilePosition();
      left = tile.x, top = tile.y, right = tile.x + t.tileWidth() - 1, bottom = tile.y + t.tileHeight() - 1;
    } else {
      const Position p = u->position();
      left = floorTile(p.x - t.dimensionLeft()), top = floorTile(p.y - t.dimensionUp());
      right = floorTile(p.x + t.dimensionRight()), bottom = floorTile(p.y + t.dimensionDown());
    }
    if (tileX >= left && tileX <= right && tileY >= top && tileY <= bottom) self.tileCache_.push_back(u);
  }
  return {self.tileCache_.data(), self.tileCache_.size()};
}

Race AdapterPlayer::race() const { return Race(game_->types().races.toOurs(realgame::race(realId_))); }

int AdapterPlayer::upgradeLevel(UpgradeType upgrade) const {
  const int real = game_->types().upgrades.toReal(upgrade.id());
  return real < 0 ? 0 : realgame::upgradeLevel(realId_, real);
}

bool AdapterPlayer::hasResearched(TechType tech) const {
  const int real = game_->types().techs.toReal(tech.id());
  return real >= 0 && realgame::hasResearched(realId_, real);
}

UnitView AdapterPlayer::unitsView() const {
  realgame::playerUnits(realId_, game_->scratch());
  return game_->handles(game_->scratch(), cache_);
}

// A unit out of reach reports what the framework last knew of it (the type of a
// unit just destroyed, so its bookkeeping can be dropped).
Player* AdapterUnit::owner() const {
  return game_->realPlayer(realgame::value(realId_, realgame::Value::Player));
}

UnitType AdapterUnit::type() const {
  return UnitType(game_->types().units.toOurs(realgame::value(realId_, realgame::Value::Type)));
}

UnitType AdapterUnit::buildType() const {
  if (stoppedBuilder()) return UnitTypes::None;
  if (pairedWithMaker() && !isCompleted()) return UnitTypes::None;
  return UnitType(game_->types().units.toOurs(realgame::value(realId_, realgame::Value::BuildType)));
}

bool AdapterUnit::stopped() const { return game_->cancelledNow(realId_); }
void AdapterUnit::noteCancel(int builder) {
  game_->noteCancelled(realId_);
  game_->noteCancelled(builder);
}

Order AdapterUnit::order() const {
  if (stoppedBuilder()) return Orders::PlayerGuard;
  return Order(game_->types().orders.toOurs(realgame::value(realId_, realgame::Value::Order)));
}

Unit* AdapterUnit::linked(realgame::Link which) const { return game_->unit(realgame::link(realId_, which)); }

UnitView AdapterUnit::loadedUnitsView() const {
  realgame::loadedUnits(realId_, game_->scratch());
  return game_->handles(game_->scratch(), loadedCache_);
}

int AdapterUnit::realUnitType(UnitType t) const {
  const int real = game_->types().units.toReal(t.id());
  return real < 0 ? -2 : real;
}
int AdapterUnit::realTech(TechType t) const {
  const int real = game_->types().techs.toReal(t.id());
  return real < 0 ? -2 : real;
}
bool AdapterUnit::upgrade(UpgradeType upgradeType) {
  const int real = game_->types().upgrades.toReal(upgradeType.id());
  return command(realgame::Command::Upgrade, {-1, {}, real < 0 ? -2 : real});
}

}  // namespace

namespace realgame {

struct StandInModule::State {
  AdapterGame game;
  std::unique_ptr<VantorAIModule> module;
  // Set when the bot threw: it stops acting, and the game goes on without it.
  bool failed = false;

  template <class Event>
  void run(Event&& event) {
    if (failed || module == nullptr) return;
    try {
      event(*module);
    } catch (const std::exception& e) {
      failed = true;
      realgame::print((std::string("Vantor stopped: ") + e.what()).c_str());
    } catch (...) {
      failed = true;
      realgame::print("Vantor stopped: unknown exception");
    }
  }
  Unit* unit(int realId) { return game.unit(realId); }
  Player* player(int realId) { return game.realPlayer(realId); }
};

StandInModule::StandInModule() {
  initTypeTables();
  state_ = std::make_unique<State>();
  gameInterface = &state_->game;
  state_->module = std::make_unique<VantorAIModule>();
}

StandInModule::~StandInModule() = default;

const std::vector<std::string>& StandInModule::unmappedTypes() const { return state_->game.types().faults; }

void StandInModule::start() {
  state_->run([](VantorAIModule& m) { m.gameStarted(); });
}
void StandInModule::end(bool isWinner) {
  state_->run([&](VantorAIModule& m) { m.gameEnded(isWinner ? 1 : 0); });
}
void StandInModule::frame() {
  state_->run([](VantorAIModule& m) { m.frameTick(); });
}
void StandInModule::sendText(const std::string& text) {
  state_->run([&](VantorAIModule& m) { m.textEntered(text); });
}
void StandInModule::receiveText(int player, const std::string& text) {
  state_->run([&](VantorAIModule& m) { m.messageReceived(state_->player(player), text); });
}
void StandInModule::playerLeft(int player) {
  state_->run([&](VantorAIModule& m) { m.playerLeft(state_->player(player)); });
}
void StandInModule::nukeDetect(Point target) {
  state_->run([&](VantorAIModule& m) { m.nuclearLaunchDetected(Position(target.x, target.y)); });
}
void StandInModule::unitEvent(UnitEvent event, int realUnit) {
  Unit* u = state_->unit(realUnit);
  if (u == nullptr) return;
  state_->run([&](VantorAIModule& m) {
    switch (event) {
      case UnitEvent::Discover:
        m.unitDiscovered(u);
        break;
      case UnitEvent::Evade:
        m.unitEvaded(u);
        break;
      case UnitEvent::Show:
        m.unitShown(u);
        break;
      case UnitEvent::Hide:
        m.unitHidden(u);
        break;
      case UnitEvent::Create:
        m.unitCreated(u);
        break;
      case UnitEvent::Destroy:
        m.unitDestroyed(u);
        break;
      case UnitEvent::Morph:
        m.unitMorphed(u);
        break;
      case UnitEvent::Renegade:
        m.unitRenegaded(u);
        break;
    }
  });
}
void StandInModule::saveGame(const std::string& name) {
  state_->run([&](VantorAIModule& m) { m.gameSaved(name); });
}

}  // namespace realgame
