#include "core/vantor_ai_module.h"
#include "host/game_interface.h"

BWAPI::Game* gameInterface = nullptr;

// The load notification: type tables are ready before the host calls in.
__attribute__((constructor)) static void onLibraryAttached() { BWAPI::initTypeTables(); }

extern "C" __attribute__((visibility("default"))) BWAPI::AIModule* newAIModule(BWAPI::Game* game) {
  gameInterface = game;
  return new VantorAIModule();
}
