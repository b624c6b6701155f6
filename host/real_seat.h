#pragma once
// Modules built against the real framework (they export gameInit) play through
// the seat (seat/, libvantor_seat.so beside this program, built only with the
// real framework), which is a module of ours that serves them.

#include <string>

namespace host {

// Whether the loaded library is a module of the real framework.
bool isRealFrameworkModule(void* library);

// The seat beside this program, which serves module (a path); throws
// std::invalid_argument, one line, when this build has none.
std::string realSeatPath(const std::string& module);

// Loads the seat into the module's namespace and names the module (at path, as
// loaded) to it; the seat's handle, whose newAIModule makes our module. Throws
// std::invalid_argument, one line, when the module or the seat cannot serve.
void* loadRealSeat(void* module, const std::string& path);

}  // namespace host
