#pragma once
// The match itself, played inside the supervised process (host/supervisor.cpp
// starts that process and watches it).

#include <iosfwd>
#include <string>
#include <string_view>

#include "host/match_options.h"
#include "host/match_record.h"
#include "sim/maps/map_format.h"

namespace host {

// The library a seat loads: its --bot path, or the Vantor library beside the program.
std::string botPath(const MatchOptions& options, int seat);
// The seat's bot as the replay and the summary name it: its library, or idle.
std::string botName(const MatchOptions& options, int seat);
// Why a bot event ended past the limit: "onStart ran past 10 s and was ended".
std::string hungText(bool onStart, int limitMs);

// Writes the whole text to fd, or throws std::runtime_error: fault and why.
void writeAll(int fd, std::string_view text, const std::string& fault);

// One order as the replay and the digest hold it, added to out.
void appendOrderLogLine(std::string& out, const sim::OrderRecord& order);

// Where a match's lines go (a negative descriptor: nowhere).
struct MatchOutputs {
  int replayFd = -1;    // orders and snapshots, as they come
  int snapshotFd = -1;  // snapshots alone, for the viewer page
  bool snapshots = false;
};

// Plays the match, keeping record up to date; returns when it ends, by the
// engine's rules or because a bot failed. Throws std::invalid_argument when a
// bot cannot be loaded.
void playMatch(const MatchOptions& options, const sim::maps::MapData& map, MatchRecord& record,
               const MatchOutputs& outputs, std::ostream* progress, bool progressTty);

// A bot's words (its exception's message, what its process reports) as one
// line of valid UTF-8 for the summary: a control character becomes a space,
// and each byte of no whole character (one cut off, too) a question mark.
std::string printableText(const std::string& text);

}  // namespace host
