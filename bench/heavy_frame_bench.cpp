// The bot's heaviest frame (frame 40: pass 1, the world refresh, pass 2) in a late-game state
// on the default map, at half, one, two and four times its armies and workers. Each size first
// checks that the frame gives the orders recorded for it, so a fast wrong answer fails.

#include <benchmark/benchmark.h>

#include <optional>

#include "tests/support/late_game.h"

namespace {

void heavyFrame(benchmark::State& state, double scale, const std::string& expectedOrders) {
  const std::string text = vtest::lateGameScenario(scale);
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
      const std::string digest = vtest::orderDigest(*session);
      orders = session->orders().size();
      if (digest != expectedOrders) {
        state.SkipWithError(("orders digest " + digest + ", expected " + expectedOrders).c_str());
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
// The digests of the frame's orders were recorded when the benchmark was written.
BENCHMARK_CAPTURE(heavyFrame, 0.5x, 0.5, "592bc48d30ee181c")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(heavyFrame, 1x, 1.0, "b249cf9b753d9e85")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(heavyFrame, 2x, 2.0, "99c34ad72895e4df")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(heavyFrame, 4x, 4.0, "fb473d05ef3d2cd3")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
