// The options of `vantor match` as data, and the match they describe read from them.

#include "cli/match_args.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "sim/maps/map_format.h"

namespace cli {
namespace {

constexpr long long MaxSeed = 1LL << 62;

// Every option of `vantor match`, a batch's included: the single match reads
// its own, the batch takes its own and passes the rest on to each game.
constexpr OptionRow MatchOptionTable[] = {
    {"--bot1", OptionKind::Text, "PATH|idle", "the Vantor library",
     "player 1's bot: a library exporting newAIModule, or idle"},
    {"--bot2", OptionKind::Text, "PATH|idle", "the Vantor library", "player 2's bot"},
    {"--race1", OptionKind::Text, "RACE", "Terran", "player 1's race: Terran, Zerg or Protoss, in any case"},
    {"--race2", OptionKind::Text, "RACE", "Zerg", "player 2's race"},
    {"--map", OptionKind::Text, "FILE|NAME", "Twin Plateaus",
     "a map file or a built-in map, in any case (vantor maps lists them)"},
    {"--seed", OptionKind::Number, "N", "1", "chooses the start locations; with --games, the first seed", 0,
     MaxSeed},
    {"--max-frames", OptionKind::Number, "N", "86400, an hour of game time",
     "the frame limit, where the higher kills plus razings score wins", 1, 10'000'000},
    {"--json", OptionKind::Flag, "", "", "print the result as one JSON line (docs/result.schema.json)"},
    {"--replay", OptionKind::Text, "FILE", "",
     "write every order, unit snapshots and the result as JSON Lines (-: standard output)"},
    {"--html", OptionKind::Text, "FILE", "",
     "write the match viewer, one self-contained HTML page (-: standard output)"},
    {"--quiet", OptionKind::Flag, "", "", "no progress line on standard error"},
    {"--time-rule", OptionKind::Text, "decide|report", "decide",
     "whether the tournament time rule decides the game or is only reported"},
    {"--time-rule-frames", OptionKind::Text, "A,B,C", "320,10,1",
     "frames over 55 ms, over 1 s and over 10 s that lose the game"},
    {"--event-limit-ms", OptionKind::Number, "N", "10000",
     "a bot event running longer is ended and its bot loses", 1, 3'600'000},
    {"--memory-limit", OptionKind::Number, "MB", "1024", "a bot holding more loses", 16, 1 << 20},
    {"--trusted", OptionKind::Flag, "", "",
     "trusted bots: played inside the match's own process, faster, with no sandbox"},
    {"--bot-log", OptionKind::Text, "DIR", "",
     "each bot's standard output and error go to DIR/NAME-playerK.log (otherwise nowhere)"},
    {"--bot-dir", OptionKind::Text, "DIR", "",
     "each bot may write only in DIR/NAME-playerK/, its working folder (otherwise a fresh one per game)"},
    {"--game-name", OptionKind::Text, "NAME", "seedN",
     "the NAME of --bot-log's and --bot-dir's files; with --games each game's is game-0000, game-0001, ..."},
    {"--games", OptionKind::Number, "N", "",
     "play a batch of N games, seeds --seed, --seed + 1, ..., and print a table", 1, 100'000},
    {"--jobs", OptionKind::Number, "J", "1", "with --games: games played at a time, each in its own process",
     1, 256},
    {"--game-limit", OptionKind::Number, "S", "3600", "with --games: wall-clock seconds a game may take", 1,
     7 * 24 * 3600},
    {"--results", OptionKind::Text, "FILE.jsonl", "",
     "with --games: write each game's result as it finishes, one JSON line (docs/result.schema.json)"},
    {"--resume", OptionKind::Flag, "", "", "with --results: keep the games the file holds and play the rest"},
    {"--maps", OptionKind::Text, "A,B,...", "", "with --games: play every map of the list"},
    {"--races", OptionKind::Text, "R:R,...", "",
     "with --games: play every race pair of the list, as Terran:Zerg,Zerg:Zerg"},
    {"--bots", OptionKind::Text, "A,B,...", "",
     "with --games: a round robin, every two bots in both seats (idle, vantor or a library)"},
    {"--replay-dir", OptionKind::Text, "DIR", "", "with --games: a replay per game, DIR/game-0000.jsonl"},
    {"--plan", OptionKind::Text, "FILE", "",
     "play the games of a plan that vantor plan wrote, with its options"},
    {"--shard", OptionKind::Text, "I/N", "0/1", "with --plan: only the games I, I + N, I + 2N, ..."},
    {"--html-dir", OptionKind::Text, "DIR", "", "with --games: a viewer page per game, DIR/game-0000.html"},
};

constexpr CommandTable MatchTable{
    "match",
    "",
    0,
    0,
    "Plays one match between two bots and prints its result. The match is a pure function of\n"
    "the map, the bots, their races and the seed. Each bot plays in a sandboxed process of its\n"
    "own (with --trusted, inside the match's process): a bot that crashes, throws, exits, is\n"
    "stopped by its sandbox, runs an event past --event-limit-ms or holds more than\n"
    "--memory-limit loses at that frame; both failing is a draw. The time rule loses a bot\n"
    "320 frames over 55 ms, 10 over 1 s or 1 over 10 s; --time-rule report only reports it.\n"
    "With --games N it plays a batch: N seeds (from --seed) of every map, race pair and bot pair\n"
    "the sweep names, each game in a process of its own, --jobs at a time, and prints a table\n"
    "(as vantor tabulate does) and the games. It exits 1 when a game could not be played to a\n"
    "result; SIGINT or SIGTERM stops it, printing what finished, with status 128 + the signal.\n",
    MatchOptionTable};

}  // namespace

const CommandTable& matchTable() { return MatchTable; }

std::optional<std::string> resolveMap(const std::string& given, std::string& error) {
  std::string names;
  for (const sim::maps::EmbeddedMap& map : sim::maps::embeddedMaps()) {
    if (lowercase(map.name) == lowercase(given)) return std::string(map.name);
    names += (names.empty() ? "" : ", ") + std::string(map.name);
  }
  std::error_code fault;
  if (std::filesystem::is_regular_file(given, fault)) return given;
  error = "no map \"" + given + "\": not a map file nor a built-in map (" + names + ")";
  return std::nullopt;
}

std::optional<MatchOptions> parseMatchOptions(const ParsedArgs& args, std::string& error) {
  MatchOptions options;
  for (const GivenOption& g : args.given) {
    const std::string_view a = g.row->name;
    if (a == "--json") {
      options.json = true;
    } else if (a == "--quiet") {
      options.progress = false;
    } else if (a == "--bot1" || a == "--bot2") {
      options.bot[a == "--bot1" ? 0 : 1] = g.value;
    } else if (a == "--map") {
      const std::optional<std::string> map = resolveMap(g.value, error);
      if (!map) return std::nullopt;
      options.map = *map;
    } else if (a == "--replay") {
      options.replayFile = g.value;
    } else if (a == "--html") {
      options.htmlFile = g.value;
    } else if (a == "--race1" || a == "--race2") {
      const std::optional<BWAPI::Race> race = parseRace(g.value);
      if (!race) {
        error = "unknown race \"" + g.value + "\" (Terran, Zerg or Protoss)";
        return std::nullopt;
      }
      options.race[a == "--race1" ? 0 : 1] = *race;
    } else if (a == "--time-rule") {
      const std::string rule = lowercase(g.value);
      if (rule != "decide" && rule != "report") {
        error = "unknown time rule \"" + g.value + "\" (decide or report)";
        return std::nullopt;
      }
      options.timeRule = rule == "decide" ? TimeRule::Decide : TimeRule::Report;
    } else if (a == "--time-rule-frames") {
      std::istringstream parts(g.value);
      std::string part;
      for (int k = 0; k < 3; ++k) {
        std::size_t used = 0;
        long long n = 0;
        try {
          if (!std::getline(parts, part, ',')) throw std::invalid_argument(part);
          n = std::stoll(part, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used == 0 || used != part.size() || n < 1 || n > 10'000'000) {
          error = "--time-rule-frames needs three counts from 1 to 10000000, as 320,10,1";
          return std::nullopt;
        }
        options.timeRuleFrames[k] = int(n);
      }
      if (std::getline(parts, part)) {
        error = "--time-rule-frames needs three counts from 1 to 10000000, as 320,10,1";
        return std::nullopt;
      }
    } else if (a == "--event-limit-ms") {
      options.eventLimitMs = int(g.number);
    } else if (a == "--memory-limit") {
      options.memoryLimitMb = g.number;
    } else if (a == "--trusted") {
      options.trusted = true;
    } else if (a == "--bot-log") {
      options.botLogDir = g.value;
    } else if (a == "--bot-dir") {
      options.botDir = g.value;
    } else if (a == "--game-name") {
      // A file's name within --bot-log's and --bot-dir's folders, never a path out of them.
      if (g.value.empty() || g.value.find('/') != std::string::npos || g.value == "." || g.value == "..") {
        error = "--game-name needs a name for a file, without /";
        return std::nullopt;
      }
      options.gameName = g.value;
    } else if (a == "--seed") {
      options.seed = std::uint64_t(g.number);
    } else if (a == "--max-frames") {
      options.maxFrames = int(g.number);
    }
  }
  if (options.replayFile == "-" && options.htmlFile == "-") {
    error = "--replay - and --html - cannot both write standard output";
    return std::nullopt;
  }
  return options;
}

std::optional<MatchOptions> parseMatchOptions(const std::vector<std::string>& args, std::string& error,
                                              bool& help) {
  const std::optional<ParsedArgs> parsed = parseArgs(MatchTable, args, error);
  help = parsed && parsed->help;
  if (!parsed) return std::nullopt;
  if (help) return MatchOptions{};
  return parseMatchOptions(*parsed, error);
}

std::optional<BWAPI::Race> parseRace(const std::string& name) {
  for (const BWAPI::Race race : {BWAPI::Races::Terran, BWAPI::Races::Zerg, BWAPI::Races::Protoss})
    if (lowercase(race.name()) == lowercase(name)) return race;
  return std::nullopt;
}

std::vector<std::string> raceWarnings(const MatchOptions& options) {
  std::vector<std::string> lines;
  for (int i = 0; i < 2; ++i)
    if (options.bot[i].empty() && options.race[i] == BWAPI::Races::Protoss)
      lines.push_back("warning: the Vantor bot does not play Protoss (player " + std::to_string(i + 1) +
                      "): it trains one Probe and nothing more");
  return lines;
}

}  // namespace cli
