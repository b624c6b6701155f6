#pragma once
// A batch's games written down, one JSON line each with the plan's id: what a plan file holds, read
// and written. The batch plays one (cli/batch.h); `vantor plan` writes one (cli/plan.h).

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// One game of a batch: what it plays.
struct PlannedGame {
  int game = 0;  // its number in the batch, from 0
  std::string map;
  std::string race[2];
  std::string bot[2];  // a library path, idle, or empty for the Vantor library
  std::uint64_t seed = 0;
  std::string plan;  // the id of the plan it comes from; empty: none
};

struct Plan {
  std::string id;                      // the digest of its games: every result played from it carries it
  std::vector<std::string> matchArgs;  // the match options every game plays with
  std::vector<PlannedGame> games;      // numbered from 0
};

// The plan of these games, its id made from them.
Plan planOf(std::vector<PlannedGame> games, std::vector<std::string> matchArgs);
// One JSON line per game.
std::vector<std::string> planLines(const Plan& plan);
// Reads a plan file; throws std::invalid_argument "FILE: line N: why".
Plan readPlan(const std::string& file);

}  // namespace cli
