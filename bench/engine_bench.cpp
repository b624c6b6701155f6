// The engine alone: the default map's start, every worker mining and a
// column of Marines marching between the bases, stepped without bots (bench::BusyWorld).
// Reports simulated frames per second; first checks a fingerprint of the world after the run
// against the one recorded for it, so a fast wrong answer fails.

#include <benchmark/benchmark.h>

#include <optional>

#include "bench/pins.h"

namespace {

void BM_EngineFrames(benchmark::State& state) {
  const int frames = int(state.range(0));
  long long simulated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<bench::BusyWorld> busy;
    busy.emplace();
    state.ResumeTiming();
    for (int f = 0; f < frames; ++f) busy->step();
    simulated += frames;
    if (simulated == frames && frames == bench::EngineFrames) {
      if (const std::string error = bench::checkEngineWorld(busy->world()); !error.empty()) {
        state.SkipWithError(error.c_str());
        break;
      }
    }
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(simulated), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineFrames)->Arg(bench::EngineFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
