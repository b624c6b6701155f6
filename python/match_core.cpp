#include "python/match_core.h"

#include <dlfcn.h>

#include <array>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "host/match_play.h"
#include "host/module_calls.h"
#include "host/replay_recorder.h"
#include "host/result_json.h"
#include "sim/engine/engine.h"
#include "sim/engine/engine_state.h"
#include "sim/engine/match_setup.h"
#include "sim/engine/outcome.h"
#include "sim/rules.h"
#include "sim/scenario.h"

namespace vantor_python {

// A bot library in a namespace of its own. The C library of each namespace
// takes static TLS, which closing the namespace does not always give back, so
// a library serves match after match in this process (takeLibrary,
// returnLibrary): each match makes its own module, and the namespace's random
// generator is reseeded as a fresh load leaves it.
class BotLibrary {
 public:
  explicit BotLibrary(const std::string& path) : path_(path) {
    handle_ = ::dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = ::dlerror();
      throw std::invalid_argument(path + ": cannot load the library (" + (why ? why : "unknown error") + ")");
    }
    newAIModule_ = reinterpret_cast<NewAIModule>(::dlsym(handle_, "newAIModule"));
    if (!newAIModule_) {
      ::dlclose(handle_);
      throw std::invalid_argument(path + ": the library exports no newAIModule");
    }
    srand_ = reinterpret_cast<void (*)(unsigned)>(::dlsym(handle_, "srand"));
  }
  BotLibrary(const BotLibrary&) = delete;
  BotLibrary& operator=(const BotLibrary&) = delete;
  ~BotLibrary() { ::dlclose(handle_); }
  BWAPI::AIModule* start(BWAPI::Game* game) { return newAIModule_(game); }
  // The generator's state before any srand is that of srand(1).
  void rewind() {
    if (srand_) srand_(1);
  }
  const std::string& path() const { return path_; }

 private:
  using NewAIModule = BWAPI::AIModule* (*)(BWAPI::Game*);
  std::string path_;
  void* handle_ = nullptr;
  NewAIModule newAIModule_ = nullptr;
  void (*srand_)(unsigned) = nullptr;
};

namespace {

// The libraries no match holds now, by path. Never destroyed: closing them as
// the interpreter exits would gain nothing.
struct LibraryPool {
  std::mutex mutex;
  std::multimap<std::string, std::unique_ptr<BotLibrary>> idle;
};
LibraryPool& pool() {
  static LibraryPool* pool = new LibraryPool;
  return *pool;
}

std::unique_ptr<BotLibrary> takeLibrary(const std::string& path) {
  std::unique_ptr<BotLibrary> library;
  {
    std::lock_guard<std::mutex> lock(pool().mutex);
    const auto it = pool().idle.find(path);
    if (it != pool().idle.end()) {
      library = std::move(it->second);
      pool().idle.erase(it);
    }
  }
  if (!library) library = std::make_unique<BotLibrary>(path);
  library->rewind();
  return library;
}

void returnLibrary(std::unique_ptr<BotLibrary> library) {
  std::lock_guard<std::mutex> lock(pool().mutex);
  pool().idle.emplace(library->path(), std::move(library));
}

}  // namespace

struct MatchCore::Seat {
  int player = 0;
  std::unique_ptr<sim::GameView> view;
  std::unique_ptr<BotLibrary> library;
  BWAPI::AIModule* module = nullptr;  // null for an idle or agent seat, or once its bot failed
  bool started = false;
};

class MatchCore::Listener final : public sim::ViewListener {
 public:
  explicit Listener(MatchCore& match) : match_(match) {}
  void onOrder(const sim::OrderRecord& order) override {
    line_.clear();
    host::appendOrderLogLine(line_, order);
    match_.addLine(line_);
  }
  void onPrint(int, const std::string&) override {}

 private:
  MatchCore& match_;
  std::string line_;
};

struct MatchCore::Replay {
  std::ofstream out;
  std::string path;
  host::SnapshotRecorder recorder;
  bool finished = false;
  void write(const std::string& line) {
    out << line << '\n';
    if (!out) throw std::runtime_error(path + ": cannot write the replay");
  }
};

std::shared_ptr<const sim::maps::MapData> loadMatchMap(const std::string& nameOrPath, std::string& title) {
  const std::string name =
      nameOrPath.empty() ? std::string(sim::maps::embeddedMaps().front().name) : nameOrPath;
  sim::maps::MapLoad load = sim::maps::loadMap(name);
  if (load.error) throw std::invalid_argument(load.error->message());
  if (load.map->map.startLocations.size() < 2)
    throw std::invalid_argument(name + ": the map has fewer than 2 start locations");
  title = load.map->name.empty() ? name : load.map->name;
  return std::make_shared<const sim::maps::MapData>(std::move(*load.map));
}

MatchCore::MatchCore(MatchSetup setup)
    : setup_(std::move(setup)),
      world_(sim::engine::newMatchWorld(*setup_.map, {setup_.players.at(0).race, setup_.players.at(1).race},
                                        setup_.seed)),
      listener_(std::make_unique<Listener>(*this)) {
  if (setup_.players.size() != 2) throw std::invalid_argument("a match has two players");
  if (setup_.maxFrames < 1) throw std::invalid_argument("max_frames must be at least 1");
  world_.keepOrderLog = false;
  seats_.resize(2);
  for (int i = 0; i < 2; ++i) {
    Seat& seat = seats_[std::size_t(i)];
    seat.player = i + 1;
    seat.view = std::make_unique<sim::GameView>(world_, seat.player, listener_.get());
    seat.view->changesOnlyBySteps(true);
    if (setup_.players[std::size_t(i)].kind == PlayerSetup::Kind::Bot)
      seat.library = takeLibrary(setup_.players[std::size_t(i)].library);
  }
}

MatchCore::~MatchCore() {
  try {
    finishReplay();
  } catch (const std::exception&) {
    // A replay that cannot be finished is only a shorter file.
  }
  // Each module was made by its own library, which must outlive it. A bot that
  // failed is in no state to serve again: its library is closed.
  for (std::size_t i = 0; i < seats_.size(); ++i) {
    Seat& seat = seats_[i];
    delete seat.module;
    if (seat.library && failedSeat_ != int(i)) returnLibrary(std::move(seat.library));
  }
}

template <class Call>
bool MatchCore::guarded(Seat& seat, Call&& call) {
  try {
    call();
    return true;
  } catch (const std::exception& e) {
    failBot(seat, std::string("threw an exception (") + e.what() + ")");
  } catch (...) {
    failBot(seat, "threw an exception");
  }
  return false;
}

auto MatchCore::guard() {
  return [this](Seat& seat, host::BotEvent, auto&& call) { return guarded(seat, call); };
}

// Worded as the match command words it: "its bot threw an exception (why) at frame 100".
void MatchCore::failBot(Seat& seat, const std::string& what) {
  failedSeat_ = seat.player - 1;
  failedFrame_ = world_.frame;
  failure_ = "its bot " + what + " at frame " + std::to_string(world_.frame);
  seat.module = nullptr;  // a module in an unknown state is not called again, nor deleted
  over_ = true;
}

void MatchCore::addLine(const std::string& line) {
  digest_.add(line);
  ++orders_;
  if (replay_)
    replay_->write(line);
  else if (world_.frame == 0)
    startLines_.push_back(line);
}

void MatchCore::startReplay(const std::string& path) {
  // Until the first frame is played the world is the one the start snapshot shows, whatever
  // the players ordered (an environment's reset starts its players, and bots order at once).
  if (world_.frame != 0) throw std::invalid_argument("replay(path) must be called before the first step");
  auto replay = std::make_unique<Replay>();
  replay->path = path;
  replay->out.open(path, std::ios::binary | std::ios::trunc);
  if (!replay->out) throw std::invalid_argument(path + ": cannot write the replay");
  std::array<host::ReplayPlayer, 2> players;
  for (std::size_t i = 0; i < players.size(); ++i) {
    const PlayerSetup& p = setup_.players[i];
    players[i] = {p.race, p.kind == PlayerSetup::Kind::Bot    ? p.library
                          : p.kind == PlayerSetup::Kind::Idle ? "idle"
                                                              : "agent"};
  }
  replay->write(host::replayHeader(setup_.mapTitle, setup_.seed, setup_.maxFrames, players));
  replay->write(host::terrainLine(*setup_.map));
  if (seats_[0].started) replay->write(replay->recorder.snapshot(world_));
  for (const std::string& line : startLines_) replay->write(line);
  startLines_.clear();
  replay_ = std::move(replay);
}

void MatchCore::finishReplay() {
  if (!replay_ || replay_->finished || !over_) return;
  replay_->finished = true;
  if (world_.frame % host::SnapshotEvery != 0) replay_->write(replay_->recorder.snapshot(world_));
  host::MatchSummary summary;
  const Outcome result = outcome();
  summary.frames = world_.frame;
  summary.map = setup_.mapTitle;
  summary.seed = setup_.seed;
  summary.orderDigest = digest_.hex();
  summary.orders = orders_;
  summary.botFailed = failedSeat_ >= 0;
  summary.reason = result.reason;
  summary.result = result.winner == 0 ? "draw" : "player " + std::to_string(result.winner) + " wins";
  summary.maxFrames = setup_.maxFrames;
  summary.reasonCode = failedSeat_ >= 0                        ? "bot-failed"
                       : !result.decided                       ? "undecided"
                       : world_.engine->combat.outcome.byScore ? "frame-limit"
                                                               : "buildings-lost";
  if (result.winner) summary.winner = result.winner;
  for (int i = 0; i < 2; ++i) {
    host::PlayerSummary p;
    p.id = i + 1;
    p.race = setup_.players[std::size_t(i)].race;
    p.bot = setup_.players[std::size_t(i)].library;
    p.result = result.winner == 0 ? "draw" : result.winner == p.id ? "win" : "loss";
    const sim::engine::PlayerStats& stats = world_.engine->stats[p.id];
    auto byName = [](const std::map<BWAPI::UnitType, int>& from) {
      std::map<std::string, int> out;
      for (const auto& [type, n] : from) out[std::string(type.name())] = n;
      return out;
    };
    p.produced = byName(stats.produced);
    p.lost = byName(stats.lost);
    p.firstStarted = byName(stats.firstStarted);
    p.firstFinished = byName(stats.firstFinished);
    p.minerals = stats.mineralsGathered;
    p.gas = stats.gasGathered;
    p.kills = sim::engine::killScore(world_, p.id);
    p.razings = sim::engine::razingScore(world_, p.id);
    if (failedSeat_ == i) p.failure = host::PlayerFailure{"threw", failedFrame_, failure_};
    summary.players.push_back(std::move(p));
  }
  replay_->write(host::resultJson(summary).dump());
  replay_->out.flush();
}

sim::GameView& MatchCore::view(int player) { return *seats_.at(std::size_t(player - 1)).view; }

int MatchCore::step(int frames) {
  int stepped = 0;
  if (!seats_[0].started) {
    // As a match starts: every module is made, then every one is told the game started.
    for (Seat& seat : seats_) seat.started = true;
    host::makeModules(seats_, over_, guard(), [&](Seat& seat) {
      failBot(seat, "threw an exception (newAIModule returned no module)");
    });
    if (replay_) replay_->write(replay_->recorder.snapshot(world_));
    host::startModules(seats_, over_, guard());
  }
  while (stepped < frames && !over_) {
    host::tickModules(seats_, over_, guard());
    if (over_) break;
    sim::engine::stepFrame(world_);
    startLines_.clear();
    ++stepped;
    reportEvents();
    if (replay_ && world_.frame % host::SnapshotEvery == 0)
      replay_->write(replay_->recorder.snapshot(world_));
    if (sim::engine::decideOutcome(world_, setup_.maxFrames).decided || world_.frame >= setup_.maxFrames)
      over_ = true;
  }
  if (over_ && !endTold_) {
    // Every bot still playing hears the end before the result is written, as in the match
    // command; one failing there loses.
    endTold_ = true;
    const sim::engine::MatchOutcome& engine = world_.engine->combat.outcome;
    host::endModules(
        seats_, host::endWinner(failedSeat_ == 0, failedSeat_ == 1, engine.decided, engine.winner), guard());
  }
  if (over_) finishReplay();
  return stepped;
}

void MatchCore::reportEvents() {
  std::vector<sim::WorldEvent> events;
  events.swap(world_.events);
  host::reportToModules(world_, events, seats_, over_, guard());
}

namespace {

// Gives the order through the view's unit, as a bot's call would.
bool issue(sim::GameView& view, BWAPI::Unit& unit, const sim::OrderRecord& o) {
  auto target = [&]() -> BWAPI::Unit* { return o.target ? view.unit(*o.target) : nullptr; };
  const std::string& n = o.order;
  if (n == "attack") return unit.attack(target());
  if (n == "build") return unit.build(o.tile.value_or(BWAPI::TilePosition{-1, -1}), o.type);
  if (n == "buildAddon") return unit.buildAddon(o.type);
  if (n == "train") return unit.train(o.type);
  if (n == "morph") return unit.morph(o.type);
  if (n == "research") return unit.research(o.tech);
  if (n == "upgrade") return unit.upgrade(o.upgrade);
  if (n == "repair") return unit.repair(target());
  if (n == "siege") return unit.siege();
  if (n == "unsiege") return unit.unsiege();
  if (n == "lift") return unit.lift();
  if (n == "cancelConstruction") return unit.cancelConstruction();
  if (n == "rightClick") return o.position ? unit.rightClick(*o.position) : unit.rightClick(target());
  if (n == "useTech") return o.position ? unit.useTech(o.tech, *o.position) : unit.useTech(o.tech);
  throw std::invalid_argument("unknown order \"" + n + "\"");
}

}  // namespace

std::string MatchCore::refusal(int player, sim::OrderRecord order) const {
  order.frame = world_.frame;
  order.player = player;
  if (order.target && seats_.at(std::size_t(player - 1)).view->unit(*order.target) == nullptr)
    order.target.reset();
  return std::string(sim::refusalReason(world_, order));
}

Answer MatchCore::act(int player, sim::OrderRecord order) {
  if (player < 1 || player > 2) throw std::invalid_argument("no player " + std::to_string(player));
  if (setup_.players[std::size_t(player - 1)].kind != PlayerSetup::Kind::Agent)
    throw std::invalid_argument("player " + std::to_string(player) + " is not an agent");
  if (over_) return {false, "the match is over"};
  sim::GameView& v = view(player);
  BWAPI::Unit* unit = v.unit(order.unit);
  // A unit no one ever had: a bot holds no handle to order it with.
  if (unit == nullptr) return {false, "no such unit"};
  if (issue(v, *unit, order)) return {true, {}};
  std::string why = refusal(player, order);
  return {false, why.empty() ? "refused by the order policy" : why};
}

MatchCore::Outcome MatchCore::outcome() const {
  if (failedSeat_ >= 0) return {true, failedSeat_ == 0 ? 2 : 1, failure_};
  const sim::engine::MatchOutcome& o = world_.engine->combat.outcome;
  return {o.decided, o.winner, o.reason};
}

long long MatchCore::score(int player) const {
  return sim::engine::killScore(world_, player) + sim::engine::razingScore(world_, player);
}

}  // namespace vantor_python
