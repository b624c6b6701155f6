#pragma once

#include "world/spot_sets.h"

struct BaseTracker {
  SpotSet ownBaseSpots;
  SpotSet enemyBaseSpots;
};
