// Whole matches, bots loaded from the shared library as the match command does: the default
// (Vantor Terran against Vantor Zerg on the default map, seed 1), one that runs to the frame
// limit (Terran against Terran, seed 3), and one with idle bots, which leaves the host and engine alone.
// Reports simulated frames per second, bots' time included. Each first checks the match's length and order
// digest against those recorded for it, so a fast wrong answer fails.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "cli/match_command.h"

namespace {

struct Expected {
  int frames;
  const char* orderDigest;
};

void match(benchmark::State& state, const char* bot, BWAPI::Race first, BWAPI::Race second,
           std::uint64_t seed, Expected expected) {
  long long frames = 0;
  bool checked = false;
  for (auto _ : state) {
    cli::MatchOptions options;
    options.bot[0] = options.bot[1] = bot;
    options.race[0] = first;
    options.race[1] = second;
    options.seed = seed;
    options.progress = false;
    const cli::MatchSummary summary = cli::runMatch(options, nullptr);
    if (!checked && (summary.frames != expected.frames || summary.orderDigest != expected.orderDigest)) {
      state.SkipWithError(("the match took " + std::to_string(summary.frames) + " frames with digest " +
                           summary.orderDigest + ", expected " + std::to_string(expected.frames) + " with " +
                           expected.orderDigest)
                              .c_str());
      break;
    }
    checked = true;
    frames += summary.frames;
    state.counters["match_frames"] = summary.frames;
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(match, TerranVsZerg, VANTOR_BOT_LIBRARY, BWAPI::Races::Terran, BWAPI::Races::Zerg, 1,
                  {19788, "d787f9a228db82a9"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Neither side ends this one early: it runs the full 86400 frames.
BENCHMARK_CAPTURE(match, TerranVsTerran, VANTOR_BOT_LIBRARY, BWAPI::Races::Terran, BWAPI::Races::Terran, 3,
                  {86400, "994e3c3e479e35d7"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(match, IdleBots, "idle", BWAPI::Races::Terran, BWAPI::Races::Zerg, 1,
                  {86400, "cbf29ce484222325"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
