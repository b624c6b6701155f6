#pragma once
// The host's game, as handed to newAIModule. The library's only global.

#include <BWAPI.h>

extern BWAPI::Game* gameInterface;
