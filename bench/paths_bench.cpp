// The path planner on the grid benchmark's maps (../shared/sc1 beside the repository): set-up per
// map; every problem answered by a small unit, each timed on its own, giving the median, 99th
// percentile and longest time in one run; and a building's update, a 4 x 3-tile one (16 x 12 walk
// tiles) placed and lifted at open spots spread over the map, in processor time. Each map's
// problems are first checked against their pin, so a fast wrong answer fails. Without the maps it
// says so and skips.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "bench/pins.h"
#include "sim/path/problem_run.h"

namespace {

// This thread's processor time in microseconds, which other work on a shared machine does not
// stretch.
double threadMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

struct Loaded {
  sim::path::GridMap map;
  std::vector<sim::path::Problem> problems;
};

Loaded load(const std::string& name) {
  const std::string dir = bench::pathMapsDirectory();
  std::ifstream mapIn(dir + "/maps/" + name + ".map"), scenIn(dir + "/scen/" + name + ".map.scen");
  Loaded loaded;
  loaded.map = *sim::path::readGridMap(mapIn, name).map;
  loaded.problems = sim::path::readProblems(scenIn, name, loaded.map.width, loaded.map.height).problems;
  return loaded;
}

void pathSetup(benchmark::State& state, const bench::PathMapPin* pin) {
  const Loaded loaded = load(pin->name);
  std::size_t bytes = 0;
  for (auto _ : state) {
    sim::path::Planner planner(loaded.map.width, loaded.map.height, loaded.map.blocked);
    bytes = planner.memoryBytes();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["MB"] = double(bytes) / (1024.0 * 1024.0);
}

void pathQueries(benchmark::State& state, const bench::PathMapPin* pin) {
  if (const std::string error = bench::checkPathMap(*pin); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const Loaded loaded = load(pin->name);
  sim::path::ProblemRun run;
  for (auto _ : state) {
    run = sim::path::runProblems(loaded.map, loaded.problems, 0);
    benchmark::DoNotOptimize(run.summary.solved);
  }
  state.counters["solved"] = run.summary.solved;
  state.counters["longer"] = run.summary.longer;
  state.counters["medianUs"] = run.summary.medianUs;
  state.counters["p99Us"] = run.summary.p99Us;
  state.counters["maxUs"] = run.summary.maxUs;
}

void pathUpdate(benchmark::State& state, const bench::PathMapPin* pin) {
  Loaded loaded = load(pin->name);
  sim::path::Planner planner(loaded.map.width, loaded.map.height, loaded.map.blocked);
  const int w = loaded.map.width, h = loaded.map.height;
  std::vector<double> times;
  int spot = 0;
  for (auto _ : state) {
    // The next spot of a coarse lattice over the map on open ground, as a building stands on
    // walkable tiles; each a place and a lift.
    std::vector<std::uint8_t>& blocked = loaded.map.blocked;
    int x0 = 0, y0 = 0;
    for (bool ground = false; !ground; ++spot) {
      x0 = (spot * 97) % (w - 16), y0 = (spot * 61) % (h - 12);
      ground = true;
      for (int y = y0; y < y0 + 12 && ground; ++y)
        ground = std::none_of(blocked.begin() + y * w + x0, blocked.begin() + y * w + x0 + 16,
                              [](auto b) { return b != 0; });
    }
    const std::vector<std::uint8_t> before(blocked);
    for (int y = y0; y < y0 + 12; ++y) std::fill_n(blocked.begin() + y * w + x0, 16, 1);
    double start = threadMicroseconds();
    planner.update(blocked, x0, y0, x0 + 15, y0 + 11);
    times.push_back(threadMicroseconds() - start);
    blocked = before;
    start = threadMicroseconds();
    planner.update(blocked, x0, y0, x0 + 15, y0 + 11);
    times.push_back(threadMicroseconds() - start);
  }
  std::sort(times.begin(), times.end());
  state.counters["medianUs"] = times.empty() ? 0 : times[times.size() / 2];
  state.counters["maxUs"] = times.empty() ? 0 : times.back();
  state.counters["splits"] = planner.splits();
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::pathMapsDirectory().empty()) {
    std::printf("paths_bench: no grid benchmark maps at ../shared/sc1 beside the repository, skipped\n");
    return 0;
  }
  for (const bench::PathMapPin& pin : bench::PathMaps) {
    benchmark::RegisterBenchmark((std::string("pathSetup/") + pin.name).c_str(), pathSetup, &pin)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("pathQueries/") + pin.name).c_str(), pathQueries, &pin)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark((std::string("pathUpdate/") + pin.name).c_str(), pathUpdate, &pin)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(200);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
