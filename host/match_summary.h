#pragma once
// A match's result as the supervisor makes it (host/supervisor.h): who won and why, each bot's
// failure if it failed, and each player's figures and event times. The command line prints it
// (cli/match_summary.h).

#include <BWAPI.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Event time of one bot, in milliseconds: per frame (its frame event and the
// unit events before it) and onStart. The wall clock decides only the time
// rule; the orders up to the frame it decides at are the same in every run.
struct FrameTimes {
  double mean = 0, p99 = 0, max = 0;
  int over55ms = 0, over1s = 0, over10s = 0;
  double startMs = 0;
  bool timeLoss = false;  // broke the rule (320 frames over 55 ms, 10 over 1 s or 1 over 10 s)
};

// How a bot's game ended early: "crashed", "threw", "exited", "hung",
// "out-of-memory" or "time-rule", at a frame, and the detail.
struct PlayerFailure {
  std::string kind;
  int frame = 0;
  std::string text;
};

struct PlayerSummary {
  int id = 0;
  BWAPI::Race race;
  std::string bot;
  std::string result;                                      // win, loss, draw
  std::map<std::string, int> produced, lost;               // by type name
  std::map<std::string, int> firstStarted, firstFinished;  // frame, by type name
  long long minerals = 0, gas = 0;                         // gathered
  long long kills = 0, razings = 0;                        // the score: what it destroyed, by price
  std::optional<PlayerFailure> failure;
  FrameTimes times;
};

struct MatchSummary {
  std::string result;  // "player 1 wins", "player 2 loses" (its bot failed), "draw"
  std::string reason;  // for a failed bot: "its bot crashed (signal 11) at frame 100"
  // "buildings-lost", "frame-limit", "bot-failed", "both-bots-failed" or "undecided".
  std::string reasonCode;
  std::optional<int> winner;  // player id; none for a draw or an undecided match
  bool botFailed = false;
  int frames = 0;
  int maxFrames = 0;
  std::string map;
  std::uint64_t seed = 0;
  std::string orderDigest;  // hex FNV-1a 64 of every order line, in order
  std::size_t orders = 0;
  std::vector<PlayerSummary> players;
};

}  // namespace host
