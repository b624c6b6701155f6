#pragma once
// What the module remembers between frames. The routines read and change it; the module that the
// host drives owns it and hands it to them through the frame scheduler.

#include <BWAPI.h>

#include <cstdint>
#include <map>

#include "world/base_tracker.h"
#include "world/cloak_sightings.h"
#include "world/spot_sets.h"
#include "world/walk_grid.h"

// An SCV's duty. An SCV without an entry counts as a worker; an escort stays one until it dies.
enum class ScvDuty : std::int32_t { Worker = 0, Escort = 1 };
// A Marine's state. A Marine without an entry counts as normal.
enum class MarineState : std::int32_t { Normal = 0, Scouting = 1 };

using ScvDuties = std::map<BWAPI::Unit*, ScvDuty>;
using MarineStates = std::map<BWAPI::Unit*, MarineState>;

struct ModuleState {
  // Declaration order is construction order.
  SpotSet resourceSpots;
  BaseTracker baseTracker;
  ScvDuties scvStates;
  MarineStates marineStates;
  WalkGrid walkGrid;
  CloakSightings cloakSightings;
};
