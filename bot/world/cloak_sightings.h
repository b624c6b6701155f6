#pragma once

#include <BWAPI.h>

#include <cstdint>
#include <map>

// Spot -> frame of the latest sighting there.
using CloakSightings = std::map<BWAPI::Position, std::int32_t>;
