// The walk-grid fill over a fully explored, fully walkable 256 x 256-tile map (26,244 cells
// reached in one call), the largest fill a match can ask for: on a new grid, which asks the host
// for every walk tile it samples, and again on a grid that has learnt the map's walkability. Each
// first checks the cells reached against those recorded for it, so a fast wrong answer fails.

#include <benchmark/benchmark.h>

#include "bench/pins.h"
#include "tests/support/scenario_harness.h"
#include "world/walk_grid.h"

namespace {

// Fills grid from the middle of the map each iteration, after reset(grid).
template <class Reset>
void fillOpenMap(benchmark::State& state, WalkGrid& grid, BWAPI::Game* game, Reset reset) {
  std::size_t reached = 0;
  bool checked = false;
  for (auto _ : state) {
    reset(grid);
    exploreCell(grid, game, bench::OpenMapMiddle);
    reached = grid.reachedCells.size();
    benchmark::DoNotOptimize(reached);
    if (!checked) {
      if (const std::string error = bench::checkOpenMapFill(grid); !error.empty()) {
        state.SkipWithError(error.c_str());
        break;
      }
      checked = true;
    }
  }
  state.counters["cells"] = double(reached);
}

// A new grid each time: the first fill of a game.
void openMapFill(benchmark::State& state) {
  vtest::ScenarioSession session(bench::OpenMap);
  WalkGrid grid;
  fillOpenMap(state, grid, session.game(), [](WalkGrid& g) { g = WalkGrid{}; });
}
BENCHMARK(openMapFill)->Unit(benchmark::kMillisecond);

// The cells forgotten, the walkability learnt by an earlier fill kept.
void openMapRefill(benchmark::State& state) {
  vtest::ScenarioSession session(bench::OpenMap);
  WalkGrid grid;
  exploreCell(grid, session.game(), bench::OpenMapMiddle);
  fillOpenMap(state, grid, session.game(), [](WalkGrid& g) {
    g.reachedCells = CellSet{};
    g.frontierCells.clear();
  });
}
BENCHMARK(openMapRefill)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
