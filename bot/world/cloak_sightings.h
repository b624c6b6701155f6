#pragma once
// Places where an undetected (cloaked or burrowed) enemy was met, each with the frame of its latest
// sighting. Marks within 256 pixels merge; marks 75 frames old are forgotten at the next refresh.

#include <BWAPI.h>

#include <cstdint>
#include <map>

#include "host/game_interface.h"
#include "world/spot_sets.h"

// Spot -> frame of the latest sighting there.
using CloakSightings = std::map<BWAPI::Position, std::int32_t>;

// Restamps the nearest spot if it lies within 256 pixels of position, else adds position.
void markCloakSighting(BWAPI::Position position, CloakSightings& sightings, BWAPI::Game* game);

// Drops every spot stamped 75 or more frames before the game's current frame.
void expireCloakSightings(CloakSightings& sightings, BWAPI::Game* game = gameInterface);

// The spot nearest to position (first in x-then-y order among equals); position itself when there
// are none.
BWAPI::Position nearestCloakSighting(const CloakSightings& sightings, BWAPI::Position position);

// Erases every spot strictly within 256 pixels of position.
void clearCloakSightingsNear(CloakSightings& sightings, BWAPI::Position position);

SpotSet cloakSightingSpots(const CloakSightings& sightings);
