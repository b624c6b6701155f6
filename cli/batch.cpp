// Batch mode: one child process per game, read through a pipe, J at a time.

#include "cli/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "cli/child_process.h"
#include "cli/match_args.h"
#include "cli/plan_file.h"
#include "host/version.h"
#include "sim/maps/map_format.h"

namespace cli {
namespace {

// The options a batch takes for itself; every other one goes on to each game.
constexpr std::string_view BatchOwn[] = {"--games", "--jobs",       "--seed",     "--game-limit", "--json",
                                         "--quiet", "--results",    "--resume",   "--maps",       "--races",
                                         "--bots",  "--replay-dir", "--html-dir", "--map",        "--race1",
                                         "--race2", "--bot1",       "--bot2"};

volatile std::sig_atomic_t stopSignal = 0;
extern "C" void onStopSignal(int signal) { stopSignal = signal; }

// SIGINT and SIGTERM stop the batch, not the process, for as long as it runs.
class StopSignals {
 public:
  StopSignals() {
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopSignals() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldInt_ {
  }, oldTerm_{};
};

std::vector<std::string> splitList(const std::string& text, char separator) {
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, separator)) items.push_back(item);
  if (!text.empty() && text.back() == separator) items.push_back("");
  return items;
}

struct Child {
  pid_t pid = -1;
  int fd = -1;
  std::chrono::steady_clock::time_point started;  // for the per-game limit only
  bool timedOut = false;
  PlannedGame planned;
  std::string output;
};

std::string gameFile(const std::string& dir, int game, std::size_t total, const char* extension) {
  std::ostringstream name;
  const int digits = int(std::to_string(std::max<std::size_t>(total, 1) - 1).size());
  name << "game-" << std::setw(std::max(digits, 4)) << std::setfill('0') << game << extension;
  return (std::filesystem::path(dir) / name.str()).string();
}

// Starts `program match ARGS --seed S --json --quiet` with its standard output on a pipe.
Child spawnGame(const BatchOptions& options, const std::string& program, const PlannedGame& planned,
                std::size_t total) {
  std::vector<std::string> args{"match"};
  args.insert(args.end(), options.matchArgs.begin(), options.matchArgs.end());
  args.push_back("--map=" + planned.map);
  for (int i = 0; i < 2; ++i) {
    const std::string seat = std::to_string(i + 1);
    args.push_back("--race" + seat + "=" + planned.race[i]);
    if (!planned.bot[i].empty()) args.push_back("--bot" + seat + "=" + planned.bot[i]);
  }
  args.insert(args.end(), {"--seed", std::to_string(planned.seed), "--json", "--quiet"});
  args.push_back("--game-name=" + gameFile("", planned.game, total, ""));
  if (!options.replayDir.empty())
    args.push_back("--replay=" + gameFile(options.replayDir, planned.game, total, ".jsonl"));
  if (!options.htmlDir.empty())
    args.push_back("--html=" + gameFile(options.htmlDir, planned.game, total, ".html"));
  const ChildPipe process = spawnWithPipe(program, args, ChildStderr::Discard);
  Child child;
  child.pid = process.pid;
  child.fd = process.fd;
  child.planned = planned;
  child.started = std::chrono::steady_clock::now();
  return child;
}

void drawProgress(std::ostream& out, int done, int total, int unplayed, bool tty) {
  constexpr int Width = 30;
  const int filled = total > 0 ? done * Width / total : Width;
  std::ostringstream line;
  line << '[' << std::string(std::size_t(filled), '#') << std::string(std::size_t(Width - filled), '.')
       << "] " << done << '/' << total << " games";
  if (unplayed) line << ", " << unplayed << " unplayed";
  if (tty) {
    out << '\r' << line.str() << "\x1b[K" << (done == total ? "\n" : "") << std::flush;
  } else {
    out << line.str() << '\n' << std::flush;
  }
}

std::string describeStatus(int status) {
  if (WIFSIGNALED(status))
    return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
           ::strsignal(WTERMSIG(status)) + ")";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return "exit status 2 (bad arguments, map or library)";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    return "exit status 127 (the program could not be started)";
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "ended abnormally";
}

GameRecord unplayedRecord(const PlannedGame& planned, const std::string& why) {
  nlohmann::ordered_json line = {{"game", planned.game}};
  if (!planned.plan.empty()) line["plan"] = planned.plan;
  const nlohmann::ordered_json rest = {
      {"version", host::Version}, {"map", planned.map}, {"seed", planned.seed}, {"unplayed", why}};
  for (const auto& [key, value] : rest.items()) line[key] = value;
  GameRecord record = gameFromLine(line);
  for (int i = 0; i < 2; ++i) record.race[i] = planned.race[i], record.bot[i] = planned.bot[i];
  return record;
}

// The results file's games when resuming, checked against the plan; the played
// ones are kept, the rest played again. A last line cut short by a stop is dropped.
std::vector<GameRecord> resumedGames(const BatchOptions& options, const std::vector<PlannedGame>& plan) {
  std::vector<GameRecord> kept;
  std::ifstream in(options.resultsFile, std::ios::binary);
  if (!in) return kept;  // nothing played yet
  std::ostringstream whole;
  whole << in.rdbuf();
  std::string text = whole.str();
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  std::vector<bool> seen(plan.size(), false);
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (line.empty()) continue;
    const std::string place = options.resultsFile + ": line " + std::to_string(number) + ": ";
    const auto json = nlohmann::ordered_json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw std::invalid_argument(place + "not JSON");
    GameRecord g;
    try {
      g = gameFromLine(json);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(place + e.what());
    }
    if (g.game < 0 || std::size_t(g.game) >= plan.size() || plan[std::size_t(g.game)].seed != g.seed ||
        g.plan != plan[std::size_t(g.game)].plan ||
        (g.played &&
         (g.race[0] != plan[std::size_t(g.game)].race[0] || g.race[1] != plan[std::size_t(g.game)].race[1])))
      throw std::invalid_argument(place + "game " + std::to_string(g.game) +
                                  " is not this batch's (another sweep?)");
    if (seen[std::size_t(g.game)])
      throw std::invalid_argument(place + "game " + std::to_string(g.game) + " is there twice");
    if (!g.played) continue;
    seen[std::size_t(g.game)] = true;
    kept.push_back(std::move(g));
  }
  return kept;
}

}  // namespace

namespace {

// How the games are played, alike for a sweep and a plan: false and error set on a fault.
bool readPlaying(const ParsedArgs& args, BatchOptions& options, std::string& error) {
  options.jobs = int(args.number("--jobs", options.jobs));
  options.gameLimitSeconds = int(args.number("--game-limit", options.gameLimitSeconds));
  options.json = args.has("--json");
  options.progress = !args.has("--quiet");
  options.resume = args.has("--resume");
  if (const std::string* f = args.text("--results")) options.resultsFile = *f;
  if (const std::string* d = args.text("--replay-dir")) options.replayDir = *d;
  if (const std::string* d = args.text("--html-dir")) options.htmlDir = *d;
  if (options.resume && options.resultsFile.empty()) {
    error = "--resume needs --results FILE";
    return false;
  }
  return true;
}

// --plan FILE [--shard I/N]: the games come from the plan, with its match options.
std::optional<BatchOptions> planOptions(const ParsedArgs& args, std::string& error) {
  constexpr std::string_view Playing[] = {"--plan", "--shard", "--results",    "--resume",     "--jobs",
                                          "--json", "--quiet", "--game-limit", "--replay-dir", "--html-dir"};
  for (const GivenOption& g : args.given)
    if (std::find(std::begin(Playing), std::end(Playing), g.row->name) == std::end(Playing)) {
      error =
          std::string(g.row->name) + ": the plan gives the games and their options; leave it out with --plan";
      return std::nullopt;
    }
  BatchOptions options;
  try {
    const Plan plan = readPlan(*args.text("--plan"));
    options.planned = plan.games;
    for (PlannedGame& g : options.planned) g.plan = plan.id;
    options.matchArgs = plan.matchArgs;
  } catch (const std::invalid_argument& e) {
    error = e.what();
    return std::nullopt;
  }
  if (const std::string* shard = args.text("--shard")) {
    const std::size_t slash = shard->find('/');
    try {
      std::size_t a = 0, b = 0;
      options.shard = std::stoi(shard->substr(0, slash), &a);
      options.shards = slash == std::string::npos ? 0 : std::stoi(shard->substr(slash + 1), &b);
      if (a != slash || b != shard->size() - slash - 1) options.shards = 0;
    } catch (const std::exception&) {
      options.shards = 0;
    }
    if (options.shards < 1 || options.shard < 0 || options.shard >= options.shards) {
      error = "--shard: \"" + *shard + "\" is not I/N with 0 <= I < N, as 0/4";
      return std::nullopt;
    }
  }
  if (!readPlaying(args, options, error)) return std::nullopt;
  return options;
}

}  // namespace

std::optional<BatchOptions> parseBatchOptions(const ParsedArgs& args, std::string& error) {
  if (args.has("--plan")) return planOptions(args, error);
  if (args.has("--shard")) {
    error = "--shard needs --plan";
    return std::nullopt;
  }
  if (!args.has("--games")) {
    // Batch options alone are a fault the single match would not notice.
    for (const std::string_view own : BatchOwn)
      if (own != "--seed" && own != "--json" && own != "--quiet" && own != "--map" && own != "--race1" &&
          own != "--race2" && own != "--bot1" && own != "--bot2" && args.has(own))
        error = std::string(own) + " needs --games";
    return std::nullopt;
  }
  BatchOptions options;
  options.games = int(args.number("--games", 1));
  options.firstSeed = std::uint64_t(args.number("--seed", std::int64_t(options.firstSeed)));
  if (!readPlaying(args, options, error)) return std::nullopt;
  for (const GivenOption& g : args.given) {
    const std::string_view name = g.row->name;
    if (name == "--game-name") {
      error = "--game-name names a single match; with --games each game is named game-0000, game-0001, ...";
      return std::nullopt;
    }
    if (name == "--replay" || name == "--html") {
      error = std::string(name) + " plays a single match; with --games, --" + std::string(name.substr(2)) +
              "-dir writes one per game";
      return std::nullopt;
    }
    if (std::find(std::begin(BatchOwn), std::end(BatchOwn), name) != std::end(BatchOwn)) continue;
    options.matchArgs.push_back(std::string(name) + (g.row->kind == OptionKind::Flag ? "" : "=" + g.value));
  }
  for (const auto& [single, list] : {std::pair<const char*, const char*>{"--map", "--maps"},
                                     {"--race1", "--races"},
                                     {"--race2", "--races"},
                                     {"--bot1", "--bots"},
                                     {"--bot2", "--bots"}})
    if (args.has(single) && args.has(list)) {
      error = std::string(single) + " and " + list + " name the same thing; give one";
      return std::nullopt;
    }

  // The maps: --maps A,B or the one --map, names in any case.
  std::vector<std::string> maps =
      args.has("--maps") ? splitList(*args.text("--maps"), ',')
                         : std::vector<std::string>{args.has("--map") ? *args.text("--map") : ""};
  for (const std::string& m : maps) {
    if (m.empty() && !args.has("--maps")) {
      options.maps.push_back(std::string(sim::maps::embeddedMaps().front().name));
      continue;
    }
    const std::optional<std::string> map = resolveMap(m, error);
    if (!map) return std::nullopt;
    options.maps.push_back(*map);
  }
  // The race pairs: --races T:Z,Z:T or --race1 and --race2.
  if (args.has("--races")) {
    for (const std::string& pair : splitList(*args.text("--races"), ',')) {
      const std::size_t colon = pair.find(':');
      const std::optional<BWAPI::Race> a = parseRace(pair.substr(0, colon));
      const std::optional<BWAPI::Race> b =
          colon == std::string::npos ? std::nullopt : parseRace(pair.substr(colon + 1));
      if (!a || !b) {
        error = "--races: \"" + pair + "\" is not a race pair, as Terran:Zerg";
        return std::nullopt;
      }
      options.races.emplace_back(std::string(a->name()), std::string(b->name()));
    }
  } else {
    std::string race[2] = {"Terran", "Zerg"};
    for (int i = 0; i < 2; ++i)
      if (const std::string* r = args.text(i == 0 ? "--race1" : "--race2")) race[i] = parseRace(*r)->name();
    options.races.emplace_back(race[0], race[1]);
  }
  // The bot pairs: every two of --bots, in both seats, or --bot1 and --bot2.
  if (args.has("--bots")) {
    std::vector<std::string> bots = splitList(*args.text("--bots"), ',');
    for (std::string& b : bots) {
      if (b.empty()) {
        error = "--bots: an empty name (a library path, idle or vantor)";
        return std::nullopt;
      }
      if (b == "vantor") b.clear();
    }
    if (bots.size() < 2) {
      error = "--bots needs two bots or more, as vantor,idle";
      return std::nullopt;
    }
    for (std::size_t i = 0; i < bots.size(); ++i)
      for (std::size_t j = 0; j < bots.size(); ++j)
        if (i != j) options.bots.emplace_back(bots[i], bots[j]);
  } else {
    options.bots.emplace_back(args.has("--bot1") ? *args.text("--bot1") : "",
                              args.has("--bot2") ? *args.text("--bot2") : "");
  }
  const std::size_t total =
      options.maps.size() * options.races.size() * options.bots.size() * std::size_t(options.games);
  if (total > 10'000'000) {
    error = "the sweep has " + std::to_string(total) + " games, more than 10000000";
    return std::nullopt;
  }
  if (options.firstSeed + std::uint64_t(options.games - 1) > (std::uint64_t(1) << 62)) {
    error = "--seed " + std::to_string(options.firstSeed) + " with --games " + std::to_string(options.games) +
            " plays seeds past " + std::to_string(std::uint64_t(1) << 62);
    return std::nullopt;
  }
  return options;
}

std::optional<BatchOptions> parseBatchOptions(const std::vector<std::string>& args, std::string& error) {
  const std::optional<ParsedArgs> parsed = parseArgs(matchTable(), args, error);
  if (!parsed) return std::nullopt;
  return parseBatchOptions(*parsed, error);
}

std::vector<PlannedGame> planGames(const BatchOptions& options) {
  if (!options.planned.empty()) return options.planned;
  std::vector<PlannedGame> plan;
  for (const std::string& map : options.maps)
    for (const auto& [race1, race2] : options.races)
      for (const auto& [bot1, bot2] : options.bots)
        for (int k = 0; k < options.games; ++k) {
          PlannedGame g;
          g.game = int(plan.size());
          g.map = map;
          g.race[0] = race1;
          g.race[1] = race2;
          g.bot[0] = bot1;
          g.bot[1] = bot2;
          g.seed = options.firstSeed + std::uint64_t(k);
          plan.push_back(g);
        }
  return plan;
}

GameRecord readGameRecord(const PlannedGame& planned, int exitStatus, const std::string& output) {
  if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0)
    return unplayedRecord(planned, describeStatus(exitStatus));
  const auto result = nlohmann::ordered_json::parse(output, nullptr, false);
  if (result.is_discarded() || !result.is_object())
    return unplayedRecord(planned, "unreadable result (not JSON)");
  nlohmann::ordered_json line = {{"game", planned.game}};
  if (!planned.plan.empty()) line["plan"] = planned.plan;
  for (const auto& [key, value] : result.items()) line[key] = value;
  try {
    return gameFromLine(line);
  } catch (const std::invalid_argument& e) {
    return unplayedRecord(planned, std::string("unreadable result (") + e.what() + ")");
  }
}

BatchRun runBatch(const BatchOptions& options, std::ostream* progress) {
  const std::string program = options.program.empty() ? ownProgram() : options.program;
  const std::vector<PlannedGame> plan = planGames(options);
  BatchRun run;
  std::vector<bool> done(plan.size(), false);
  if (options.resume) run.games = resumedGames(options, plan);
  for (const GameRecord& g : run.games) done[std::size_t(g.game)] = true;
  // The folders a batch names its games' files in are made for it, the bots' as its own.
  std::vector<std::string> folders{options.replayDir, options.htmlDir};
  for (const std::string& a : options.matchArgs)
    for (const std::string_view flag : {"--bot-log=", "--bot-dir="})
      if (a.starts_with(flag)) folders.push_back(a.substr(flag.size()));
  for (const std::string& dir : folders) {
    std::error_code fault;
    if (!dir.empty() && !std::filesystem::create_directories(dir, fault) &&
        !std::filesystem::is_directory(dir))
      throw std::invalid_argument(dir + ": cannot make the folder (" + fault.message() + ")");
  }
  // The results file holds one line per finished game: a resumed one is
  // written again with the games kept, so that a game played again is never there twice.
  std::ofstream results;
  if (!options.resultsFile.empty()) {
    results.open(options.resultsFile, std::ios::binary | std::ios::trunc);
    if (!results) throw std::invalid_argument(options.resultsFile + ": cannot write the results");
    for (const GameRecord& g : run.games) results << g.line.dump() << '\n';
    results.flush();
  }
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < plan.size(); ++i)
    if (!done[i] && int(i) % options.shards == options.shard) pending.push_back(i);

  const StopSignals stops;
  std::vector<Child> running;
  const bool tty = progress == &std::cerr && ::isatty(STDERR_FILENO);
  const int total = int(pending.size() + run.games.size());
  int finished = int(run.games.size()), unplayed = 0;
  std::size_t next = 0;
  if (progress) drawProgress(*progress, finished, total, 0, tty);
  while ((next < pending.size() || !running.empty()) && !stopSignal) {
    while (next < pending.size() && int(running.size()) < options.jobs)
      running.push_back(spawnGame(options, program, plan[pending[next++]], plan.size()));
    std::vector<pollfd> fds;
    for (const Child& c : running) fds.push_back({c.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 1000) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    // A game past its wall-clock limit is ended; its pipe then closes.
    for (Child& c : running)
      if (!c.timedOut &&
          std::chrono::steady_clock::now() - c.started > std::chrono::seconds(options.gameLimitSeconds)) {
        c.timedOut = true;
        ::kill(c.pid, SIGKILL);
      }
    for (std::size_t i = running.size(); i-- > 0;) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Child& c = running[i];
      char buffer[65536];
      const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
      if (n > 0) {
        c.output.append(buffer, std::size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      ::close(c.fd);
      int status = 0;
      while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
      }
      GameRecord record = c.timedOut
                              ? unplayedRecord(c.planned, "over the game limit of " +
                                                              std::to_string(options.gameLimitSeconds) + " s")
                              : readGameRecord(c.planned, status, c.output);
      unplayed += !record.played;
      if (results.is_open()) {
        results << record.line.dump() << '\n';
        if (!results.flush()) throw std::runtime_error(options.resultsFile + ": cannot write the results");
      }
      run.games.push_back(std::move(record));
      ++finished;
      running.erase(running.begin() + std::ptrdiff_t(i));
      if (progress) drawProgress(*progress, finished, total, unplayed, tty);
    }
  }
  if (stopSignal) {
    // The running games go with the batch; what finished is kept.
    for (const Child& c : running) ::kill(c.pid, SIGKILL);
    for (const Child& c : running) {
      ::close(c.fd);
      while (::waitpid(c.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (progress && tty) *progress << '\n';
    run.signal = int(stopSignal);
  }
  run.left = std::size_t(total - finished);
  std::sort(run.games.begin(), run.games.end(),
            [](const GameRecord& a, const GameRecord& b) { return a.game < b.game; });
  return run;
}

namespace {

void printGames(const std::vector<GameRecord>& games, std::ostream& out) {
  out << "game  seed      map                result      frames  reason\n";
  for (const GameRecord& g : games) {
    out << std::left << std::setw(6) << g.game << std::setw(10) << g.seed << std::setw(19) << g.map;
    if (!g.played) {
      out << std::setw(12) << "unplayed" << std::right << std::setw(6) << "-"
          << "  " << g.unplayed << '\n';
    } else {
      const std::string result = g.winner ? "player " + std::to_string(*g.winner) : "draw";
      out << std::setw(12) << result << std::right << std::setw(6) << g.frames << "  " << g.reason << '\n';
    }
  }
}

}  // namespace

int batchCommand(const BatchOptions& options, std::ostream& out, std::ostream& err) {
  BatchRun run;
  try {
    run = runBatch(options, options.progress ? &err : nullptr);
  } catch (const std::invalid_argument& e) {
    err << "vantor match: " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    err << "vantor match: " << e.what() << '\n';
    return 1;
  }
  const ResultTable table = tabulate(run.games);
  if (options.json) {
    nlohmann::ordered_json doc = tableJson(table);
    doc["results"] = nlohmann::ordered_json::array();
    for (const GameRecord& g : run.games) doc["results"].push_back(g.line);
    out << doc.dump() << '\n';
  } else {
    printTable(table, TableFormat::Text, out);
    printGames(run.games, out);
  }
  out.flush();
  if (run.signal) {
    err << "vantor match: stopped by signal " << run.signal << " (" << ::strsignal(run.signal) << "); "
        << run.games.size() << " of " << run.games.size() + run.left << " games finished"
        << (options.resultsFile.empty() ? "" : ", --resume plays the rest") << '\n';
    return 128 + run.signal;
  }
  return table.unplayed > 0 ? 1 : 0;
}

}  // namespace cli
