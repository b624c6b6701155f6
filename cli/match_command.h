#pragma once
// `vantor match`: two bots loaded from shared libraries play one match on a
// map. The match is a pure function of the map, the players and the seed.

#include <BWAPI.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cli {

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
};

// Frame-event time of one bot, in milliseconds (wall clock: it never steers the game).
struct FrameTimes {
  double mean = 0, p99 = 0, max = 0;
  int over55ms = 0, over1s = 0, over10s = 0;
  // The tournament rule: 320 frames over 55 ms, 10 over 1 s or 1 over 10 s lose the game.
  bool timeLoss() const { return over55ms >= 320 || over1s >= 10 || over10s >= 1; }
};

struct PlayerSummary {
  int id = 0;
  BWAPI::Race race;
  std::string bot;
  std::string result;                                      // win, loss, draw
  std::map<std::string, int> produced, lost;               // by type name
  std::map<std::string, int> firstStarted, firstFinished;  // frame, by type name
  long long minerals = 0, gas = 0;                         // gathered
  FrameTimes times;
};

struct MatchSummary {
  std::string result;  // "player 1 wins", "draw"
  std::string reason;
  int frames = 0;
  std::string map;
  std::uint64_t seed = 0;
  std::string orderDigest;  // hex FNV-1a 64 of every order line, in order
  std::size_t orders = 0;
  std::vector<PlayerSummary> players;
};

// Parses the arguments after "match"; an error message on a fault.
std::optional<MatchOptions> parseMatchOptions(const std::vector<std::string>& args, std::string& error,
                                              bool& help);

// Plays the match. Throws std::runtime_error when a map or bot cannot be
// loaded (the message says which and why).
MatchSummary runMatch(const MatchOptions& options, std::ostream* progress);

void printSummary(const MatchSummary& summary, bool json, std::ostream& out);

// The command: 0 played, 1 bot or host failure, 2 bad arguments, map or library.
int matchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cli
