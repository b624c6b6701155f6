#pragma once
// One player's view of a World through the framework interfaces: the game,
// player and unit objects that player's bot receives. Queries read the world
// as it stands, with the player's own accepted orders shown at once
// (sim/compensation.h); orders are checked at once against that (sim/rules.h,
// world.orderPolicy), logged in world.orderLog and, when accepted, queued in
// world.pendingOrders.
//
// Fog of war: a player reaches its own units (finished or not) and other
// players' finished units standing on tiles it sees now, the neutral's
// included; units inside a Bunker or transport are reached only by their
// owner. Every set (visible units, mineral fields, geysers, units on a tile)
// and every link (target, build unit, transport, ...) holds those units only,
// and an order aimed at any other unit is refused. A unit out of reach, even
// through a handle kept from when it was seen, does not exist: it reports only
// what the real framework keeps (the type last seen; an own unit's type and
// owner). Another player's stock, supply, upgrades and research read 0, and
// what another player's Bunker or transport holds is not told.
//
// Every view returns a span into storage of this GameView, valid until the
// next call of the same view operation on any object of this GameView.

#include <BWAPI.h>

#include <memory>
#include <vector>

#include "sim/compensation.h"
#include "sim/world.h"

namespace sim {

class GameView;

class PlayerHandle final : public BWAPI::Player {
 public:
  PlayerHandle(GameView& view, int id) : view_(&view), id_(id) {}

  int id() const override { return id_; }
  BWAPI::Race race() const override;
  bool isEnemy(const BWAPI::Player* other) const override;
  BWAPI::TilePosition startLocation() const override;
  int minerals() const override;
  int gas() const override;
  int supplyTotal() const override;
  int supplyUsed() const override;
  int upgradeLevel(BWAPI::UpgradeType upgrade) const override;
  bool hasResearched(BWAPI::TechType tech) const override;
  BWAPI::UnitView unitsView() const override;

 private:
  const PlayerState& state() const;
  Stock stock() const;
  GameView* view_;
  int id_;
};

class UnitHandle final : public BWAPI::Unit {
 public:
  UnitHandle(GameView& view, int id) : view_(&view), id_(id) {}

  int id() const override { return id_; }
  bool exists() const override { return state().id != 0; }
  BWAPI::Player* owner() const override;
  BWAPI::UnitType type() const override;
  BWAPI::Position position() const override { return state().position; }
  BWAPI::TilePosition tilePosition() const override;
  int hitPoints() const override { return state().hitPoints; }
  int shields() const override { return state().shields; }
  int energy() const override { return state().energy; }
  int resources() const override { return state().resources; }
  double distanceTo(BWAPI::Position target) const override;
  double distanceTo(const BWAPI::Unit* other) const override;

  BWAPI::UnitType buildType() const override { return state().buildType; }
  BWAPI::Unit* buildUnit() const override;
  BWAPI::Unit* target() const override;
  BWAPI::Unit* orderTarget() const override;
  BWAPI::Order order() const override { return state().order; }
  BWAPI::Unit* addon() const override;
  BWAPI::Unit* transport() const override;
  int remainingResearchTime() const override { return state().remainingResearchTime; }

  bool isBeingConstructed() const override { return state().flags.beingConstructed; }
  bool isBeingHealed() const override { return state().flags.beingHealed; }
  bool isCarryingGas() const override { return state().flags.carryingGas; }
  bool isCarryingMinerals() const override { return state().flags.carryingMinerals; }
  bool isCompleted() const override { return state().completed; }
  bool isConstructing() const override { return state().flags.constructing; }
  bool isDetected() const override { return !state().flags.undetected; }
  bool isGatheringGas() const override;
  bool isGatheringMinerals() const override;
  bool isLifted() const override { return state().flags.lifted; }
  bool isMorphing() const override { return state().flags.morphing; }
  bool isMoving() const override { return state().flags.moving; }
  bool isRepairing() const override { return state().flags.repairing; }
  bool isResearching() const override { return state().flags.researching; }
  bool isSieged() const override { return state().type == BWAPI::UnitTypes::Terran_Siege_Tank_Siege_Mode; }
  bool isStimmed() const override { return state().flags.stimmed; }
  bool isTraining() const override { return state().flags.training; }
  bool isUnpowered() const override { return state().flags.unpowered; }
  bool isUpgrading() const override { return state().flags.upgrading; }

  bool attack(BWAPI::Unit* target) override;
  bool build(BWAPI::TilePosition site, BWAPI::UnitType type) override;
  bool buildAddon(BWAPI::UnitType type) override;
  bool train(BWAPI::UnitType type) override;
  bool morph(BWAPI::UnitType type) override;
  bool research(BWAPI::TechType tech) override;
  bool upgrade(BWAPI::UpgradeType upgrade) override;
  bool repair(BWAPI::Unit* target) override;
  bool siege() override;
  bool unsiege() override;
  bool lift() override;
  bool rightClick(BWAPI::Unit* target) override;
  bool rightClick(BWAPI::Position target) override;
  bool cancelConstruction() override;
  bool useTech(BWAPI::TechType tech) override;
  bool useTech(BWAPI::TechType tech, BWAPI::Position target) override;

  BWAPI::UnitView loadedUnitsView() const override;

 private:
  // The unit as this view's player reads it: the world's state with its own
  // pending orders while it reaches the unit, else absentState. Inline: every
  // query reads the unit through it.
  const UnitState& state() const;
  // What a unit out of reach reports (id 0): unknown position and order, 0
  // figures, no links, every yes/no query false (isDetected included).
  static const UnitState& absentState();
  // A linked unit's handle, nullptr when the player does not reach it.
  BWAPI::Unit* handle(int id) const;
  bool issue(OrderRecord order);
  GameView* view_;
  int id_;
};

// Told of every order answer and printed line, in the order they happen.
class ViewListener {
 public:
  virtual ~ViewListener() = default;
  virtual void onOrder(const OrderRecord& order) = 0;
  virtual void onPrint(int frame, const std::string& text) = 0;
};

class GameView final : public BWAPI::Game {
 public:
  GameView(World& world, int playerId, ViewListener* listener = nullptr);
  GameView(const GameView&) = delete;
  GameView& operator=(const GameView&) = delete;

  bool isReplay() const override { return world_->replay; }
  int frameCount() const override { return world_->frame; }
  BWAPI::Player* self() const override { return player(playerId_); }
  int mapWidth() const override { return world_->map.width; }
  int mapHeight() const override { return world_->map.height; }
  bool isWalkable(int walkX, int walkY) const override { return world_->map.isWalkable(walkX, walkY); }
  bool isVisible(int tileX, int tileY) const override;
  bool isExplored(int tileX, int tileY) const override;
  bool isBuildable(int tileX, int tileY) const override { return world_->map.isBuildable(tileX, tileY); }
  bool hasCreep(int tileX, int tileY) const override {
    return isVisible(tileX, tileY) && world_->map.hasCreep(tileX, tileY);
  }

  BWAPI::UnitView visibleUnitsView() const override;
  BWAPI::UnitView mineralFieldsView() const override;
  BWAPI::UnitView geysersView() const override;
  BWAPI::TileView startLocationsView() const override;
  BWAPI::UnitView unitsOnTileView(int tileX, int tileY) const override;
  void printLine(const char* text) override;

  // This view's handles; nullptr for an id no unit ever had, or a player
  // that does not exist.
  UnitHandle* unit(int id) const;
  PlayerHandle* player(int id) const override;
  int playerId() const { return playerId_; }
  World& world() const { return *world_; }

  // True when this view's player may see (and target) the unit now: it
  // reaches it. Inline: every query of a unit asks it.
  bool canSee(const UnitState& unit) const {
    return visibleTo(world_->map, world_->player(playerId_), playerId_, unit);
  }

  // For a host that changes the world's units and sight only by stepping it (a match): the sets
  // then come from one list of the live units, with what this player sees of them, made at the
  // first call of each frame rather than from every slot at every call.
  void changesOnlyBySteps(bool on) {
    stepsOnly_ = on;
    liveFrame_ = -1;
  }

 private:
  friend class UnitHandle;
  friend class PlayerHandle;
  // The live units passing keep (and, when sighted, that this view's player sees), in id order.
  BWAPI::UnitView collect(std::vector<BWAPI::Unit*>& into, bool sighted, auto&& keep) const;
  struct LiveUnit {
    int id;
    bool seen;  // visibleTo this view's player
  };
  const std::vector<LiveUnit>& liveUnits() const;
  UnitHandle* handleAt(int id) const;
  // The type of each unit when this view's player last reached it, by id; a
  // unit never reached reads UnitTypes::Unknown.
  void noteType(const UnitState& unit) const;
  BWAPI::UnitType knownType(int id) const;

  World* world_;
  int playerId_;
  ViewListener* listener_;
  std::vector<std::unique_ptr<PlayerHandle>> players_;  // in world.players order
  // By id, for the small ids players have: the first of players_ with that id, or nullptr.
  std::vector<PlayerHandle*> playersById_;
  // Reserved once to MaxUnitId + 1 and filled up to the highest id handed
  // over (so the handles say nothing of units beyond it); handles never move
  // and compare in id order.
  mutable std::vector<UnitHandle> units_;
  mutable std::vector<BWAPI::Unit*> visibleCache_, mineralCache_, geyserCache_, tileCache_, playerCache_,
      loadedCache_;
  mutable std::vector<BWAPI::TilePosition> startCache_;
  bool stepsOnly_ = false;
  mutable int liveFrame_ = -1;         // the frame live_ was made in, -1 for none
  mutable std::size_t liveSlots_ = 0;  // world.units.size() then
  mutable std::vector<LiveUnit> live_;
  mutable std::vector<BWAPI::UnitType> knownTypes_;
};

inline const UnitState& UnitHandle::state() const {
  const UnitState* u = viewedUnit(view_->world(), view_->playerId(), id_);
  return u != nullptr && view_->canSee(*u) ? *u : absentState();
}

}  // namespace sim
