#pragma once

#include <BWAPI.h>

#include <set>

using SpotSet = std::set<BWAPI::Position>;
