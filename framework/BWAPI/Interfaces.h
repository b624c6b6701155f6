#pragma once
// The host's game, player and unit interfaces, as the bot sees them.
//
// The bot and the host may live in different link-map namespaces, each with
// its own allocator. So no container ever crosses the boundary: the host
// exposes views into storage it owns (valid until its next call), and the
// inline wrappers below copy them into containers built on the caller's side.

#include <BWAPI/GameConstants.h>
#include <BWAPI/Position.h>
#include <BWAPI/Types.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <span>

// Lets GCC and Clang check printText's format against its arguments.
#if defined(__GNUC__)
#define VANTOR_PRINTF_FORMAT(formatArg, firstArg) __attribute__((format(printf, formatArg, firstArg)))
#else
#define VANTOR_PRINTF_FORMAT(formatArg, firstArg)
#endif

namespace BWAPI {

class Player;
class Unit;

// Ordered by handle; hosts allocate units so that this is ascending id order.
using UnitSet = std::set<Unit*>;
using UnitView = std::span<Unit* const>;
using TileView = std::span<const TilePosition>;

inline UnitSet toUnitSet(UnitView view) { return UnitSet(view.begin(), view.end()); }

class Game {
 public:
  virtual ~Game() = default;

  virtual bool isReplay() const = 0;
  virtual int frameCount() const = 0;
  virtual Player* self() const = 0;

  UnitSet visibleUnits() const { return toUnitSet(visibleUnitsView()); }
  UnitSet mineralFields() const { return toUnitSet(mineralFieldsView()); }
  UnitSet geysers() const { return toUnitSet(geysersView()); }
  std::set<TilePosition> startLocations() const {
    const TileView view = startLocationsView();
    return std::set<TilePosition>(view.begin(), view.end());
  }
  // Units whose footprint covers the build tile; empty outside the map.
  UnitSet unitsOnTile(int tileX, int tileY) const { return toUnitSet(unitsOnTileView(tileX, tileY)); }

  // In build tiles.
  virtual int mapWidth() const = 0;
  virtual int mapHeight() const = 0;

  // False outside the map.
  virtual bool isWalkable(int walkX, int walkY) const = 0;
  virtual bool isVisible(int tileX, int tileY) const = 0;
  virtual bool isExplored(int tileX, int tileY) const = 0;

  // Formats on the caller's side, then hands the host one finished line.
  VANTOR_PRINTF_FORMAT(2, 3) void printText(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    printLine(line);
  }

  virtual UnitView visibleUnitsView() const = 0;
  virtual UnitView mineralFieldsView() const = 0;
  virtual UnitView geysersView() const = 0;
  virtual TileView startLocationsView() const = 0;
  virtual UnitView unitsOnTileView(int tileX, int tileY) const = 0;
  virtual void printLine(const char* text) = 0;

  // False outside the map. Buildable terrain, whatever stands on it; creep as
  // the player sees it now (false on a tile out of its sight), as the real
  // framework answers both.
  virtual bool isBuildable(int tileX, int tileY) const = 0;
  virtual bool hasCreep(int tileX, int tileY) const = 0;
  // The player of that id (0: the neutral player); nullptr for none.
  virtual Player* player(int id) const = 0;
};

class Player {
 public:
  virtual ~Player() = default;

  // 0 is the neutral player.
  virtual int id() const = 0;
  virtual Race race() const = 0;

  UnitSet units() const { return toUnitSet(unitsView()); }
  virtual bool isEnemy(const Player* other) const = 0;
  virtual TilePosition startLocation() const = 0;
  // Another player's stock, supply, upgrade levels and research read 0 (or false): the game does not
  // tell them.
  virtual int minerals() const = 0;
  virtual int gas() const = 0;
  // Half-units: a Marine uses 2, the cap is 400.
  virtual int supplyTotal() const = 0;
  virtual int supplyUsed() const = 0;
  virtual int upgradeLevel(UpgradeType upgrade) const = 0;
  virtual bool hasResearched(TechType tech) const = 0;

  // The type's figures with this player's upgrades.
  int weaponMaxRange(WeaponType weapon) const {
    return GameConstants::upgradedMaxRange(weapon, Levels{this});
  }
  int sightRange(UnitType type) const { return GameConstants::upgradedSightRange(type, Levels{this}); }
  double topSpeed(UnitType type) const { return GameConstants::upgradedTopSpeed(type, Levels{this}); }
  int maxEnergy(UnitType type) const { return GameConstants::upgradedMaxEnergy(type, Levels{this}); }

  virtual UnitView unitsView() const = 0;

 private:
  struct Levels {
    const Player* player;
    int operator()(UpgradeType upgrade) const { return player->upgradeLevel(upgrade); }
  };
};

class Unit {
 public:
  virtual ~Unit() = default;

  virtual int id() const = 0;
  // False for a unit its player cannot reach now (another player's out of sight or inside a Bunker or
  // transport) and for a dead one. Such a unit reports nothing: its type is the one last seen
  // (UnitTypes::Unknown if never seen), its owner the neutral player, its position
  // Positions::Unknown, its figures 0, its order Orders::Unknown, no links; an own unit that died
  // keeps its type and owner.
  virtual bool exists() const = 0;
  virtual Player* owner() const = 0;
  virtual UnitType type() const = 0;
  // Centre of the unit, in pixels.
  virtual Position position() const = 0;
  virtual TilePosition tilePosition() const = 0;
  virtual int hitPoints() const = 0;
  virtual int shields() const = 0;
  virtual int energy() const = 0;
  // Minerals or gas left in a mineral field, geyser or gas building; 0 for any other unit.
  virtual int resources() const = 0;
  // Centre to centre, in pixels.
  virtual double distanceTo(Position target) const = 0;
  virtual double distanceTo(const Unit* other) const = 0;

  // Type being built, trained or morphed into; UnitTypes::None when idle.
  virtual UnitType buildType() const = 0;
  // The building this worker constructs, or the worker constructing this building.
  virtual Unit* buildUnit() const = 0;
  virtual Unit* target() const = 0;
  virtual Unit* orderTarget() const = 0;
  virtual Order order() const = 0;
  virtual Unit* addon() const = 0;
  // The Bunker or transport holding this unit.
  virtual Unit* transport() const = 0;
  UnitSet loadedUnits() const { return toUnitSet(loadedUnitsView()); }
  // Frames left on the research or upgrade under way; 0 when idle.
  virtual int remainingResearchTime() const = 0;

  virtual bool isBeingConstructed() const = 0;
  virtual bool isBeingHealed() const = 0;
  virtual bool isCarryingGas() const = 0;
  virtual bool isCarryingMinerals() const = 0;
  virtual bool isCompleted() const = 0;
  virtual bool isConstructing() const = 0;
  virtual bool isDetected() const = 0;
  virtual bool isGatheringGas() const = 0;
  virtual bool isGatheringMinerals() const = 0;
  virtual bool isLifted() const = 0;
  virtual bool isMorphing() const = 0;
  virtual bool isMoving() const = 0;
  virtual bool isRepairing() const = 0;
  virtual bool isResearching() const = 0;
  virtual bool isSieged() const = 0;
  virtual bool isStimmed() const = 0;
  virtual bool isTraining() const = 0;
  virtual bool isUnpowered() const = 0;
  virtual bool isUpgrading() const = 0;

  // Orders answer whether the game accepted them.
  virtual bool attack(Unit* target) = 0;
  virtual bool build(TilePosition site, UnitType type) = 0;
  virtual bool buildAddon(UnitType type) = 0;
  virtual bool train(UnitType type) = 0;
  virtual bool morph(UnitType type) = 0;
  virtual bool research(TechType tech) = 0;
  virtual bool upgrade(UpgradeType upgrade) = 0;
  virtual bool repair(Unit* target) = 0;
  virtual bool siege() = 0;
  virtual bool unsiege() = 0;
  virtual bool lift() = 0;
  virtual bool rightClick(Unit* target) = 0;
  virtual bool rightClick(Position target) = 0;
  virtual bool cancelConstruction() = 0;
  virtual bool useTech(TechType tech) = 0;
  virtual bool useTech(TechType tech, Position target) = 0;

  virtual UnitView loadedUnitsView() const = 0;
};

}  // namespace BWAPI
