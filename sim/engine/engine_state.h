#pragma once
// Per-unit and per-world state that only the match engine reads and writes
// (movement goals, gather cycle, production queues, path caches...).

#include <BWAPI/Position.h>
#include <BWAPI/Types.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sim/engine/combat_state.h"
#include "sim/path/planner.h"

namespace sim {
struct UnitState;
struct OrderRecord;
}  // namespace sim

namespace sim::engine {

// What a unit's current order makes it do, frame by frame.
enum class Activity : std::uint8_t {
  Idle,
  Move,       // to goalPosition, or beside goalUnit
  Follow,     // keeps near goalUnit
  Gather,     // the mineral or gas cycle, phase in gatherPhase
  Build,      // a worker walking to buildTile to place buildType
  Construct,  // an SCV working on its building (goalUnit)
  Resume,     // an SCV walking to an abandoned building (goalUnit) to take it up
  Transform,  // sieging, unsieging or lifting off: buildType after timer frames
};

enum class GatherPhase : std::uint8_t { ToResource, Waiting, Harvesting, Returning };

struct UnitState {
  // Sub-pixel position and speed; world position is this rounded toward zero.
  double x = 0, y = 0;
  double speed = 0;                   // pixels per frame
  double headingX = 1, headingY = 0;  // the way it faces, a unit vector (east at first)
  int movedFrame = -1;                // the last frame it stepped under its own power
  // Pushes by others (separation, giving way) this frame: pixels so far, and the frame.
  double pushed = 0;
  int pushFrame = -1;
  bool placed = false;  // x, y initialised from the world's position

  Activity activity = Activity::Idle;
  BWAPI::Position goalPosition{};
  int goalUnit = 0;
  std::vector<BWAPI::Position> path;  // remaining waypoints, next first
  std::uint32_t pathVersion = 0;      // obstacle version the path was planned against
  bool leaving = false;               // on an obstacle, heading off it by path.front()

  // Gather cycle.
  GatherPhase gatherPhase = GatherPhase::ToResource;
  int resource = 0;   // mineral field or gas building being worked
  int carried = 0;    // minerals or gas in hand
  int timer = 0;      // frames left in the current timed step
  int waitFrame = 0;  // when it began waiting at a busy resource
  // Resources: the worker inside or mining now, and how many workers have it as their resource.
  int harvester = 0;
  int assigned = 0;

  // Build orders of workers.
  BWAPI::TilePosition buildTile{};
  BWAPI::UnitType buildType = BWAPI::UnitTypes::None;

  // Buildings and eggs in progress: frames done out of buildTime, hit points in 1/256.
  int progress = 0;
  int hitPoints256 = 0;
  BWAPI::UnitType morphFrom = BWAPI::UnitTypes::None;  // type it keeps working as while it morphs
  int builder = 0;                                     // the worker that is (or was) constructing it
  int producer = 0;                                    // the building or Hatchery that made it
  bool fromWorker = false;                             // a Drone that turned into this building

  // Producers.
  std::vector<BWAPI::UnitType> queue;  // paid for, not yet started
  int trainee = 0;                     // unit being trained now
  BWAPI::TechType researching = BWAPI::TechTypes::None;
  BWAPI::UpgradeType upgrading = BWAPI::UpgradeTypes::None;
  int larvaTimer = 0;  // Hatcheries: frames to the next larva

  // Vision: the tile the unit's sight was last counted from (-1: not counted),
  // and for whom (an add-on that turns neutral was counted for its old owner).
  int sightTileX = -1, sightTileY = -1, sightRange = 0;
  int sightPlayer = 0;
  // The highest ground level that count took in (a flyer's takes in every level).
  int sightCeiling = 0;

  // Collision: the grid cell its entry went into (-1: none; a unit left out
  // of a later refill keeps the stale cell, which holds no entry of it), and
  // for how many frames in a row other units have held up its step, the last
  // one that did.
  int collisionCell = -1;
  int collisionEntry = 0;  // where in the cell the entry went; an erase before it may move it
  std::uint16_t blockedFrames = 0;
  int blocker = 0;
  int terrainPlanFrame = -1000000;  // when terrain last made it plan again

  // --- Fighting, abilities, detection (combat.cpp, abilities.cpp, detection.cpp) ---
  CombatUnitState combat;
};

// What one player produced, lost and gathered during a match.
struct PlayerStats {
  std::map<BWAPI::UnitType, int> produced;  // finished units and buildings, by type
  std::map<BWAPI::UnitType, int> lost;
  std::map<BWAPI::UnitType, int> firstStarted;   // frame
  std::map<BWAPI::UnitType, int> firstFinished;  // frame
  std::uint64_t tableChanges = 0;                // counts every change to the four tables above
  long long mineralsGathered = 0;
  long long gasGathered = 0;
};

// A planned ground path with what its search depended on: the point it was
// asked for and the walk tiles whose clearance it read (inclusive).
struct PlannedPath {
  std::vector<BWAPI::Position> path;
  BWAPI::Position finalPoint;
  std::uint32_t version = 0;  // obstacle version it was planned against
  std::array<int, 4> read{};  // x0, y0, x1, y1
};
// Clearance that changed (walk tiles, inclusive) when the obstacle version became version.
struct ClearanceChange {
  std::uint32_t version;
  std::array<int, 4> tiles;
};

// Ground paths already planned, by size class, start walk tile and goal
// rectangle (walk tiles), valid for one obstacle version; those of earlier
// versions, which a search asked the same again may take up where no
// clearance it read has changed since.
struct PathCache {
  std::uint32_t version = 0;
  std::map<std::array<int, 6>, PlannedPath> paths, earlier;
  std::vector<ClearanceChange> changes;  // since the oldest earlier path
  long long searches = 0;                // paths searched afresh, which the tests read to see reuse
};

// A unit's box in pixels, edges included: [left, right] x [top, bottom].
struct Box {
  int left, top, right, bottom;
};

// The boxes of units that collide, bucketed by the 64-pixel cell their centre is in.
struct CollisionEntry {
  int id;
  Box box;
  bool air;  // flyers only spread among themselves
};
struct CollisionGrid {
  int width = 0, height = 0;  // cells
  // The ground units' cells, then the flyers': each kind meets only its own.
  std::vector<std::vector<CollisionEntry>> cells;
  std::vector<int> used;  // cells holding entries
  // Pixels the farthest-reaching entry's box of each kind (ground, air) reaches from its centre.
  int reach[2] = {0, 0};
  // The units entered at the frame's refill, by id, and whether each is a flyer.
  std::vector<std::pair<int, bool>> members;
  std::vector<CollisionEntry> near;  // scratch: the entries around one move
};

struct WorldState {
  bool initialised = false;
  // When on, each player sees only what its units see; off, the visible and
  // explored tiles set up by the caller are left alone (scenarios).
  bool fogOfWar = false;
  std::uint64_t random = 0x9e3779b97f4a7c15ULL;  // splitmix64 state

  // Terrain plus ground buildings, per walk tile; bumped version on change.
  std::vector<std::uint8_t> blocked;
  // Per walk tile, walk tiles to the nearest blocked one or the map's edge
  // (Chebyshev, capped at MaxClearance): a unit of size class k may stand
  // where this is above k.
  std::vector<std::uint8_t> clearance;
  // The same distance capped at MaxReach: line checks skip the samples it vouches for.
  std::vector<std::uint8_t> reach;
  std::uint32_t obstacleVersion = 1;
  bool powerDirty = true;  // Pylons or powered buildings changed
  PathCache pathCache;
  // Shortest paths over the blocked grid, kept in step with it (units.cpp).
  std::optional<sim::path::Planner> planner;
  CollisionGrid collision;
  // Within a step, the units its per-unit loops visit, in id order: those in the world when it began
  // but the dead whose sight is taken away already and the resources nothing but mining has touched,
  // then those added during it (engine.cpp). Outside a step, every slot (actorsOf). Pointers into
  // world.units, which holds room for every id from the first step on, so spawns move none.
  std::vector<sim::UnitState*> actors;
  bool actorsOpen = false;
  // The orders being applied (orders.cpp), kept for their room.
  std::vector<sim::OrderRecord> appliedOrders;

  // By player id.
  std::map<int, int> supplyProvided;                     // uncapped sum of completed providers, half-units
  std::map<int, std::vector<std::uint16_t>> sightCount;  // per build tile
  std::map<int, PlayerStats> stats;

  // --- Scores and the end of the match (outcome.cpp) ---
  CombatWorldState combat;
};

}  // namespace sim::engine
