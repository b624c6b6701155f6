// `vantor match`: the options, the supervisor that runs each match in a
// process of its own (cli/match_play.cpp plays it) and the summary.

#include "cli/match_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "cli/batch.h"
#include "cli/digest.h"
#include "cli/match_play.h"
#include "cli/replay_recorder.h"
#include "cli/viewer_page.h"
#include "sim/maps/map_format.h"

namespace cli {
namespace {

constexpr const char* Usage =
    "usage: vantor match [--bot1 PATH|idle] [--bot2 PATH|idle] [--race1 RACE] [--race2 RACE]\n"
    "                    [--map FILE|NAME] [--seed N] [--max-frames N] [--json] [--replay FILE]\n"
    "                    [--html FILE] [--quiet] [--time-rule decide|report] [--time-rule-frames A,B,C]\n"
    "                    [--event-limit-ms N] [--memory-limit MB] [--games N [--jobs J]\n"
    "                    [--game-limit S]]\n"
    "\n"
    "Plays one match between two bots and prints its summary. A bot is a shared library\n"
    "exporting newAIModule (default: the Vantor library beside this program); idle plays\n"
    "nothing. RACE is Terran, Zerg or Protoss (default Terran against Zerg). The default map\n"
    "is the built-in \"Twin Plateaus\"; \"Four Corners\" is built in too. --seed (default 1)\n"
    "chooses the start locations; the same map, bots and seed give the same match.\n"
    "--max-frames defaults to 86400 (one hour of game time). --json prints the summary as\n"
    "JSON; --replay writes the match's parameters, every order, snapshots of the units and\n"
    "the summary as JSON Lines; --html writes the match viewer, one self-contained HTML page.\n"
    "A progress line goes to standard error unless --quiet is given.\n"
    "The match runs in a process of its own: a bot that crashes, throws, exits, runs an\n"
    "event past --event-limit-ms (default 10000) or holds more than --memory-limit MB\n"
    "(default 1024) loses at that frame; both failing is a draw. The time rule (a loss for\n"
    "320 frames over 55 ms, 10 over 1 s or 1 over 10 s; --time-rule-frames changes the\n"
    "counts) decides the game; --time-rule report only reports it.\n"
    "--games N plays seeds --seed, --seed + 1, ... each in its own process, J at a time\n"
    "(--jobs, default 1), each for at most --game-limit seconds of wall-clock time (default\n"
    "3600), and prints a table of the results instead of one summary; it exits 1 when a game\n"
    "could not be played to a result.\n";

FrameTimes frameTimes(std::vector<float> ms, const MatchOptions& options) {
  FrameTimes t;
  if (ms.empty()) return t;
  double sum = 0;
  for (const float v : ms) {
    sum += v;
    t.max = std::max<double>(t.max, v);
    t.over55ms += v > 55;
    t.over1s += v > 1000;
    t.over10s += v > 10000;
  }
  t.mean = sum / double(ms.size());
  const std::size_t k = std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.99));
  std::nth_element(ms.begin(), ms.begin() + std::ptrdiff_t(k), ms.end());
  t.p99 = ms[k];
  t.timeLoss = t.over55ms >= options.timeRuleFrames[0] || t.over1s >= options.timeRuleFrames[1] ||
               t.over10s >= options.timeRuleFrames[2];
  return t;
}

std::string raceName(BWAPI::Race race) { return std::string(race.name()); }

std::map<std::string, int> byName(const int* counts, int none) {
  std::map<std::string, int> out;
  for (int id = 0; id < RecordedTypes; ++id)
    if (counts[id] != none) out[std::string(BWAPI::UnitType(id).name())] = counts[id];
  return out;
}

std::int64_t monotonicNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string duration(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

struct Failure {
  BotFailure kind = BotFailure::None;
  int frame = 0;
  std::string detail;
};

std::string describe(const Failure& f) {
  std::string what;
  switch (f.kind) {
    case BotFailure::Crashed:
      what = "crashed (" + f.detail + ")";
      break;
    case BotFailure::Threw:
      what = f.detail.empty() ? "threw an exception" : "threw an exception (" + f.detail + ")";
      break;
    case BotFailure::Exited:
      what = "exited (" + f.detail + ")";
      break;
    case BotFailure::Hung:
      what = "hung (" + f.detail + ")";
      break;
    case BotFailure::OutOfMemory:
      what = "ran out of memory (" + f.detail + ")";
      break;
    case BotFailure::TimeRule:
      what = "broke the time rule (" + f.detail + ")";
      break;
    case BotFailure::None:
      break;
  }
  return "its bot " + what + " at frame " + std::to_string(f.frame);
}

// Why a bot's game ended, as the match process recorded it or, when the
// process itself ended early, as its exit status and the record tell.
Failure failureOf(const SeatRecord& seat, const MatchOptions& options, bool finished, int status) {
  Failure f;
  f.kind = BotFailure(seat.failure);
  f.frame = seat.failureFrame;
  f.detail = seat.failureText;
  if (f.kind == BotFailure::OutOfMemory) f.detail = "over " + std::to_string(options.memoryLimitMb) + " MB";
  if (f.kind != BotFailure::None || finished || seat.event.load() == int(BotEvent::None)) return f;
  f.frame = seat.eventFrame.load();
  if (WIFSIGNALED(status)) {
    f.kind = BotFailure::Crashed;
    f.detail = "signal " + std::to_string(WTERMSIG(status));
  } else {
    f.kind = BotFailure::Exited;
    f.detail = "status " + std::to_string(WEXITSTATUS(status));
  }
  return f;
}

// Caps the match process's address space, so that a bot allocating without
// bound fails its allocation instead of taking the machine; the per-bot limit
// itself is checked after each event against the bot's own heap.
void limitAddressSpace(const MatchOptions& options) {
#ifndef VANTOR_SANITIZE  // the sanitizer runtime reserves terabytes of address space
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) +
                       rlim_t(2 * options.memoryLimitMb + 1024) * (rlim_t(1) << 20);
  const rlimit cap{limit, limit};
  ::setrlimit(RLIMIT_AS, &cap);
#else
  (void)options;
#endif
}

}  // namespace

std::optional<MatchOptions> parseMatchOptions(const std::vector<std::string>& args, std::string& error,
                                              bool& help) {
  MatchOptions options;
  help = false;
  auto value = [&](std::size_t& i) -> const std::string* {
    if (i + 1 >= args.size()) {
      error = args[i] + " needs a value";
      return nullptr;
    }
    return &args[++i];
  };
  auto number = [&](const std::string& text, long long min, long long max, long long& out) {
    try {
      std::size_t used = 0;
      out = std::stoll(text, &used);
      if (used != text.size() || out < min || out > max) throw std::out_of_range(text);
      return true;
    } catch (const std::exception&) {
      error = "\"" + text + "\" is not a number from " + std::to_string(min) + " to " + std::to_string(max);
      return false;
    }
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      help = true;
      return options;
    }
    if (a == "--json") {
      options.json = true;
    } else if (a == "--quiet") {
      options.progress = false;
    } else if (a == "--bot1" || a == "--bot2" || a == "--map" || a == "--replay" || a == "--html") {
      const std::string* v = value(i);
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = a + (a == "--replay" || a == "--html" ? " needs a file name"
                     : a == "--map"                   ? " needs a map file or name"
                                                      : " needs a library path or idle");
        return std::nullopt;
      }
      if (a == "--bot1") options.bot[0] = *v;
      if (a == "--bot2") options.bot[1] = *v;
      if (a == "--map") options.map = *v;
      if (a == "--replay") options.replayFile = *v;
      if (a == "--html") options.htmlFile = *v;
    } else if (a == "--race1" || a == "--race2") {
      const std::string* v = value(i);
      if (!v) return std::nullopt;
      std::string name = *v;
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return char(std::tolower(c)); });
      if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
      const BWAPI::Race race = BWAPI::Race::fromName(name);
      if (race != BWAPI::Races::Terran && race != BWAPI::Races::Zerg && race != BWAPI::Races::Protoss) {
        error = "unknown race \"" + *v + "\" (Terran, Zerg or Protoss)";
        return std::nullopt;
      }
      options.race[a == "--race1" ? 0 : 1] = race;
    } else if (a == "--time-rule") {
      const std::string* v = value(i);
      if (!v) return std::nullopt;
      if (*v != "decide" && *v != "report") {
        error = "unknown time rule \"" + *v + "\" (decide or report)";
        return std::nullopt;
      }
      options.timeRule = *v == "decide" ? TimeRule::Decide : TimeRule::Report;
    } else if (a == "--time-rule-frames") {
      const std::string* v = value(i);
      if (!v) return std::nullopt;
      std::istringstream parts(*v);
      std::string part;
      for (int k = 0; k < 3; ++k) {
        long long n = 0;
        if (!std::getline(parts, part, ',') || !number(part, 1, 10'000'000, n)) {
          error = "--time-rule-frames needs three counts from 1 to 10000000, as 320,10,1";
          return std::nullopt;
        }
        options.timeRuleFrames[k] = int(n);
      }
      if (std::getline(parts, part)) {
        error = "--time-rule-frames needs three counts from 1 to 10000000, as 320,10,1";
        return std::nullopt;
      }
    } else if (a == "--event-limit-ms" || a == "--memory-limit") {
      const std::string* v = value(i);
      long long n = 0;
      if (!v) return std::nullopt;
      if (a == "--event-limit-ms") {
        if (!number(*v, 1, 3'600'000, n)) return std::nullopt;
        options.eventLimitMs = int(n);
      } else {
        if (!number(*v, 16, 1 << 20, n)) return std::nullopt;
        options.memoryLimitMb = n;
      }
    } else if (a == "--seed" || a == "--max-frames") {
      const std::string* v = value(i);
      long long n = 0;
      if (!v) return std::nullopt;
      if (a == "--seed") {
        if (!number(*v, 0, (1LL << 62), n)) return std::nullopt;
        options.seed = std::uint64_t(n);
      } else {
        if (!number(*v, 1, 10'000'000, n)) return std::nullopt;
        options.maxFrames = int(n);
      }
    } else {
      error = "unknown option \"" + a + "\"";
      return std::nullopt;
    }
  }
  return options;
}

MatchSummary runMatch(const MatchOptions& options, std::ostream* progress) {
  const std::string mapName =
      options.map.empty() ? std::string(sim::maps::embeddedMaps().front().name) : options.map;
  sim::maps::MapLoad load = sim::maps::loadMap(mapName);
  if (load.error) throw std::invalid_argument(load.error->message());
  const sim::maps::MapData& mapData = *load.map;
  if (mapData.map.startLocations.size() < 2)
    throw std::invalid_argument(sim::LoadError{
        mapName, "$.startLocations",
        "the map has " + std::to_string(mapData.map.startLocations.size()) + " start location for 2 players"}
                                    .message());
  const std::string mapTitle = mapData.name.empty() ? mapName : mapData.name;
  std::string botNames[2];
  for (int i = 0; i < 2; ++i) botNames[i] = options.bot[i] == "idle" ? "idle" : botPath(options, i);

  // The replay is opened before playing, so that a path it cannot be written
  // to costs no match.
  int replayFd = -1;
  if (!options.replayFile.empty()) {
    replayFd = ::open(options.replayFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (replayFd < 0)
      throw std::invalid_argument(options.replayFile + ": cannot write the replay (" + std::strerror(errno) +
                                  ")");
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } replayCloser{replayFd};
  nlohmann::ordered_json header = {
      {"replay", 1}, {"map", mapTitle}, {"seed", options.seed}, {"maxFrames", options.maxFrames}};
  for (int i = 0; i < 2; ++i)
    header["players"].push_back({{"id", i + 1}, {"race", raceName(options.race[i])}, {"bot", botNames[i]}});
  const std::string headerLine = header.dump();
  // The viewer page, opened before the match too; its snapshots come back
  // from the match process through an unnamed file.
  std::ofstream html;
  FILE* snapshots = nullptr;
  if (!options.htmlFile.empty()) {
    html.open(options.htmlFile, std::ios::binary);
    if (!html) throw std::invalid_argument(options.htmlFile + ": cannot write the page");
    snapshots = std::tmpfile();
    if (!snapshots) throw std::runtime_error(std::string("tmpfile: ") + std::strerror(errno));
  }
  struct FileCloser {
    FILE* file;
    ~FileCloser() {
      if (file) std::fclose(file);
    }
  } snapshotsCloser{snapshots};
  const bool recording = replayFd >= 0 || snapshots;
  const std::string terrain = recording ? terrainLine(mapData) : std::string();
  if (replayFd >= 0)
    writeAll(replayFd, headerLine + "\n" + terrain + "\n", options.replayFile + ": cannot write the replay");

  const std::size_t bytes = sizeof(MatchRecord) + 2 * std::size_t(options.maxFrames) * sizeof(float);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::runtime_error(std::string("mmap: ") + std::strerror(errno));
  struct Unmapper {
    void* memory;
    std::size_t bytes;
    ~Unmapper() { ::munmap(memory, bytes); }
  } unmapper{memory, bytes};
  MatchRecord& record = *new (memory) MatchRecord();

  const bool progressTty = progress && progress == &std::cerr && ::isatty(STDERR_FILENO);
  // Its write end closes when the match process ends, however it ends.
  int alive[2];
  if (::pipe2(alive, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // The match goes with its supervisor (a batch ending a game past its limit).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    limitAddressSpace(options);
    int status = 0;
    try {
      playMatch(options, mapData, record, {replayFd, snapshots ? ::fileno(snapshots) : -1, recording},
                progress, progressTty);
    } catch (const std::invalid_argument& e) {
      copyText(record.setupFault, sizeof record.setupFault, e.what());
      record.phase.store(int(MatchPhase::SetupFault));
      status = 2;
    } catch (const std::exception& e) {
      copyText(record.setupFault, sizeof record.setupFault, e.what());
      status = 1;
    }
    if (progress) progress->flush();
    ::_exit(status);
  }
  ::close(alive[1]);
  bool aliveOpen = true;

  // Watches the bots' events until the process ends; one that runs past the
  // limit is ended with the process.
  int hungSeat = -1;
  Failure hung;
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    for (int i = 0; i < 2 && hungSeat < 0; ++i) {
      const SeatRecord& seat = record.seats[i];
      const std::uint64_t before = seat.serial.load();
      const int event = seat.event.load();
      const std::int64_t start = seat.eventStartNs.load();
      const int frame = seat.eventFrame.load();
      if (event == int(BotEvent::None) || seat.serial.load() != before) continue;
      if (monotonicNs() - start <= std::int64_t(options.eventLimitMs) * 1'000'000) continue;
      hungSeat = i;
      hung.kind = BotFailure::Hung;
      hung.frame = frame;
      hung.detail = std::string(event == int(BotEvent::Start) ? "onStart" : "an event") + " ran past " +
                    duration(options.eventLimitMs) + " and was ended";
      ::kill(pid, SIGKILL);
    }
    pollfd wake{alive[0], POLLIN, 0};
    if (::poll(&wake, aliveOpen ? 1 : 0, 10) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(alive[0], buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR)) aliveOpen = false;
    }
  }
  ::close(alive[0]);

  const MatchPhase phase = MatchPhase(record.phase.load());
  if (phase == MatchPhase::SetupFault) throw std::invalid_argument(record.setupFault);
  if (phase == MatchPhase::Loading)
    throw std::runtime_error(record.setupFault[0] ? std::string(record.setupFault)
                                                  : "the match process ended before playing");
  const bool finished = phase == MatchPhase::Finished;
  Failure failures[2];
  for (int i = 0; i < 2; ++i)
    failures[i] = i == hungSeat ? hung : failureOf(record.seats[i], options, finished, status);
  const bool anyFailed = failures[0].kind != BotFailure::None || failures[1].kind != BotFailure::None;
  if (!finished && !anyFailed) {
    std::ostringstream why;
    why << "the host failed ("
        << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                : "exit status " + std::to_string(WEXITSTATUS(status)))
        << ") at frame " << record.frame.load();
    if (record.setupFault[0]) why << ": " << record.setupFault;
    throw std::runtime_error(why.str());
  }

  MatchSummary summary;
  summary.frames = record.frame.load();
  summary.map = mapTitle;
  summary.seed = options.seed;
  summary.orders = record.orders.load();
  LineDigest empty;
  summary.orderDigest = summary.orders ? hexDigest(record.digest.load()) : empty.hex();
  std::string results[2];
  if (anyFailed) {
    summary.botFailed = true;
    if (failures[0].kind != BotFailure::None && failures[1].kind != BotFailure::None) {
      summary.result = "draw";
      summary.reason = "both bots failed: player 1's " + describe(failures[0]).substr(4) + "; player 2's " +
                       describe(failures[1]).substr(4);
      results[0] = results[1] = "draw";
    } else {
      const int loser = failures[0].kind != BotFailure::None ? 0 : 1;
      summary.result = "player " + std::to_string(loser + 1) + " loses";
      summary.reason = describe(failures[loser]);
      results[loser] = "loss";
      results[1 - loser] = "win";
    }
  } else if (!record.decided) {
    summary.result = "undecided";
    summary.reason = "the match stopped before its end";
  } else {
    summary.result = record.winner ? "player " + std::to_string(record.winner) + " wins" : "draw";
    summary.reason = record.reason;
    for (int i = 0; i < 2; ++i)
      results[i] = record.winner == 0 ? "draw" : record.winner == i + 1 ? "win" : "loss";
  }
  for (int i = 0; i < 2; ++i) {
    PlayerSummary p;
    p.id = i + 1;
    p.race = options.race[i];
    p.bot = botNames[i];
    p.result = results[i];
    const PlayerRecord& stats = record.players[i];
    p.produced = byName(stats.produced, 0);
    p.lost = byName(stats.lost, 0);
    p.firstStarted = byName(stats.firstStarted, -1);
    p.firstFinished = byName(stats.firstFinished, -1);
    p.minerals = stats.minerals;
    p.gas = stats.gas;
    const float* ms = frameTimesOf(&record, i, options.maxFrames);
    p.times = frameTimes(std::vector<float>(ms, ms + record.seats[i].framesTimed.load()), options);
    p.times.startMs = record.seats[i].startMs;
    summary.players.push_back(std::move(p));
  }

  std::ostringstream text;
  printSummary(summary, true, text);
  std::string summaryLine = text.str();
  if (replayFd >= 0) writeAll(replayFd, summaryLine, options.replayFile + ": cannot write the replay");
  if (html.is_open()) {
    // The page: the replay's lines less the orders, which it does not show.
    std::vector<std::string> lines = {headerLine, terrain};
    std::rewind(snapshots);
    for (char* line = nullptr;;) {
      std::size_t size = 0;
      const ssize_t n = ::getline(&line, &size, snapshots);
      if (n <= 0) {
        std::free(line);
        break;
      }
      lines.emplace_back(line, std::size_t(n) - (line[n - 1] == '\n'));
      std::free(line);
      line = nullptr;
    }
    if (!summaryLine.empty() && summaryLine.back() == '\n') summaryLine.pop_back();
    lines.push_back(summaryLine);
    if (!(html << viewerPage(lines)) || !html.flush())
      throw std::runtime_error(options.htmlFile + ": cannot write the page");
  }
  return summary;
}

void printSummary(const MatchSummary& s, bool json, std::ostream& out) {
  if (json) {
    nlohmann::ordered_json doc = {
        {"result", s.result}, {"reason", s.reason}, {"frames", s.frames},          {"map", s.map},
        {"seed", s.seed},     {"orders", s.orders}, {"orderDigest", s.orderDigest}};
    for (const PlayerSummary& p : s.players) {
      doc["players"].push_back({{"id", p.id},
                                {"race", raceName(p.race)},
                                {"bot", p.bot},
                                {"result", p.result},
                                {"mineralsGathered", p.minerals},
                                {"gasGathered", p.gas},
                                {"produced", p.produced},
                                {"lost", p.lost},
                                {"firstStarted", p.firstStarted},
                                {"firstFinished", p.firstFinished},
                                {"frameTime",
                                 {{"meanMs", p.times.mean},
                                  {"p99Ms", p.times.p99},
                                  {"maxMs", p.times.max},
                                  {"over55ms", p.times.over55ms},
                                  {"over1s", p.times.over1s},
                                  {"over10s", p.times.over10s},
                                  {"onStartMs", p.times.startMs},
                                  {"verdict", p.times.timeLoss ? "loss" : "ok"}}}});
    }
    out << doc.dump() << '\n';
    return;
  }
  if (s.botFailed && s.result != "draw")
    out << "result: " << s.result << ": " << s.reason << "\n";
  else
    out << "result: " << s.result << " (" << s.reason << ")\n";
  out << "frames: " << s.frames << "\nmap: " << s.map << ", seed " << s.seed << "\n";
  out << "orders: " << s.orders << ", digest " << s.orderDigest << "\n";
  auto list = [&](const char* label, const std::map<std::string, int>& counts) {
    out << "  " << label << ":";
    if (counts.empty()) out << " none";
    bool first = true;
    for (const auto& [name, n] : counts) {
      out << (first ? " " : ", ") << name << " " << n;
      first = false;
    }
    out << '\n';
  };
  for (const PlayerSummary& p : s.players) {
    out << "player " << p.id << " (" << raceName(p.race) << ", " << p.bot << "): " << p.result << '\n';
    out << "  gathered: " << p.minerals << " minerals, " << p.gas << " gas\n";
    list("produced", p.produced);
    list("lost", p.lost);
    out << std::fixed << std::setprecision(3) << "  frame time: mean " << p.times.mean << " ms, p99 "
        << p.times.p99 << " ms, max " << p.times.max << " ms; frames over 55 ms: " << p.times.over55ms
        << ", over 1 s: " << p.times.over1s << ", over 10 s: " << p.times.over10s << "; onStart "
        << p.times.startMs << " ms -> "
        << (p.times.timeLoss ? "loss by the time rule" : "within the time rule") << '\n';
    out.unsetf(std::ios::floatfield);
  }
}

int matchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  bool help = false;
  // --games N [--jobs J]: many seeds, one process each (cli/batch.cpp).
  if (const std::optional<BatchOptions> batch = parseBatchOptions(args, error))
    return batchCommand(*batch, out, err);
  if (!error.empty()) {
    err << "vantor match: " << error << '\n' << Usage;
    return 2;
  }
  const std::optional<MatchOptions> options = parseMatchOptions(args, error, help);
  if (help) {
    out << Usage;
    return 0;
  }
  if (!options) {
    err << "vantor match: " << error << '\n' << Usage;
    return 2;
  }
  MatchSummary summary;
  try {
    summary = runMatch(*options, options->progress ? &err : nullptr);
  } catch (const std::invalid_argument& e) {
    err << "vantor match: " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    err << "vantor match: " << e.what() << '\n';
    return 1;
  }
  printSummary(summary, options->json, out);
  return 0;
}

}  // namespace cli
