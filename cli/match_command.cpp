// `vantor match`: loads each bot the way the real host does (a shared library
// by path, newAIModule resolved by its plain name), each player in its own
// link-map namespace so that the two share neither gameInterface nor the C
// library's generator, and plays one match with the engine.

#include "cli/match_command.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "cli/batch.h"
#include "cli/digest.h"
#include "cli/replay_recorder.h"
#include "cli/viewer_page.h"
#include "sim/engine/engine.h"
#include "sim/engine/engine_state.h"
#include "sim/engine/match_setup.h"
#include "sim/engine/outcome.h"
#include "sim/game_view.h"
#include "sim/maps/map_format.h"
#include "sim/scenario.h"

namespace cli {
namespace {

using NewAIModule = BWAPI::AIModule* (*)(BWAPI::Game*);

constexpr const char* Usage =
    "usage: vantor match [--bot1 PATH|idle] [--bot2 PATH|idle] [--race1 RACE] [--race2 RACE]\n"
    "                    [--map FILE|NAME] [--seed N] [--max-frames N] [--json] [--replay FILE]\n"
    "                    [--html FILE] [--quiet] [--games N [--jobs J]]\n"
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
    "--games N plays seeds --seed, --seed + 1, ... each in its own process, J at a time\n"
    "(--jobs, default 1), and prints a table of the results instead of one summary.\n";

std::string programDirectory() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : exe.parent_path().string();
}

std::string defaultBotPath() { return programDirectory() + "/libvantor_bot.so"; }

// One loaded bot library and the module it made.
class LoadedBot {
 public:
  LoadedBot(const std::string& path, int slot) : path_(path) {
#ifdef VANTOR_SANITIZE
    // The sanitizer runtime cannot follow a library into a new namespace, so each
    // player loads its own copy of the file instead (the C library is shared then).
    copy_ = std::filesystem::temp_directory_path() /
            ("vantor-bot-" + std::to_string(::getpid()) + "-" + std::to_string(slot) + ".so");
    std::error_code error;
    std::filesystem::copy_file(path, copy_, std::filesystem::copy_options::overwrite_existing, error);
    if (error) throw std::invalid_argument(path + ": cannot copy the library (" + error.message() + ")");
    handle_ = ::dlopen(copy_.c_str(), RTLD_NOW | RTLD_LOCAL);
#else
    (void)slot;
    handle_ = ::dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (!handle_) {
      const char* why = ::dlerror();
      throw std::invalid_argument(path + ": cannot load the library (" + (why ? why : "unknown error") + ")");
    }
    newAIModule_ = reinterpret_cast<NewAIModule>(::dlsym(handle_, "newAIModule"));
    if (!newAIModule_) throw std::invalid_argument(path + ": the library exports no newAIModule");
  }
  LoadedBot(const LoadedBot&) = delete;
  LoadedBot& operator=(const LoadedBot&) = delete;
  ~LoadedBot() {
    delete module_;  // through the virtual destructor, into the bot's own allocator
    if (handle_) ::dlclose(handle_);
#ifdef VANTOR_SANITIZE
    std::error_code error;
    std::filesystem::remove(copy_, error);
#endif
  }

  BWAPI::AIModule& start(BWAPI::Game* game) {
    module_ = newAIModule_(game);
    if (!module_) throw std::runtime_error(path_ + ": newAIModule returned no module");
    return *module_;
  }

 private:
  std::string path_;
  void* handle_ = nullptr;
  NewAIModule newAIModule_ = nullptr;
  BWAPI::AIModule* module_ = nullptr;
#ifdef VANTOR_SANITIZE
  std::filesystem::path copy_;
#endif
};

struct Seat {
  int player = 0;
  std::string botName;
  std::unique_ptr<sim::GameView> view;
  std::unique_ptr<LoadedBot> library;
  BWAPI::AIModule* module = nullptr;  // null for an idle seat
  std::vector<float> frameMs;
};

std::string orderLogLine(const sim::OrderRecord& order) {
  return "{\"player\": " + std::to_string(order.player) + ", \"line\": " + sim::orderLine(order) + "}";
}

FrameTimes frameTimes(std::vector<float> ms) {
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
  return t;
}

std::string raceName(BWAPI::Race race) { return std::string(race.name()); }

void reportEvents(sim::World& world, std::vector<Seat>& seats) {
  std::vector<sim::WorldEvent> events;
  events.swap(world.events);
  for (const sim::WorldEvent& event : events) {
    for (Seat& seat : seats) {
      if (!seat.module || !sim::reportedTo(world, seat.player, event)) continue;
      BWAPI::Unit* handle = seat.view->unit(event.unit);
      if (!handle) continue;
      if (event.kind == sim::WorldEvent::Kind::Created) {
        seat.module->unitCreated(handle);
      } else {
        seat.module->unitDestroyed(handle);
      }
    }
  }
}

void progressLine(const sim::World& world, std::ostream& out, bool tty) {
  std::ostringstream line;
  line << "frame " << world.frame;
  for (const sim::PlayerState& p : world.players) {
    if (p.id == sim::NeutralPlayer) continue;
    int workers = 0, army = 0;
    for (const sim::UnitState& u : world.units)
      if (u.exists() && u.owner == p.id && u.completed && !u.type.isBuilding()) {
        if (u.type.isWorker())
          ++workers;
        else if (u.type.canAttack())
          ++army;
      }
    line << " | P" << p.id << " " << raceName(p.race) << ": " << p.minerals << " minerals, " << p.gas
         << " gas, supply " << p.supplyUsed / 2 << "/" << p.supplyTotal / 2 << ", " << workers << " workers, "
         << army << " army";
  }
  if (tty) {
    out << '\r' << line.str() << "\x1b[K" << std::flush;
  } else {
    out << line.str() << '\n' << std::flush;
  }
}

template <class Map>
std::map<std::string, int> byName(const Map& counts) {
  std::map<std::string, int> out;
  for (const auto& [type, n] : counts) out[std::string(type.name())] = n;
  return out;
}

// The replay's first line: the match's parameters.
std::string replayHeader(const MatchSummary& summary, const MatchOptions& options, const sim::World& world,
                         const std::vector<Seat>& seats) {
  nlohmann::ordered_json header = {
      {"replay", 1}, {"map", summary.map}, {"seed", options.seed}, {"maxFrames", options.maxFrames}};
  for (const Seat& seat : seats)
    header["players"].push_back(
        {{"id", seat.player}, {"race", raceName(world.player(seat.player)->race)}, {"bot", seat.botName}});
  return header.dump();
}

std::string summaryLine(const MatchSummary& summary) {
  std::ostringstream text;
  printSummary(summary, true, text);
  std::string line = text.str();
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// The viewer page: the replay's lines less the orders, which it does not show.
void writePage(std::ofstream& html, const std::string& path, const MatchSummary& summary,
               const MatchOptions& options, const sim::World& world, const std::vector<Seat>& seats,
               const std::string& terrain, const std::vector<std::string>& snapshots) {
  std::vector<std::string> lines = {replayHeader(summary, options, world, seats), terrain};
  lines.insert(lines.end(), snapshots.begin(), snapshots.end());
  lines.push_back(summaryLine(summary));
  if (!(html << viewerPage(lines)) || !html.flush())
    throw std::runtime_error(path + ": cannot write the page");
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

  sim::World world = sim::engine::newMatchWorld(mapData, {options.race[0], options.race[1]}, options.seed);
  std::vector<Seat> seats(2);
  for (int i = 0; i < 2; ++i) {
    Seat& seat = seats[i];
    seat.player = i + 1;
    seat.view = std::make_unique<sim::GameView>(world, seat.player);
    const std::string path = options.bot[i].empty() ? defaultBotPath() : options.bot[i];
    seat.botName = options.bot[i] == "idle" ? "idle" : path;
    if (options.bot[i] == "idle") continue;
    seat.library = std::make_unique<LoadedBot>(path, i);
    seat.module = &seat.library->start(seat.view.get());
  }

  // Opened before the match so that a bad path costs no match.
  std::ofstream html;
  if (!options.htmlFile.empty()) {
    html.open(options.htmlFile, std::ios::binary);
    if (!html) throw std::invalid_argument(options.htmlFile + ": cannot write the page");
  }
  // Snapshots for the viewer, only when a replay or page is written: a plain match records nothing.
  std::optional<SnapshotRecorder> recorder;
  std::vector<std::string> snapshots;
  if (!options.replayFile.empty() || html.is_open()) recorder.emplace();
  const std::string terrain = recorder ? terrainLine(mapData) : std::string();
  auto record = [&] {
    if (recorder) snapshots.push_back(recorder->snapshot(world));
  };
  record();

  const bool tty = progress && progress == &std::cerr && ::isatty(STDERR_FILENO);
  const int progressEvery = tty ? 240 : 4800;
  auto timed = [](Seat& seat, auto&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    seat.frameMs.push_back(float(took.count()));
  };
  for (Seat& seat : seats)
    if (seat.module) seat.module->gameStarted();
  while (true) {
    for (Seat& seat : seats)
      if (seat.module) timed(seat, [&] { seat.module->frameTick(); });
    sim::engine::stepFrame(world);
    reportEvents(world, seats);
    if (world.frame % SnapshotEvery == 0) record();
    if (progress && world.frame % progressEvery == 0) progressLine(world, *progress, tty);
    if (sim::engine::decideOutcome(world, options.maxFrames).decided || world.frame >= options.maxFrames)
      break;
  }
  if (world.frame % SnapshotEvery != 0) record();  // the last frame
  if (progress && tty) *progress << '\n';
  const sim::engine::MatchOutcome outcome = sim::engine::decideOutcome(world, options.maxFrames);

  MatchSummary summary;
  summary.frames = world.frame;
  summary.map = mapData.name.empty() ? mapName : mapData.name;
  summary.seed = options.seed;
  if (!outcome.decided) {
    summary.result = "undecided";
    summary.reason = "the match stopped before its end";
  } else {
    summary.result = outcome.winner ? "player " + std::to_string(outcome.winner) + " wins" : "draw";
    summary.reason = outcome.reason;
  }
  LineDigest digest;
  for (const sim::OrderRecord& order : world.orderLog) digest.add(orderLogLine(order));
  summary.orderDigest = digest.hex();
  summary.orders = world.orderLog.size();
  for (Seat& seat : seats) {
    PlayerSummary p;
    p.id = seat.player;
    p.race = world.player(seat.player)->race;
    p.bot = seat.botName;
    p.result = sim::engine::resultFor(outcome, seat.player);
    const sim::engine::PlayerStats& stats = world.engine->stats[seat.player];
    p.produced = byName(stats.produced);
    p.lost = byName(stats.lost);
    p.firstStarted = byName(stats.firstStarted);
    p.firstFinished = byName(stats.firstFinished);
    p.minerals = stats.mineralsGathered;
    p.gas = stats.gasGathered;
    p.times = frameTimes(seat.frameMs);
    summary.players.push_back(std::move(p));
  }

  if (!options.replayFile.empty()) {
    std::ofstream replay(options.replayFile);
    if (!replay) throw std::runtime_error(options.replayFile + ": cannot write the replay");
    replay << replayHeader(summary, options, world, seats) << '\n' << terrain << '\n';
    for (const sim::OrderRecord& order : world.orderLog) replay << orderLogLine(order) << '\n';
    for (const std::string& line : snapshots) replay << line << '\n';
    replay << summaryLine(summary) << '\n';
  }
  if (html.is_open()) writePage(html, options.htmlFile, summary, options, world, seats, terrain, snapshots);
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
                                  {"verdict", p.times.timeLoss() ? "loss" : "ok"}}}});
    }
    out << doc.dump() << '\n';
    return;
  }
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
        << ", over 1 s: " << p.times.over1s << ", over 10 s: " << p.times.over10s << " -> "
        << (p.times.timeLoss() ? "loss by the time rule" : "within the time rule") << '\n';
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
