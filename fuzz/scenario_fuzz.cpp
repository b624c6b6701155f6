// Scenario files: the loader, the module members and the bot events.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/scenario_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::loadAndRunScenario(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
