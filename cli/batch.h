#pragma once
// `vantor match --games N [--jobs J]`: plays N seeds of each configuration of
// a sweep (maps, race pairs, bot pairs), each game in a process of its own (so
// a crash costs one game, not the batch), J at a time; streams each finished
// game's result to a results file and prints the table.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/plan_file.h"
#include "cli/tabulate.h"

namespace cli {

struct BatchOptions {
  int games = 1;  // seeds per configuration
  int jobs = 1;
  std::uint64_t firstSeed = 1;    // --seed, default 1: games play seeds firstSeed, firstSeed + 1, ...
  std::vector<std::string> maps;  // each a map name or file
  std::vector<std::pair<std::string, std::string>> races;  // race pairs, seat 1 and seat 2
  std::vector<std::pair<std::string, std::string>> bots;   // bot pairs, seat 1 and seat 2
  std::vector<std::string> matchArgs;                      // the other match options, passed on to each game
  bool json = false;                                       // the table as one JSON document
  bool progress = true;                                    // the progress bar on standard error
  std::string program;                                     // the vantor executable; empty: this process's own
  int gameLimitSeconds = 3600;       // wall-clock time a game may take before it is ended
  std::string resultsFile;           // JSON Lines, one line per finished game; empty: none
  bool resume = false;               // keep the games already in the results file
  std::string replayDir, htmlDir;    // a replay and a page per game; empty: none
  std::vector<PlannedGame> planned;  // --plan: its games, in place of the sweep's
  int shard = 0, shards = 1;         // --shard I/N: only the games I, I + N, ...
};

// Takes the batch's own options out of the match arguments and passes the
// rest on. nullopt without --games (a single match); error set on a fault.
std::optional<BatchOptions> parseBatchOptions(const ParsedArgs& args, std::string& error);
std::optional<BatchOptions> parseBatchOptions(const std::vector<std::string>& args, std::string& error);

// Every game of the sweep, numbered: maps, then race pairs, then bot pairs, then
// seeds; or the games of the plan.
std::vector<PlannedGame> planGames(const BatchOptions& options);

// A game's record from what its process printed and how it ended: its result,
// or an unplayed record saying why there is none.
GameRecord readGameRecord(const PlannedGame& planned, int exitStatus, const std::string& output);

struct BatchRun {
  std::vector<GameRecord> games;  // the finished ones, resumed ones included, in game order
  int signal = 0;                 // the signal that stopped the batch; 0: it ran to its end
  std::size_t left = 0;           // games it was to play that did not finish
};

// Plays the games not already in the results file (when resuming); stops,
// ending the running games, at SIGINT or SIGTERM. Throws std::invalid_argument
// for a results file or folder it cannot use.
BatchRun runBatch(const BatchOptions& options, std::ostream* progress);

// The command: 0 when every game was played to a result, 1 when any could not
// be (counted as unplayed), 2 on bad arguments, 128 + the signal when stopped.
int batchCommand(const BatchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace cli
