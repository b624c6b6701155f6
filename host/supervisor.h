#pragma once
// The match host's supervisor: plays a match in a process of its own, so that a bot that crashes,
// exits, hangs or runs out of memory loses its game and the summary is still made.

#include <iosfwd>
#include <string>

#include "host/match_options.h"
#include "host/match_play.h"
#include "host/match_summary.h"
#include "sim/maps/map_format.h"

namespace host {

// Plays the match on map (titled mapTitle in the summary) in a supervised child process, its lines
// going to outputs and its progress line to progress (none when null). Throws
// std::invalid_argument when a bot cannot be loaded (before playing), std::runtime_error when the
// host itself fails.
MatchSummary superviseMatch(const MatchOptions& options, const sim::maps::MapData& map,
                            const std::string& mapTitle, const MatchOutputs& outputs, std::ostream* progress);

}  // namespace host
