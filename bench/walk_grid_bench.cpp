// The walk-grid fill over a fully explored, fully walkable 256 x 256-tile map (26,244 cells
// reached in one call), the largest fill a match can ask for.

#include <benchmark/benchmark.h>

#include "support/scenario_harness.h"
#include "world/walk_grid.h"

namespace {

void openMapFill(benchmark::State& state) {
  vtest::ScenarioSession session(
      R"({"map": {"width": 256, "height": 256, "explored": true, "visible": true}, "units": [], "run": []})");
  std::size_t reached = 0;
  for (auto _ : state) {
    WalkGrid grid;
    exploreCell(grid, session.game(), {4000, 4000});
    reached = grid.reachedCells.size();
    benchmark::DoNotOptimize(reached);
  }
  state.counters["cells"] = double(reached);
}
BENCHMARK(openMapFill)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
