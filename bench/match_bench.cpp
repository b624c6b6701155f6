// Whole matches, bots loaded from the shared library as the match command does: the default
// (Vantor Terran against Vantor Zerg on the default map, seed 1), a Terran mirror (Terran
// against Terran on "Four Corners", seed 1), and one with idle bots, which
// leaves the host and engine alone (to the limit).
// Reports simulated frames per second of wall-clock time (each match plays in a child process), bots' time
// included. Each first checks the match's length and order digest against those recorded for it, so a fast
// wrong answer fails.

#include <benchmark/benchmark.h>

#include "bench/pins.h"

namespace {

void match(benchmark::State& state, const bench::MatchPin& pin) {
  long long frames = 0;
  bool checked = false;
  for (auto _ : state) {
    const host::MatchSummary summary = cli::runMatch(bench::matchOptions(pin), nullptr);
    if (!checked) {
      if (const std::string error = bench::checkMatch(pin, summary); !error.empty()) {
        state.SkipWithError(error.c_str());
        break;
      }
    }
    checked = true;
    frames += summary.frames;
    state.counters["match_frames"] = summary.frames;
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(match, TerranVsZerg, bench::TerranVsZerg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(match, TerranVsTerranLong, bench::TerranVsTerranLong)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(match, IdleBots, bench::IdleBots)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
