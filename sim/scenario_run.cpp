// Running scenario events on a bot module.

#include <utility>

#include "sim/engine/engine.h"
#include "sim/scenario.h"

namespace sim {

using namespace BWAPI;

void runScenarioEvent(World& world, GameView& view, AIModule& module, const ScenarioEvent& event) {
  switch (event.kind) {
    case ScenarioEvent::Kind::GameStarted:
      module.gameStarted();
      return;
    case ScenarioEvent::Kind::Frame:
      // An event without a frame number leaves the world's frame as it is.
      if (event.frame) world.frame = *event.frame;
      module.frameTick();
      return;
    case ScenarioEvent::Kind::UnitCreated:
      module.unitCreated(view.unit(event.unit));
      return;
    case ScenarioEvent::Kind::UnitDestroyed:
      module.unitDestroyed(view.unit(event.unit));
      return;
    case ScenarioEvent::Kind::Step:
      for (int i = 0; i < event.frames; ++i) {
        engine::stepFrame(world);
        // Takes the events out before any callback runs, so the next step starts with an empty
        // list and the loop walks a list of its own.
        const std::vector<WorldEvent> happened = std::exchange(world.events, {});
        for (const WorldEvent& e : happened) {
          if (!reportedTo(world, view.playerId(), e)) continue;
          if (e.kind == WorldEvent::Kind::Created)
            module.unitCreated(view.unit(e.unit));
          else
            module.unitDestroyed(view.unit(e.unit));
        }
        // Comes after the step's created and destroyed calls, so the module knows of those units
        // before its frame runs.
        module.frameTick();
      }
      return;
  }
}

}  // namespace sim
