#pragma once
// What each benchmark computes and the result recorded for it, in one place: the benchmarks time
// these computations and tests/bench/ checks their results, so a change that moves one fails the
// tests rather than only the next benchmark run. Each check returns an empty string when the
// result is the recorded one, else a message naming the pin to re-record here.

#include <BWAPI.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/match_command.h"
#include "sim/world.h"

struct WalkGrid;
namespace vtest {
class ScenarioSession;
}

namespace bench {

// Whole matches, bots loaded as the match command loads them (match_bench).
struct MatchPin {
  const char* name;
  const char* bot;  // a library path, or "idle"
  BWAPI::Race first, second;
  const char* map;  // empty: the default map
  std::uint64_t seed;
  int frames;
  const char* orderDigest;
};

// The default match: Vantor Terran against Vantor Zerg on the default map.
inline const MatchPin TerranVsZerg{
    "TerranVsZerg", VANTOR_BOT_LIBRARY, BWAPI::Races::Terran, BWAPI::Races::Zerg, "", 1,
    86400,          "f68e2c65e243faff"};
// A Terran mirror on the four-player map.
inline const MatchPin TerranVsTerranLong{"TerranVsTerranLong",
                                         VANTOR_BOT_LIBRARY,
                                         BWAPI::Races::Terran,
                                         BWAPI::Races::Terran,
                                         "Four Corners",
                                         1,
                                         86400,
                                         "23b43d8d012eb8ba"};
// Bots that do nothing, which leaves the host and engine alone, to the frame limit.
inline const MatchPin IdleBots{"IdleBots", "idle", BWAPI::Races::Terran, BWAPI::Races::Zerg, "",
                               1,          86400,  "cbf29ce484222325"};

host::MatchOptions matchOptions(const MatchPin& pin);
std::string checkMatch(const MatchPin& pin, const host::MatchSummary& summary);

// The engine alone (engine_bench): the default map's start with every worker mining and a column
// of Marines marching between the bases, stepped without bots.
class BusyWorld {
 public:
  BusyWorld();
  void step();  // one frame, with the Marines' orders every 600 frames
  const sim::World& world() const { return world_; }

 private:
  sim::World world_;
  std::vector<int> marines_;
  int steps_ = 0;
};

inline constexpr int EngineFrames = 24000;
inline constexpr std::uint64_t EngineFingerprint = 1846025347856416564ULL;
// The world after EngineFrames steps of a new BusyWorld.
std::string checkEngineWorld(const sim::World& world);

// The bot's heaviest frame (frame 40: pass 1, the world refresh, pass 2) in the late-game state of
// tests/support/late_game.h at a scale of its armies and workers (heavy_frame_bench).
struct HeavyFramePin {
  const char* name;
  double scale;
  const char* orderDigest;
};
inline constexpr HeavyFramePin HeavyFrames[] = {
    {"0.5x", 0.5, "592bc48d30ee181c"},
    {"1x", 1.0, "b249cf9b753d9e85"},
    {"2x", 2.0, "99c34ad72895e4df"},
    {"4x", 4.0, "fb473d05ef3d2cd3"},
};

// The session after its frame has run.
std::string checkHeavyFrame(const HeavyFramePin& pin, const vtest::ScenarioSession& session);

// The walk-grid fill from the middle of a fully explored, fully walkable 256 x 256-tile map
// (walk_grid_bench).
inline constexpr const char* OpenMap =
    R"({"map": {"width": 256, "height": 256, "explored": true, "visible": true}, "units": [], "run": []})";
inline constexpr BWAPI::Position OpenMapMiddle{4000, 4000};
inline constexpr std::uint64_t OpenMapCells = 807495469808497486ULL;
std::string checkOpenMapFill(const WalkGrid& grid);

// The path planner on the grid benchmark's maps (paths_bench), read from ../shared/sc1 beside the
// repository when it is there: per map, the problems a small unit solves and the sum of their
// lengths in thousandths of a walk tile, and those a medium and a large unit solve of every tenth
// problem.
struct PathMapPin {
  const char* name;
  int solvedSmall;
  long long lengthSumMilli;
  int solvedMedium, solvedLarge;
};
inline constexpr PathMapPin PathMaps[] = {
    {"IceFloes", 1640, 544471646, 132, 120},    {"Aftershock", 1810, 662472102, 162, 148},
    {"Brushfire", 2150, 933043888, 194, 179},   {"CatwalkAlley", 2640, 1404433047, 232, 213},
    {"Backwoods", 2430, 1190714083, 207, 186},  {"ArcticStation", 4100, 3378325428, 376, 334},
    {"BlackLotus", 3760, 2842649518, 342, 304}, {"Labyrinth", 4120, 3411358519, 381, 357},
    {"Cauldron", 4000, 3215950788, 352, 326},   {"Expedition", 3190, 2047827659, 306, 291},
};
// The folder of the benchmark's maps/ and scen/, or empty when it is not there.
std::string pathMapsDirectory();
// Reads the pin's map and problems and answers them untimed.
std::string checkPathMap(const PathMapPin& pin);

}  // namespace bench
