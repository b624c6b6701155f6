// The bot module's members as a scenario gives them: the input is the value of
// "module" in a small fixed game (units of both sides, resources, a Marine
// fight), which then runs a short while, so that a member the reader accepts
// is one the bot can play with.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/scenario_run.h"

namespace {

constexpr std::string_view Before = R"({
  "map": {"width": 64, "height": 64, "startLocations": [[8, 8], [56, 56]], "explored": [[0, 0, 40, 40]]},
  "frame": 8,
  "players": [
    {"id": 1, "race": "Terran", "minerals": 400, "gas": 100, "supplyTotal": 20, "supplyUsed": 12,
     "startLocation": [8, 8]},
    {"id": 2, "race": "Zerg", "startLocation": [56, 56]}
  ],
  "units": [
    {"id": 1, "type": "Terran Command Center", "owner": 1, "x": 320, "y": 304},
    {"id": 2, "type": "Terran SCV", "owner": 1, "x": 288, "y": 352},
    {"id": 3, "type": "Terran SCV", "owner": 1, "x": 304, "y": 352},
    {"id": 4, "type": "Terran Marine", "owner": 1, "x": 600, "y": 600},
    {"id": 5, "type": "Terran Marine", "owner": 1, "x": 620, "y": 610},
    {"id": 10, "type": "Resource Mineral Field", "owner": 0, "x": 192, "y": 176},
    {"id": 11, "type": "Resource Mineral Field", "owner": 0, "x": 224, "y": 144},
    {"id": 20, "type": "Zerg Zergling", "owner": 2, "x": 700, "y": 620},
    {"id": 21, "type": "Zerg Hydralisk", "owner": 2, "x": 720, "y": 640}
  ],
  "module": )";
constexpr std::string_view After = R"(,
  "run": [{"event": "gameStarted"}, {"event": "frame"}, {"event": "step", "frames": 48}]
})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(Before);
  text.append(reinterpret_cast<const char*>(data), size);
  text += After;
  fuzz::loadAndRunScenario(text);
  return 0;
}
