#pragma once
// The options of `vantor match` (a batch's included), and the match they describe read from them.

#include <BWAPI.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "host/match_options.h"

namespace cli {

using host::MatchOptions;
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

}  // namespace cli
