#pragma once
// Where the adapter's two halves meet. The real framework and our stand-in both
// declare namespace BWAPI in headers of the same names, so no translation unit
// sees both: real_game.cpp and real_module.cpp see only the real headers,
// stand_in.cpp only ours, and they talk through this header in plain values.
// Units are named by the real unit id, players by the real player id and types
// by the real type id; -1 is "none".

#include <memory>
#include <string>
#include <vector>

namespace realgame {

struct Point {
  int x = 0;
  int y = 0;
};

// --- Game
bool isReplay();
int frameCount();
int selfId();
int neutralId();
int mapWidth();
int mapHeight();
bool isWalkable(int walkX, int walkY);
bool isVisible(int tileX, int tileY);
bool isExplored(int tileX, int tileY);
bool isBuildable(int tileX, int tileY);
bool hasCreep(int tileX, int tileY);
void print(const char* text);
// Accessible units, in the real framework's own order.
void allUnits(std::vector<int>& into);
void mineralFields(std::vector<int>& into);
void geysers(std::vector<int>& into);
void startLocations(std::vector<Point>& into);

// --- Players
bool playerExists(int player);
bool isNeutral(int player);
int race(int player);
bool isEnemy(int player, int other);
Point startLocation(int player);
int minerals(int player);
int gas(int player);
// Of the player's own race, as the real framework answers by default.
int supplyTotal(int player);
int supplyUsed(int player);
int upgradeLevel(int player, int upgrade);
bool hasResearched(int player, int tech);
void playerUnits(int player, std::vector<int>& into);

// --- Units
// False for an id the framework does not know or a unit the player cannot access.
bool isAccessible(int unit);
enum class Value {
  Type,
  Player,
  HitPoints,
  Shields,
  Energy,
  Resources,
  // Built, trained (the training queue's front) or morphed into.
  BuildType,
  Order,
  // The research or the upgrade under way.
  RemainingResearchTime,
};
int value(int unit, Value what);
Point position(int unit);
enum class Link { BuildUnit, Target, OrderTarget, Addon, Transport };
// An accessible unit's id, else -1.
int link(int unit, Link which);
void loadedUnits(int unit, std::vector<int>& into);
enum class Flag {
  BeingConstructed,
  BeingHealed,
  CarryingGas,
  CarryingMinerals,
  Completed,
  Constructing,
  Detected,
  GatheringGas,
  GatheringMinerals,
  Lifted,
  Loaded,
  Morphing,
  Moving,
  Powered,
  Repairing,
  Researching,
  Stimmed,
  Training,
  Upgrading,
};
bool flag(int unit, Flag which);

enum class Command {
  Attack,
  Build,
  BuildAddon,
  Train,
  Morph,
  Research,
  Upgrade,
  Repair,
  Siege,
  Unsiege,
  Lift,
  RightClickUnit,
  RightClickPosition,
  CancelConstruction,
  UseTech,
  UseTechPosition,
};
struct CommandArgs {
  int target = -1;  // unit id
  Point at;         // build tile, or pixels
  int type = -1;    // unit, tech or upgrade type id
};
// The real framework's answer: whether it took the command.
bool command(int unit, Command what, const CommandArgs& args);

// --- Types: every real type of a kind, with its name, for the check at start.
enum class TypeKind { Unit, Tech, Upgrade, Order, Race };
struct TypeName {
  int id = 0;
  std::string name;
};
std::vector<TypeName> typeNames(TypeKind kind);

// --- The stand-in side: the bot behind the real module's events.
class StandInModule {
 public:
  // Builds the adapter over the real game (checking the type tables) and the bot's module.
  StandInModule();
  ~StandInModule();
  StandInModule(const StandInModule&) = delete;
  StandInModule& operator=(const StandInModule&) = delete;

  // Type names of ours the real framework has no type for (empty when every one maps).
  const std::vector<std::string>& unmappedTypes() const;

  void start();
  void end(bool isWinner);
  void frame();
  void sendText(const std::string& text);
  void receiveText(int player, const std::string& text);
  void playerLeft(int player);
  void nukeDetect(Point target);
  enum class UnitEvent { Discover, Evade, Show, Hide, Create, Destroy, Morph, Renegade };
  void unitEvent(UnitEvent event, int unit);
  void saveGame(const std::string& name);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace realgame
