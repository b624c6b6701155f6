#pragma once
// A scenario text, loaded and run as `vantor scenario` runs it (module members
// and bot events included). A loaded scenario is one the host must be able to
// run, so an exception from the bot or the engine means the loader let a bad
// state through. Steps are bounded so that one input stays quick; a scenario
// with more is only loaded.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

#include "cli/scenario_command.h"
#include "fuzz/fuzz_checks.h"

namespace fuzz {

constexpr long long MaxFuzzFrames = 400;

inline void loadAndRunScenario(std::string_view text) {
  sim::ScenarioError error;
  std::unique_ptr<cli::ScenarioRun> run = cli::ScenarioRun::load(text, "fuzz.json", nullptr, error);
  if (!run) {
    expectOneLine(error.message());
    return;
  }
  long long frames = 0;
  for (const sim::ScenarioEvent& event : run->events())
    if (event.kind == sim::ScenarioEvent::Kind::Step) frames += event.frames;
  try {
    if (frames <= MaxFuzzFrames) run->runEvents();
    (void)run->moduleLine();
    (void)run->stateLine();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "a loaded scenario failed to run: %s\n", e.what());
    std::abort();
  }
}

}  // namespace fuzz
