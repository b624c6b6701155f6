// The vantor command: a table of subcommands, each a function of its arguments.

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/bench_command.h"
#include "cli/maps_command.h"
#include "cli/match_command.h"
#include "cli/paths_command.h"
#include "cli/plan.h"
#include "cli/scenario_command.h"
#include "cli/tabulate.h"
#include "cli/view_command.h"
#include "host/version.h"

namespace {

using Command = int (*)(const std::vector<std::string>& args);

struct Subcommand {
  std::string_view name;
  std::string_view summary;
  Command run;
};

int scenario(const std::vector<std::string>& args) {
  return cli::scenarioCommand(args, std::cin, std::cout, std::cerr);
}
int match(const std::vector<std::string>& args) { return cli::matchCommand(args, std::cout, std::cerr); }
int bench(const std::vector<std::string>& args) { return cli::benchCommand(args, std::cout, std::cerr); }
int view(const std::vector<std::string>& args) { return cli::viewCommand(args, std::cout, std::cerr); }
int maps(const std::vector<std::string>& args) { return cli::mapsCommand(args, std::cout, std::cerr); }
int plan(const std::vector<std::string>& args) { return cli::planCommand(args, std::cout, std::cerr); }
int tabulate(const std::vector<std::string>& args) {
  return cli::tabulateCommand(args, std::cout, std::cerr);
}
int paths(const std::vector<std::string>& args) { return cli::pathsCommand(args, std::cout, std::cerr); }

constexpr Subcommand kCommands[] = {
    {"scenario", "run one scenario file and print what the bot did", scenario},
    {"match", "play one match, or a batch of them, between two bots and print the result", match},
    {"bench", "play the fixed bench matches and print the digest of every order", bench},
    {"view", "write the match viewer page of a replay", view},
    {"maps", "list the built-in maps", maps},
    {"plan", "write a batch's games as a plan, for shards played apart (vantor match --plan)", plan},
    {"tabulate", "print the table of results files: wins, score and Elo difference per pairing", tabulate},
    {"paths", "answer a grid benchmark's path problems with the engine's planner", paths},
};

void usage(std::ostream& out) {
  out << "usage: vantor COMMAND [ARGS]\n       vantor --version\n\ncommands:\n";
  std::size_t width = 0;
  for (const Subcommand& c : kCommands) width = std::max(width, c.name.size());
  for (const Subcommand& c : kCommands)
    out << "  " << c.name << std::string(width - c.name.size() + 2, ' ') << c.summary << '\n';
  out << "\nvantor COMMAND --help shows a command's own usage. Where a file is named, - is\n"
         "standard input or output.\n"
         "\nexit status:\n"
         "  0      done (a match played to its result, whoever won, a failed bot's loss included)\n"
         "  1      a failure of the host, or a game of a batch that could not be played to a result\n"
         "  2      bad arguments or unreadable input (scenario, map, bot library, replay)\n"
         "  128+N  a batch ended by signal N (130 for SIGINT, 143 for SIGTERM), its table printed\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    usage(std::cerr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    usage(std::cout);
    return 0;
  }
  if (args[0] == "--version") {
    std::cout << "vantor " << host::Version << '\n';
    return 0;
  }
  for (const Subcommand& c : kCommands)
    if (c.name == args[0]) return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
  std::cerr << "vantor: unknown command \"" << args[0] << "\"\ntry 'vantor --help'\n";
  return 2;
}
