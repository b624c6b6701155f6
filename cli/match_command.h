#pragma once
// `vantor match`: two bots loaded from shared libraries play one match on a
// map. The match is a pure function of the map, the players and the seed.

#include <BWAPI.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "host/match_options.h"
#include "host/match_summary.h"

namespace cli {

using host::FrameTimes;
using host::MatchOptions;
using host::MatchSummary;
using host::PlayerFailure;
using host::PlayerSummary;
using host::TimeRule;

// The options of `vantor match`, a batch's included.
const CommandTable& matchTable();

// The match options among parsed arguments; an error message on a fault.
std::optional<MatchOptions> parseMatchOptions(const ParsedArgs& args, std::string& error);
// The same from the arguments after "match".
std::optional<MatchOptions> parseMatchOptions(const std::vector<std::string>& args, std::string& error,
                                              bool& help);

// A race by name, in any case; nullopt for anything but the three races.
std::optional<BWAPI::Race> parseRace(const std::string& name);
// A built-in map's name in any case (its own spelling returned) or a map file;
// nullopt and an error naming the built-in maps otherwise.
std::optional<std::string> resolveMap(const std::string& given, std::string& error);
// One line per seat where the Vantor bot is given a race it does not play.
std::vector<std::string> raceWarnings(const MatchOptions& options);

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
