#pragma once
// A match's summary (host/match_summary.h), printed.

#include <iosfwd>

#include "host/match_summary.h"

namespace cli {

// The result as resultJson's one line, or as text for people.
void printSummary(const host::MatchSummary& summary, bool json, std::ostream& out);

}  // namespace cli
