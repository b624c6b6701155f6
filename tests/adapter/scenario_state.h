#pragma once
// The bridge host's stand-in half (scenario_state.cpp): the scenario loader of
// our headless host, compiled with our framework's namespace renamed.

#include <string>
#include <vector>

#include "bridge_state.h"

namespace bridge {

// False with error set when the scenario cannot be read. Events after the
// first engine step are left out (steppedFrom tells how many were), since
// nothing here simulates the game.
bool loadState(const std::string& text, const std::string& fileName, State& out, std::string& error,
               int& eventsLeftOut);

std::vector<TypeName> ourTypeNames();

// The command as `vantor scenario` prints an accepted order (or a printed line).
std::string commandLine(const Command& command);

}  // namespace bridge
