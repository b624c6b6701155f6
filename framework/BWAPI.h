#pragma once
// Everything a bot compiles against.

#include <BWAPI/AIModule.h>
#include <BWAPI/GameConstants.h>
#include <BWAPI/Interfaces.h>
#include <BWAPI/Position.h>
#include <BWAPI/Types.h>
