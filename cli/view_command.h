#pragma once
// `vantor view REPLAY.jsonl -o FILE`: the viewer page of a replay written by
// `vantor match --replay`.

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// 0 written, 1 the page cannot be written, 2 bad arguments or replay.
int viewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cli
