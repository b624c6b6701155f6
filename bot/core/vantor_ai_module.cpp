#include "core/vantor_ai_module.h"

#include "core/frame_scheduler.h"
#include "host/game_interface.h"
#include "workers/unit_queries.h"

namespace {

bool isWorkerType(BWAPI::UnitType type) {
  using namespace BWAPI::UnitTypes;
  return type == Terran_SCV || type == Protoss_Probe || type == Zerg_Drone;
}

}  // namespace

VantorAIModule::~VantorAIModule() = default;

void VantorAIModule::gameStarted() {
  BWAPI::Game* game = gameInterface;
  if (game->isReplay()) return;
  const EventQueries queries(game);
  assignStartingWorkers(game);
  baseTracker = BaseTracker{};
  refreshBaseTracker(baseTracker, game);
  walkGrid = WalkGrid{};
  exploreFromSeeds(walkGrid, game, game->self()->units());
}

void VantorAIModule::frameTick() { runFrame(*this, gameInterface); }

void VantorAIModule::unitCreated(BWAPI::Unit* unit) {
  const BWAPI::UnitType type = unit->type();
  if (type == BWAPI::UnitTypes::Terran_SCV) {
    scvStates[unit] = ScvDuty::Worker;
  } else if (type == BWAPI::UnitTypes::Terran_Marine) {
    marineStates[unit] = MarineState::Normal;
  }
}

void VantorAIModule::unitDestroyed(BWAPI::Unit* unit) {
  const BWAPI::UnitType type = unit->type();
  if (type == BWAPI::UnitTypes::Terran_SCV) {
    scvStates.erase(unit);
  } else if (type == BWAPI::UnitTypes::Terran_Marine) {
    marineStates.erase(unit);
  }
}

void assignStartingWorkers(BWAPI::Game* game) {
  using namespace BWAPI::UnitTypes;
  const BWAPI::UnitSet units = game->self()->units();
  BWAPI::UnitSet workers;
  BWAPI::UnitSet fields = game->mineralFields();

  for (BWAPI::Unit* unit : units) {
    const BWAPI::UnitType type = unit->type();
    if (isWorkerType(type)) {
      workers.insert(unit);
    } else if (type == Terran_Command_Center) {
      unit->train(Terran_SCV);
    } else if (type == Zerg_Larva) {
      morphUnit(unit, Zerg_Drone);
    } else if (type == Protoss_Nexus) {
      unit->train(Protoss_Probe);
    }
  }

  for (BWAPI::Unit* worker : workers) {
    BWAPI::Unit* chosen = nullptr;
    double best = FarAway;
    for (BWAPI::Unit* field : fields) {
      const double d = worker->distanceTo(field->position());
      if (d < best) {
        best = d;
        chosen = field;
      }
    }
    // More workers than fields: the rest keep their idle order rather than chase nothing.
    if (chosen == nullptr) continue;
    fields.erase(chosen);
    worker->rightClick(chosen);
  }
}
