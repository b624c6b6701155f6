#include "sim/game_view.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>

#include "sim/compensation.h"
#include "sim/rules.h"

namespace sim {

using namespace BWAPI;

namespace {
// The farthest a unit's footprint reaches from its centre, in pixels, with a
// tile to spare for rounding: the largest building or unit box of any type.
int farthestReach() {
  static const int reach = [] {
    int most = 0;
    for (int id = 0; id < tables::UnitTypeIdCount; ++id) {
      const UnitType type(id);
      most =
          std::max({most, type.tileWidth() * TileSize / 2, type.tileHeight() * TileSize / 2,
                    type.dimensionLeft(), type.dimensionUp(), type.dimensionRight(), type.dimensionDown()});
    }
    return most + 2 * TileSize;
  }();
  return reach;
}
}  // namespace

const UnitState& UnitHandle::absentState() {
  static const UnitState absent = [] {
    UnitState u;
    u.id = 0;
    u.alive = false;
    u.type = UnitTypes::Unknown;
    u.position = Positions::Unknown;
    u.completed = false;
    u.order = Orders::Unknown;
    u.flags.undetected = true;
    return u;
  }();
  return absent;
}

// --- Game

GameView::GameView(World& world, int playerId, ViewListener* listener)
    : world_(&world), playerId_(playerId), listener_(listener) {
  for (const PlayerState& p : world.players) players_.push_back(std::make_unique<PlayerHandle>(*this, p.id));
  constexpr int SmallIds = 64;
  playersById_.assign(SmallIds, nullptr);
  for (const auto& p : players_) {
    if (p->id() >= 0 && p->id() < SmallIds && playersById_[std::size_t(p->id())] == nullptr)
      playersById_[std::size_t(p->id())] = p.get();
  }
  units_.reserve(std::size_t(MaxUnitId) + 1);
}

UnitHandle* GameView::unit(int id) const {
  if (id <= 0 || id > MaxUnitId || world_->unit(id) == nullptr) return nullptr;
  // A unit handed over here is seen now, or was seen dying (the destroyed event's).
  const UnitState& u = *viewedUnit(*world_, playerId_, id);
  if (canSee(u) || (!u.alive && reportedTo(*world_, playerId_, {WorldEvent::Kind::Destroyed, id})))
    noteType(u);
  return handleAt(id);
}

UnitHandle* GameView::handleAt(int id) const {
  // Within the capacity reserved at construction, so no handle ever moves.
  while (int(units_.size()) <= id) units_.emplace_back(const_cast<GameView&>(*this), int(units_.size()));
  return &units_[std::size_t(id)];
}

void GameView::noteType(const UnitState& unit) const {
  const auto id = std::size_t(unit.id);
  if (knownTypes_.size() <= id)
    knownTypes_.resize(std::max(id + 1, world_->units.size()), UnitTypes::Unknown);
  knownTypes_[id] = unit.type;
}

UnitType GameView::knownType(int id) const {
  return id > 0 && std::size_t(id) < knownTypes_.size() ? knownTypes_[std::size_t(id)] : UnitTypes::Unknown;
}

PlayerHandle* GameView::player(int id) const {
  if (id >= 0 && std::size_t(id) < playersById_.size()) return playersById_[std::size_t(id)];
  for (const auto& p : players_)
    if (p->id() == id) return p.get();
  return nullptr;
}

bool GameView::isVisible(int tileX, int tileY) const {
  const PlayerState* p = world_->player(playerId_);
  return p != nullptr && p->isVisible(world_->map, tileX, tileY);
}

bool GameView::isExplored(int tileX, int tileY) const {
  const PlayerState* p = world_->player(playerId_);
  return p != nullptr && p->isExplored(world_->map, tileX, tileY);
}

const std::vector<GameView::LiveUnit>& GameView::liveUnits() const {
  if (liveFrame_ == world_->frame && liveSlots_ == world_->units.size()) return live_;
  live_.clear();
  const PlayerState* viewer = world_->player(playerId_);
  const int last = std::min<int>(int(world_->units.size()) - 1, MaxUnitId);
  for (int id = 1; id <= last; ++id) {
    const UnitState& u = world_->units[std::size_t(id)];
    if (u.id == id && u.alive) live_.push_back({id, visibleTo(world_->map, viewer, playerId_, u)});
  }
  liveFrame_ = world_->frame;
  liveSlots_ = world_->units.size();
  return live_;
}

UnitView GameView::collect(std::vector<Unit*>& into, bool sighted, auto&& keep) const {
  into.clear();
  const int last = std::min<int>(int(world_->units.size()) - 1, MaxUnitId);
  if (stepsOnly_) {
    for (const LiveUnit& live : liveUnits()) {
      const UnitState& u = world_->units[std::size_t(live.id)];
      if ((!sighted || live.seen) && keep(u)) {
        into.push_back(handleAt(live.id));
        noteType(u);
      }
    }
    return {into.data(), into.size()};
  }
  const PlayerState* viewer = sighted ? world_->player(playerId_) : nullptr;
  for (int id = 1; id <= last; ++id) {
    const UnitState& u = world_->units[std::size_t(id)];
    if (u.id == id && u.alive && keep(u) && (!sighted || visibleTo(world_->map, viewer, playerId_, u))) {
      into.push_back(handleAt(id));
      noteType(u);
    }
  }
  return {into.data(), into.size()};
}

UnitView GameView::visibleUnitsView() const {
  return collect(visibleCache_, true, [](const UnitState&) { return true; });
}

UnitView GameView::mineralFieldsView() const {
  return collect(mineralCache_, true, [](const UnitState& u) { return u.type.isMineralField(); });
}

UnitView GameView::geysersView() const {
  return collect(geyserCache_, true,
                 [](const UnitState& u) { return u.type == UnitTypes::Resource_Vespene_Geyser; });
}

TileView GameView::startLocationsView() const {
  startCache_ = world_->map.startLocations;
  return {startCache_.data(), startCache_.size()};
}

UnitView GameView::unitsOnTileView(int tileX, int tileY) const {
  if (!world_->map.insideTile(tileX, tileY)) {
    tileCache_.clear();
    return {};
  }
  const int centreX = tileX * TileSize + TileSize / 2, centreY = tileY * TileSize + TileSize / 2;
  const int reach = farthestReach();
  return collect(tileCache_, true, [&](const UnitState& u) {
    // A footprint holds its unit's centre and reaches no farther than reach from it.
    return u.loadedIn == 0 && std::abs(u.position.x - centreX) <= reach &&
           std::abs(u.position.y - centreY) <= reach && footprintOf(u).contains(tileX, tileY);
  });
}

void GameView::printLine(const char* text) {
  const std::string line = text == nullptr ? std::string() : std::string(text);
  world_->printed.emplace_back(world_->frame, line);
  if (listener_ != nullptr) listener_->onPrint(world_->frame, line);
}

// --- Player

const PlayerState& PlayerHandle::state() const {
  const PlayerState* p = view_->world().player(id_);
  assert(p != nullptr);
  return *p;
}

Race PlayerHandle::race() const { return state().race; }
bool PlayerHandle::isEnemy(const Player* other) const {
  return other != nullptr && state().enemies.contains(other->id());
}
TilePosition PlayerHandle::startLocation() const { return state().startLocation; }
// A player's own view shows its stock as its accepted orders left it;
// another player's figures read 0, as the framework answers for a player the
// viewer cannot access.
int PlayerHandle::minerals() const { return stock().minerals; }
int PlayerHandle::gas() const { return stock().gas; }
int PlayerHandle::supplyTotal() const { return stock().supplyTotal; }
int PlayerHandle::supplyUsed() const { return stock().supplyUsed; }

Stock PlayerHandle::stock() const {
  return id_ == view_->playerId() ? viewedStock(view_->world(), id_) : Stock{};
}
int PlayerHandle::upgradeLevel(UpgradeType upgrade) const {
  return id_ == view_->playerId() ? state().upgradeLevel(upgrade) : 0;
}
bool PlayerHandle::hasResearched(TechType tech) const {
  return id_ == view_->playerId() && state().researched.contains(tech);
}

UnitView PlayerHandle::unitsView() const {
  // Another player's units only as far as the viewer sees them.
  return view_->collect(view_->playerCache_, true, [&](const UnitState& u) { return u.owner == id_; });
}

// --- Unit queries

Unit* UnitHandle::handle(int id) const {
  if (id == 0) return nullptr;
  const UnitState* u = viewedUnit(view_->world(), view_->playerId(), id);
  return u != nullptr && view_->canSee(*u) ? view_->unit(id) : nullptr;
}

// Out of reach, only an own unit keeps its type and owner; another player's
// unit keeps the type it was last seen with and reports the neutral owner.
Player* UnitHandle::owner() const {
  const UnitState* u = viewedUnit(view_->world(), view_->playerId(), id_);
  if (u != nullptr && (u->owner == view_->playerId() || view_->canSee(*u))) return view_->player(u->owner);
  return view_->player(0);
}

UnitType UnitHandle::type() const {
  const UnitState* u = viewedUnit(view_->world(), view_->playerId(), id_);
  if (u == nullptr) return UnitTypes::Unknown;
  if (view_->canSee(*u)) {
    view_->noteType(*u);
    return u->type;
  }
  return u->owner == view_->playerId() ? u->type : view_->knownType(id_);
}

TilePosition UnitHandle::tilePosition() const {
  const UnitState& u = state();
  return u.id == 0 ? TilePositions::Unknown : tilePositionOf(u);
}

// From or to a unit out of reach, the framework's distance is the largest int.
double UnitHandle::distanceTo(Position target) const {
  const UnitState& u = state();
  return u.id == 0 ? double(INT_MAX) : u.position.getDistance(target);
}
double UnitHandle::distanceTo(const Unit* other) const {
  if (other == nullptr) return 0.0;
  const UnitState& u = state();
  return u.id == 0 || !other->exists() ? double(INT_MAX) : u.position.getDistance(other->position());
}
Unit* UnitHandle::buildUnit() const { return handle(state().buildUnit); }

// Gathering as the framework tells it from the order: on the way to a resource or with it, the
// target must be one the player reaches now, a field or a gas building (or a depot it returns to);
// a field mined out on the way leaves none.
bool UnitHandle::isGatheringMinerals() const {
  const UnitState& u = state();
  if (!u.flags.gatheringMinerals && !u.flags.gatheringGas) return false;
  if (u.order == Orders::WaitForMinerals || u.order == Orders::MiningMinerals ||
      u.order == Orders::ReturnMinerals)
    return true;
  if (u.order != Orders::MoveToMinerals) return false;
  for (const Unit* t : {target(), orderTarget()})
    if (t != nullptr && t->exists() &&
        (t->type().isMineralField() ||
         (t->isCompleted() && t->owner() == owner() && t->type().isResourceDepot())))
      return true;
  return false;
}
bool UnitHandle::isGatheringGas() const {
  const UnitState& u = state();
  if (!u.flags.gatheringMinerals && !u.flags.gatheringGas) return false;
  if (u.order == Orders::WaitForGas || u.order == Orders::HarvestGas || u.order == Orders::ReturnGas)
    return true;
  if (u.order != Orders::MoveToGas) return false;
  for (const Unit* t : {target(), orderTarget()})
    if (t != nullptr && t->exists() && t->isCompleted() && t->owner() == owner() &&
        (t->type().isRefinery() || t->type().isResourceDepot()))
      return true;
  return false;
}
Unit* UnitHandle::target() const { return handle(state().target); }
Unit* UnitHandle::orderTarget() const { return handle(state().orderTarget); }
Unit* UnitHandle::addon() const { return handle(state().addon); }
Unit* UnitHandle::transport() const { return handle(state().loadedIn); }

UnitView UnitHandle::loadedUnitsView() const {
  // What another player's Bunker or transport holds is not told.
  const UnitState& holder = state();
  if (holder.id == 0 || holder.owner != view_->playerId()) {
    view_->loadedCache_.clear();
    return {};
  }
  return view_->collect(view_->loadedCache_, false, [&](const UnitState& u) { return u.loadedIn == id_; });
}

// --- Unit orders

bool UnitHandle::issue(OrderRecord order) {
  World& world = view_->world();
  order.frame = world.frame;
  order.player = view_->playerId();
  order.unit = id_;
  order.accepted = answerOrder(world, order);
  if (world.keepOrderLog) world.orderLog.push_back(order);
  if (order.accepted) acceptOrder(world, order);
  if (view_->listener_ != nullptr) view_->listener_->onOrder(order);
  return order.accepted;
}

namespace {
OrderRecord named(const char* name) {
  OrderRecord order;
  order.order = name;
  return order;
}
std::optional<int> idOf(const Unit* unit) {
  return unit == nullptr ? std::nullopt : std::optional<int>(unit->id());
}
}  // namespace

bool UnitHandle::attack(Unit* target) {
  OrderRecord o = named("attack");
  o.target = idOf(target);
  return issue(o);
}

bool UnitHandle::build(TilePosition site, UnitType type) {
  OrderRecord o = named("build");
  o.tile = site;
  o.type = type;
  return issue(o);
}

bool UnitHandle::buildAddon(UnitType type) {
  OrderRecord o = named("buildAddon");
  o.type = type;
  return issue(o);
}

bool UnitHandle::train(UnitType type) {
  OrderRecord o = named("train");
  o.type = type;
  return issue(o);
}

bool UnitHandle::morph(UnitType type) {
  OrderRecord o = named("morph");
  o.type = type;
  return issue(o);
}

bool UnitHandle::research(TechType tech) {
  OrderRecord o = named("research");
  o.tech = tech;
  return issue(o);
}

bool UnitHandle::upgrade(UpgradeType upgrade) {
  OrderRecord o = named("upgrade");
  o.upgrade = upgrade;
  return issue(o);
}

bool UnitHandle::repair(Unit* target) {
  OrderRecord o = named("repair");
  o.target = idOf(target);
  return issue(o);
}

bool UnitHandle::siege() { return issue(named("siege")); }
bool UnitHandle::unsiege() { return issue(named("unsiege")); }
bool UnitHandle::lift() { return issue(named("lift")); }
bool UnitHandle::cancelConstruction() { return issue(named("cancelConstruction")); }

bool UnitHandle::rightClick(Unit* target) {
  OrderRecord o = named("rightClick");
  o.target = idOf(target);
  return issue(o);
}

bool UnitHandle::rightClick(Position target) {
  OrderRecord o = named("rightClick");
  o.position = target;
  return issue(o);
}

bool UnitHandle::useTech(TechType tech) {
  OrderRecord o = named("useTech");
  o.tech = tech;
  return issue(o);
}

bool UnitHandle::useTech(TechType tech, Position target) {
  OrderRecord o = named("useTech");
  o.tech = tech;
  o.position = target;
  return issue(o);
}

}  // namespace sim
