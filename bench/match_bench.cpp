// A full bot-against-bot match (the default: Vantor Terran against Vantor
// Zerg on the default map), bots loaded from the shared library as the match
// command does. Reports simulated frames per second, bots' time included.

#include <benchmark/benchmark.h>

#include "cli/match_command.h"

namespace {

void BM_DefaultMatch(benchmark::State& state, BWAPI::Race first, BWAPI::Race second) {
  long long frames = 0;
  for (auto _ : state) {
    cli::MatchOptions options;
    options.bot[0] = options.bot[1] = VANTOR_BOT_LIBRARY;
    options.race[0] = first;
    options.race[1] = second;
    options.progress = false;
    const cli::MatchSummary summary = cli::runMatch(options, nullptr);
    frames += summary.frames;
    state.counters["match_frames"] = summary.frames;
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_DefaultMatch, TerranVsZerg, BWAPI::Races::Terran, BWAPI::Races::Zerg)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// Neither side can end this one early: it runs the full 86400 frames.
BENCHMARK_CAPTURE(BM_DefaultMatch, TerranVsTerran, BWAPI::Races::Terran, BWAPI::Races::Terran)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
