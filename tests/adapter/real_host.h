#pragma once
// The bridge host's real half (real_host.cpp): sees only the real framework.

#include <string>
#include <vector>

#include "bridge_state.h"

namespace bridge {

// Fills the real framework's game block from the state (our type ids matched
// to the real ones by name), loads the module at modulePath as the framework
// does (gameInit, then newAIModule), calls its events and reads back every
// command it queued. On a fault, error is set.
std::vector<Command> runThroughRealFramework(const State& state, const std::vector<TypeName>& ourTypes,
                                             const std::string& modulePath, std::string& error);

}  // namespace bridge
