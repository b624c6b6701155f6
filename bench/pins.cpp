#include "bench/pins.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "cli/match_command.h"
#include "sim/engine/engine.h"
#include "sim/engine/match_setup.h"
#include "sim/engine/units.h"
#include "sim/path/moving_ai.h"
#include "tests/support/late_game.h"
#include "world/walk_grid.h"

namespace bench {
namespace {

namespace UT = BWAPI::UnitTypes;

std::string repinMessage(const std::string& got, const std::string& pinned, const std::string& pin) {
  return got + ", pinned " + pinned + ": if that is meant, re-record " + pin + " in bench/pins.h";
}

// FNV-1a 64.
class Fnv {
 public:
  void mix(long long value) {
    hash_ ^= std::uint64_t(value);
    hash_ *= 0x100000001b3ULL;
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

sim::World busyStart() {
  const sim::maps::MapLoad load = sim::maps::loadMap("Twin Plateaus");
  sim::World world = sim::engine::newMatchWorld(*load.map, {BWAPI::Races::Terran, BWAPI::Races::Terran}, 1);
  std::vector<int> fields, workers;
  for (const sim::UnitState& u : world.units) {
    if (u.exists() && u.type.isMineralField()) fields.push_back(u.id);
    if (u.exists() && u.type.isWorker()) workers.push_back(u.id);
  }
  // Twenty more SCVs a side, every worker sent to its nearest field.
  for (int player = 1; player <= 2; ++player) {
    const BWAPI::Position home =
        sim::buildingCentre(UT::Terran_Command_Center, world.player(player)->startLocation);
    for (int i = 0; i < 20; ++i)
      workers.push_back(
          sim::engine::spawnUnit(world, UT::Terran_SCV, player, {home.x - 40 + 4 * i, home.y + 60}, true).id);
  }
  for (const int worker : workers) {
    const sim::UnitState& w = world.units[std::size_t(worker)];
    int best = 0;
    double bestDistance = 1e18;
    for (const int f : fields)
      if (const double d = w.position.getDistance(world.units[std::size_t(f)].position); d < bestDistance)
        best = f, bestDistance = d;
    sim::OrderRecord o;
    o.player = w.owner;
    o.unit = worker;
    o.order = "rightClick";
    o.target = best;
    o.accepted = true;
    world.pendingOrders.push_back(o);
  }
  world.events.clear();
  return world;
}

}  // namespace

host::MatchOptions matchOptions(const MatchPin& pin) {
  host::MatchOptions options;
  options.bot[0] = options.bot[1] = pin.bot;
  options.race[0] = pin.first;
  options.race[1] = pin.second;
  options.map = pin.map;
  options.seed = pin.seed;
  options.progress = false;
  return options;
}

std::string checkMatch(const MatchPin& pin, const host::MatchSummary& summary) {
  if (summary.frames == pin.frames && summary.orderDigest == pin.orderDigest) return "";
  return repinMessage(
      "the match took " + std::to_string(summary.frames) + " frames with order digest " + summary.orderDigest,
      std::to_string(pin.frames) + " with " + pin.orderDigest,
      std::string("the frames and digest of bench::") + pin.name);
}

BusyWorld::BusyWorld() : world_(busyStart()) {}

void BusyWorld::step() {
  if (steps_++ % 600 == 0) {
    if (marines_.empty()) {
      for (int i = 0; i < 40; ++i)
        marines_.push_back(
            sim::engine::spawnUnit(world_, UT::Terran_Marine, 1 + i % 2, {900 + 8 * i, 900}, true).id);
      world_.events.clear();
    }
    // Every 600 frames the column turns around.
    const bool out = (world_.frame / 600) % 2 == 0;
    for (const int marine : marines_) {
      sim::OrderRecord o;
      o.player = world_.units[std::size_t(marine)].owner;
      o.unit = marine;
      o.order = "rightClick";
      o.position = out ? BWAPI::Position{2300, 2200} : BWAPI::Position{700, 900};
      o.accepted = true;
      world_.pendingOrders.push_back(o);
    }
  }
  sim::engine::stepFrame(world_);
  world_.events.clear();
}

std::string checkEngineWorld(const sim::World& world) {
  // Every unit's id, position, hit points and life, and the players' stock.
  Fnv hash;
  for (const sim::UnitState& u : world.units)
    hash.mix(u.id), hash.mix(u.position.x), hash.mix(u.position.y), hash.mix(u.hitPoints), hash.mix(u.alive);
  for (const sim::PlayerState& p : world.players) hash.mix(p.minerals), hash.mix(p.gas);
  if (hash.value() == EngineFingerprint) return "";
  return repinMessage("world fingerprint " + std::to_string(hash.value()) + " after " +
                          std::to_string(EngineFrames) + " frames",
                      std::to_string(EngineFingerprint), "bench::EngineFingerprint");
}

std::string checkHeavyFrame(const HeavyFramePin& pin, const vtest::ScenarioSession& session) {
  const std::string digest = vtest::orderDigest(session);
  if (digest == pin.orderDigest) return "";
  return repinMessage("the frame's orders digest " + digest, pin.orderDigest,
                      std::string("the ") + pin.name + " digest of bench::HeavyFrames");
}

std::string checkOpenMapFill(const WalkGrid& grid) {
  // The reached cells in set order, then a marker, then the frontier cells.
  Fnv hash;
  for (const BWAPI::Position& cell : firstSetCopy(grid)) hash.mix(cell.x), hash.mix(cell.y);
  hash.mix(-1);
  for (const BWAPI::Position& cell : grid.frontierCells) hash.mix(cell.x), hash.mix(cell.y);
  if (hash.value() == OpenMapCells) return "";
  return repinMessage("cells fingerprint " + std::to_string(hash.value()), std::to_string(OpenMapCells),
                      "bench::OpenMapCells");
}

std::string pathMapsDirectory() {
  const std::filesystem::path dir = std::filesystem::path(VANTOR_SOURCE_DIR) / ".." / "shared" / "sc1";
  std::error_code error;
  return std::filesystem::is_directory(dir / "maps", error) ? dir.lexically_normal().string() : std::string();
}

std::string checkPathMap(const PathMapPin& pin) {
  const std::string dir = pathMapsDirectory(), name = pin.name;
  std::ifstream mapIn(dir + "/maps/" + name + ".map"), scenIn(dir + "/scen/" + name + ".map.scen");
  const sim::path::MapRead map = sim::path::readGridMap(mapIn, name + ".map");
  if (map.error) return map.error->message();
  const sim::path::ProblemsRead read =
      sim::path::readProblems(scenIn, name + ".map.scen", map.map->width, map.map->height);
  if (read.error) return read.error->message();
  sim::path::Planner planner(map.map->width, map.map->height, map.map->blocked);
  PathMapPin got{pin.name, 0, 0, 0, 0};
  double sum = 0;
  for (std::size_t i = 0; i < read.problems.size(); ++i) {
    const sim::path::Problem& p = read.problems[i];
    if (const sim::path::Route route = planner.find(0, p.start, p.goal); route.reachesGoal) {
      ++got.solvedSmall;
      sum += route.length;
    }
    if (i % 10 != 0) continue;
    got.solvedMedium += planner.find(1, p.start, p.goal).reachesGoal;
    got.solvedLarge += planner.find(2, p.start, p.goal).reachesGoal;
  }
  got.lengthSumMilli = std::llround(sum * 1000);
  const auto text = [](const PathMapPin& p) {
    return std::to_string(p.solvedSmall) + ", " + std::to_string(p.lengthSumMilli) + ", " +
           std::to_string(p.solvedMedium) + ", " + std::to_string(p.solvedLarge);
  };
  if (got.solvedSmall == pin.solvedSmall && got.lengthSumMilli == pin.lengthSumMilli &&
      got.solvedMedium == pin.solvedMedium && got.solvedLarge == pin.solvedLarge)
    return "";
  return repinMessage(name + ": " + text(got), text(pin), "PathMaps");
}

}  // namespace bench
