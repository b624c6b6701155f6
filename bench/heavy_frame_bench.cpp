// The bot's heaviest frame (frame 40: pass 1, the world refresh, pass 2) in a late-game state
// on the default map, at half, one, two and four times its armies and workers. Each size first
// checks that the frame gives the orders recorded for it, so a fast wrong answer fails.

#include <benchmark/benchmark.h>

#include <optional>

#include "bench/pins.h"
#include "tests/support/late_game.h"

namespace {

void heavyFrame(benchmark::State& state, const bench::HeavyFramePin& pin) {
  const std::string text = vtest::lateGameScenario(pin.scale);
  std::optional<vtest::ScenarioSession> session;
  bool checked = false;
  std::size_t orders = 0;
  for (auto _ : state) {
    state.PauseTiming();
    session.reset();
    session.emplace(text);
    vtest::exploreLateGame(*session);
    state.ResumeTiming();
    session->runEvents();
    if (!checked) {
      state.PauseTiming();
      orders = session->orders().size();
      if (const std::string error = bench::checkHeavyFrame(pin, *session); !error.empty()) {
        state.SkipWithError(error.c_str());
        break;
      }
      checked = true;
      state.ResumeTiming();
    }
  }
  state.counters["orders"] = double(orders);
  if (session) {
    state.counters["own"] = double(session->self()->units().size());
  }
}

[[maybe_unused]] const int registered = [] {
  for (const bench::HeavyFramePin& pin : bench::HeavyFrames)
    benchmark::RegisterBenchmark((std::string("heavyFrame/") + pin.name).c_str(), heavyFrame, pin)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
