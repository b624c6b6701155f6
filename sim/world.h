#pragma once
// The headless host's world: one exact game state, shared by the scenario
// runner and the match engine. Plain data; the views in game_view.h present it
// to each player through the framework interfaces, and only stepping the
// engine changes it (orders are queued, then applied by the step).

#include <BWAPI.h>

#include "sim/engine/engine_state.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim {

constexpr int NeutralPlayer = 0;
constexpr int MaxUnitId = 100000;

struct Map {
  int width = 64;   // build tiles
  int height = 64;  // build tiles
  std::vector<std::uint8_t> walkable;   // per walk tile, row-major, (width*4) x (height*4)
  std::vector<std::uint8_t> buildable;  // per build tile, row-major
  std::vector<std::uint8_t> creep;      // per build tile
  std::vector<BWAPI::TilePosition> startLocations;

  bool insideTile(int tx, int ty) const { return tx >= 0 && ty >= 0 && tx < width && ty < height; }
  bool insideWalk(int wx, int wy) const { return wx >= 0 && wy >= 0 && wx < width * 4 && wy < height * 4; }
};

struct PlayerState {
  int id = 0;
  BWAPI::Race race = BWAPI::Races::None;
  int minerals = 0;
  int gas = 0;
  int supplyTotal = 0;  // half-units
  int supplyUsed = 0;   // half-units
  BWAPI::TilePosition startLocation{};
  std::set<int> enemies;
  std::set<BWAPI::TechType> researched;
  std::map<BWAPI::UpgradeType, int> upgrades;
  // Per build tile, row-major.
  std::vector<std::uint8_t> explored;
  std::vector<std::uint8_t> visible;
};

// Every yes/no fact a unit reports that is kept rather than derived.
struct UnitFlags {
  bool beingConstructed = false;
  bool beingHealed = false;
  bool carryingGas = false;
  bool carryingMinerals = false;
  bool constructing = false;
  bool gatheringGas = false;
  bool gatheringMinerals = false;
  bool lifted = false;
  bool morphing = false;
  bool moving = false;
  bool repairing = false;
  bool researching = false;
  bool stimmed = false;
  bool training = false;
  bool unpowered = false;
  bool upgrading = false;
  bool undetected = false;  // cloaked or burrowed and not covered by a detector
};

struct UnitState {
  int id = 0;  // 0: no unit has this slot
  BWAPI::UnitType type = BWAPI::UnitTypes::None;
  int owner = NeutralPlayer;
  BWAPI::Position position{};
  int hitPoints = 0;
  int shields = 0;
  int energy = 0;
  int resources = 0;  // minerals or gas left in a resource
  bool completed = true;
  bool alive = true;
  BWAPI::Order order = BWAPI::Orders::None;
  int target = 0;       // unit ids; 0 is none
  int orderTarget = 0;
  int loadedIn = 0;
  int addon = 0;
  int buildUnit = 0;
  BWAPI::UnitType buildType = BWAPI::UnitTypes::None;
  int remainingResearchTime = 0;  // frames
  UnitFlags flags;
  engine::UnitState engine;
};

// One order a bot issued, with the host's answer.
struct OrderRecord {
  int frame = 0;
  int player = 0;
  int unit = 0;
  std::string order;  // attack, build, buildAddon, train, morph, research, upgrade, repair, siege,
                      // unsiege, lift, rightClick, cancelConstruction, useTech
  std::optional<int> target;
  std::optional<BWAPI::TilePosition> tile;
  std::optional<BWAPI::Position> position;
  BWAPI::UnitType type = BWAPI::UnitTypes::None;
  BWAPI::TechType tech = BWAPI::TechTypes::None;
  BWAPI::UpgradeType upgrade = BWAPI::UpgradeTypes::None;
  bool accepted = false;
};

// Something a bot may be told about after a step.
struct WorldEvent {
  enum class Kind { Created, Destroyed } kind;
  int unit = 0;
};

struct World {
  Map map;
  int frame = 0;
  bool replay = false;
  std::vector<PlayerState> players;  // the neutral player (id 0) included
  std::vector<UnitState> units;      // indexed by id; slot 0 unused
  std::vector<OrderRecord> pendingOrders;  // accepted, applied by the next step
  std::vector<OrderRecord> orderLog;       // every order issued, accepted or not
  std::vector<std::pair<int, std::string>> printed;  // (frame, text)
  std::vector<WorldEvent> events;                     // produced by steps, drained by the runner
  engine::WorldState engine;

  PlayerState* player(int id);
  const PlayerState* player(int id) const;
  UnitState* unit(int id);
  const UnitState* unit(int id) const;
};

}  // namespace sim
