#pragma once
// What a match is played with: the bots, races, map and seed, and the limits the host holds each
// bot to. The command line fills it (cli/match_command.h); the supervisor and the match read it.

#include <BWAPI.h>

#include <cstdint>
#include <string>

namespace host {

// Whether the tournament time rule decides the game or is only reported.
enum class TimeRule { Decide, Report };

struct MatchOptions {
  // Path of a library exporting newAIModule, or "idle" (no bot).
  std::string bot[2] = {"", ""};  // empty: the Vantor library next to the program
  BWAPI::Race race[2] = {BWAPI::Races::Terran, BWAPI::Races::Zerg};
  std::string map;  // a file, or the name of a built-in map; empty: the default map
  std::uint64_t seed = 1;
  int maxFrames = 86400;
  bool json = false;
  std::string replayFile;  // empty: none
  std::string htmlFile;    // the viewer page; empty: none
  bool progress = true;    // the progress line on standard error
  TimeRule timeRule = TimeRule::Decide;
  // Frames over 55 ms, over 1 s and over 10 s that lose the game.
  int timeRuleFrames[3] = {320, 10, 1};
  int eventLimitMs = 10000;        // a bot event running longer is ended by the host
  long long memoryLimitMb = 1024;  // per bot
  bool trusted = false;            // the bots in the match's own process, unsandboxed
  std::string botLogDir;           // each bot's standard output and error; empty: discarded
  std::string botDir;              // where each bot may write, a folder each; empty: a fresh one per game
  std::string gameName;            // names the bot's log and folder NAME-playerK; empty: seedN
};

}  // namespace host
