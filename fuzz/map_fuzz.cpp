// Map files: the loader, then a short match on what it accepted (the Vantor
// bot against an idle player), so that a map the loader lets through is one
// the engine and the bot can play on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "sim/engine/match_setup.h"
#include "sim/game_view.h"
#include "sim/maps/map_format.h"
#include "sim/scenario.h"

extern "C" BWAPI::AIModule* newAIModule(BWAPI::Game* game);

namespace {

constexpr int MatchFrames = 240;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::maps::MapLoad load = sim::maps::parseMap(text, "fuzz.json");
  if (!load.map) {
    fuzz::expectOneLine(load.error->message());
    return 0;
  }
  // The match command refuses a map with fewer start locations than players.
  if (load.map->map.startLocations.size() < 2) return 0;
  // The races and the seed come from the input, so the corpus covers them all.
  std::uint64_t hash = 1469598103934665603ull;
  for (const char c : text) hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
  const BWAPI::Race races[3] = {BWAPI::Races::Terran, BWAPI::Races::Zerg, BWAPI::Races::Protoss};
  sim::World world = sim::engine::newMatchWorld(*load.map, {races[hash % 3], races[(hash / 3) % 3]}, hash);
  sim::GameView view(world, 1, nullptr);
  std::unique_ptr<BWAPI::AIModule> bot(newAIModule(&view));
  sim::ScenarioEvent start;
  sim::runScenarioEvent(world, view, *bot, start);
  sim::ScenarioEvent step;
  step.kind = sim::ScenarioEvent::Kind::Step;
  step.frames = MatchFrames;
  sim::runScenarioEvent(world, view, *bot, step);
  return 0;
}
