#pragma once
// `vantor match`: two bots loaded from shared libraries play one match on a
// map. The match is a pure function of the map, the players and the seed.

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/match_args.h"
#include "host/match_summary.h"

namespace cli {

using host::FrameTimes;
using host::MatchSummary;
using host::PlayerFailure;
using host::PlayerSummary;

// Plays the match in a supervised process of its own, so that a bot that
// crashes, exits, hangs or runs out of memory loses its game and the summary
// is still written. Throws std::invalid_argument when the map, a bot or the
// replay file cannot be used (before playing), std::runtime_error when the
// host itself fails.
MatchSummary runMatch(const MatchOptions& options, std::ostream* progress);

// The command: 0 played (whatever the result, a failed bot's loss included),
// 1 host failure, 2 bad arguments, map, library or replay path.
int matchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cli
