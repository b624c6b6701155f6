#include "cli/plan.h"

#include <iostream>

#include "cli/match_args.h"

namespace cli {

Plan makePlan(const BatchOptions& options) { return planOf(planGames(options), options.matchArgs); }

int planCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The sweep options of a batch, read by the match command's own table.
  std::string error;
  const CommandTable& table = matchTable();
  const std::optional<ParsedArgs> parsed = parseArgs(table, args, error);
  const std::string hint = "try 'vantor plan --help'\n";
  if (!parsed) {
    err << "vantor plan: " << error << '\n' << hint;
    return 2;
  }
  if (parsed->help) {
    out << "usage: vantor plan --games N [SWEEP AND MATCH OPTIONS]\n\n"
           "Writes a batch's games to standard output, one JSON line each, numbered from 0, with\n"
           "the plan's id: --games, --seed, --map or --maps, --race1/--race2 or --races,\n"
           "--bot1/--bot2 or --bots and the match options (vantor match --help lists them all).\n"
           "vantor match --plan FILE --shard I/N --results OUT.jsonl plays shard I of N.\n";
    return 0;
  }
  for (const char* playing : {"--jobs", "--results", "--resume", "--replay-dir", "--html-dir", "--game-limit",
                              "--json", "--quiet", "--plan", "--shard"})
    if (parsed->has(playing)) {
      err << "vantor plan: " << playing << " is for playing; vantor plan only writes the games\n" << hint;
      return 2;
    }
  if (!parsed->has("--games")) {
    err << "vantor plan: needs --games N\n" << hint;
    return 2;
  }
  std::optional<BatchOptions> batch;
  if (parseMatchOptions(*parsed, error)) batch = parseBatchOptions(*parsed, error);
  if (!batch) {
    err << "vantor plan: " << error << '\n' << hint;
    return 2;
  }
  for (const std::string& line : planLines(makePlan(*batch))) out << line << '\n';
  return 0;
}

}  // namespace cli
