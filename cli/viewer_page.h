#pragma once
// The match viewer: one self-contained HTML page (map, units over time,
// charts, summary) made from a replay's lines, with everything inline.

#include <istream>
#include <string>
#include <vector>

namespace cli {

// The page of a replay's lines: the header, terrain, snapshots and summary go
// in, the order lines stay out. Throws std::invalid_argument naming the fault
// ("line 3: not JSON") when the lines are not a replay the page can show.
std::string viewerPage(const std::vector<std::string>& replayLines);

// The lines of a replay stream.
std::vector<std::string> readLines(std::istream& in);

}  // namespace cli
