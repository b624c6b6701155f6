// Replay files, as `vantor view` reads them into the viewer page: a replay it
// cannot show is refused with one line.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cli/viewer_page.h"
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    (void)cli::viewerPage(cli::readLines(in));
  } catch (const std::invalid_argument& e) {
    fuzz::expectOneLine(e.what());
  }
  return 0;
}
