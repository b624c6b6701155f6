// Playing one match. By default each bot plays in a sandboxed process of its
// own (host/bot_process.h), handed its player's world each round; its orders
// come back as a list this process checks again with its own rules, in the
// order an in-process match would have taken them, so the match is the same.
// A bot that dies, hangs, is stopped by its sandbox or breaks a rule loses at
// that frame, judged by what this process saw of it. With --trusted the bots
// are loaded into this process instead (host/loaded_bot.h), each in its own
// link-map namespace; there a crash, an exit or a hang ends this process, and
// the supervisor reads what the record says.

#include "host/match_play.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "host/bot_process.h"
#include "host/digest.h"
#include "host/loaded_bot.h"
#include "host/module_calls.h"
#include "host/replay_recorder.h"
#include "host/sandbox.h"
#include "sim/compensation.h"
#include "sim/engine/engine.h"
#include "sim/engine/engine_state.h"
#include "sim/engine/match_setup.h"
#include "sim/engine/outcome.h"
#include "sim/game_view.h"
#include "sim/rules.h"
#include "sim/scenario.h"

namespace host {
namespace {

// A program beside this one.
std::string besideProgram(const std::string& name) {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::string(".") : exe.parent_path().string()) + "/" + name;
}

// Every order of both players, in the order given: digested as it comes and
// streamed to the replay, so a match keeps no log however many orders it sees.
class LineWriter {
 public:
  LineWriter(int fd, std::string fault) : fd_(fd), fault_(std::move(fault)) {}
  void add(std::string_view line) {
    if (fd_ < 0) return;
    buffer_ += line;
    buffer_ += '\n';
    if (buffer_.size() >= (1u << 16)) flush();
  }
  void flush() {
    writeAll(fd_, buffer_, fault_);
    buffer_.clear();
  }

 private:
  int fd_;
  std::string fault_;
  std::string buffer_;
};

class OrderStream final : public sim::ViewListener {
 public:
  OrderStream(MatchRecord& record, LineWriter& replay) : record_(record), replay_(replay) {}
  void onOrder(const sim::OrderRecord& order) override {
    line_.clear();
    appendOrderLogLine(line_, order);
    digest_.add(line_);
    record_.digest.store(digest_.value(), std::memory_order_relaxed);
    record_.orders.fetch_add(1, std::memory_order_relaxed);
    replay_.add(line_);
  }
  void onPrint(int, const std::string&) override {}

 private:
  MatchRecord& record_;
  LineWriter& replay_;
  LineDigest digest_;
  std::string line_;  // kept, so that an order's line needs no allocation
};

struct Seat {
  int index = 0;
  int player = 0;
  std::unique_ptr<sim::GameView> view;
  std::unique_ptr<host::LoadedBot> library;   // a trusted bot's
  BWAPI::AIModule* module = nullptr;          // null for an idle seat, or once its bot failed
  std::unique_ptr<host::BotProcess> process;  // an isolated bot's
  std::unique_ptr<host::WorldSender> sender;
  bool playing = false;  // an isolated bot that has not failed
  SeatRecord* record = nullptr;
  float* frameMs = nullptr;
  double pendingMs = 0;  // this frame's events so far
  int over[3] = {0, 0, 0};
};

class Match {
 public:
  Match(const MatchOptions& options, const sim::maps::MapData& map, MatchRecord& record,
        const MatchOutputs& outputs, std::ostream* progress, bool progressTty)
      : options_(options),
        record_(record),
        replay_(outputs.replayFd, options.replayFile + ": cannot write the replay"),
        snapshotLines_(outputs.snapshotFd, "cannot write the viewer's snapshots"),
        stream_(record, replay_),
        progress_(progress),
        progressTty_(progressTty),
        world_(sim::engine::newMatchWorld(map, {options.race[0], options.race[1]}, options.seed)) {
    world_.keepOrderLog = false;
    if (outputs.snapshots) recorder_.emplace();
    for (int i = 0; i < 2; ++i) {
      Seat& seat = seats_[i];
      seat.index = i;
      seat.player = i + 1;
      seat.record = &record.seats[i];
      seat.frameMs = frameTimesOf(&record, i, options.maxFrames);
      seat.view = std::make_unique<sim::GameView>(world_, seat.player, &stream_);
      // Only stepFrame changes the world here: orders wait in it until the step.
      seat.view->changesOnlyBySteps(true);
      if (options.bot[i] == "idle") continue;
      if (options.trusted) {
        seat.library = host::loadBot(botPath(options, i), i, true);
        continue;
      }
      host::BotProcessOptions bot;
      bot.program = besideProgram("vantor_bot_host");
      if (::access(bot.program.c_str(), X_OK) != 0)
        throw std::runtime_error(bot.program + ": cannot find the bot host program");
      bot.library = std::filesystem::absolute(botPath(options, i)).string();
      bot.player = seat.player;
      bot.slot = i;
      bot.memoryLimitMb = options.memoryLimitMb;
      // A batch names each game, as two of its games may share a seed (another map or race pair).
      const std::string name =
          (options.gameName.empty() ? "seed" + std::to_string(options.seed) : options.gameName) + "-player" +
          std::to_string(seat.player);
      if (!options.botLogDir.empty()) bot.logFile = options.botLogDir + "/" + name + ".log";
      if (!options.botDir.empty()) bot.folder = options.botDir + "/" + name;
      seat.process = std::make_unique<host::BotProcess>(bot);
      seat.sender = std::make_unique<host::WorldSender>(seat.player);
      seat.playing = true;
    }
  }

  // guarded as the calls into trusted bots take it (host/module_calls.h); defined before play,
  // which deduces its type.
  auto guard() {
    return [this](Seat& seat, BotEvent event, auto&& call) { return guarded(seat, event, call); };
  }

  void play() {
    record_.phase.store(int(MatchPhase::Playing));
    if (options_.trusted) {
      makeModules(seats_, failed_, guard(),
                  [&](Seat& seat) { fail(seat, BotFailure::Threw, "newAIModule returned no module"); });
      snapshot();
      startModules(seats_, failed_, guard());
    } else {
      // Both bots' newAIModule, then both onStart, as above; the world is the same throughout.
      round(host::Round::Start, 2, 1);
    }
    const bool tty = progressTty_;
    const int progressEvery = tty ? 240 : 4800;
    while (!failed_) {
      if (!options_.trusted) round(host::Round::Tick, 1);
      tickModules(seats_, failed_, guard());
      if (failed_) break;
      endFrame();
      if (failed_) break;
      sim::engine::stepFrame(world_);
      record_.frame.store(world_.frame);
      reportEvents();
      if (world_.frame % SnapshotEvery == 0) snapshot();
      replay_.flush();
      snapshotLines_.flush();
      if (progress_ && world_.frame % progressEvery == 0) progressLine(tty);
      if (sim::engine::decideOutcome(world_, options_.maxFrames).decided ||
          world_.frame >= options_.maxFrames)
        break;
    }
    if (world_.frame % SnapshotEvery != 0) snapshot();  // the last frame
    replay_.flush();
    snapshotLines_.flush();
    if (progress_ && tty) *progress_ << '\n';
    figures();
    const sim::engine::MatchOutcome outcome = sim::engine::decideOutcome(world_, options_.maxFrames);
    endEvents(outcome);
    record_.decided = outcome.decided;
    record_.winner = outcome.winner;
    record_.byScore = outcome.byScore;
    copyText(record_.reason, sizeof record_.reason, outcome.reason);
    record_.phase.store(int(MatchPhase::Finished));
  }

 private:
  // Runs one bot event; false when the bot's game ended in it.
  template <class Call>
  bool guarded(Seat& seat, BotEvent event, Call&& call) {
    SeatRecord& r = *seat.record;
    r.eventFrame.store(world_.frame);
    // One clock for the supervisor's limit and the event's time.
    const std::int64_t startNs = monotonicNs();
    r.eventStartNs.store(startNs);
    r.serial.fetch_add(1);
    r.event.store(int(event));
    const host::BotCallEnd end = host::callBot(call);
    const BotFailure failure = end.kind == host::BotCallEnd::Kind::OutOfMemory ? BotFailure::OutOfMemory
                               : end.kind == host::BotCallEnd::Kind::Threw     ? BotFailure::Threw
                                                                               : BotFailure::None;
    r.event.store(int(BotEvent::None));
    const double tookMs = double(monotonicNs() - startNs) / 1e6;
    if (event == BotEvent::Start)
      r.startMs += tookMs;
    else
      seat.pendingMs += tookMs;
    if (failure == BotFailure::None && seat.library &&
        seat.library->heapOver(std::size_t(options_.memoryLimitMb) << 20)) {
      fail(seat, BotFailure::OutOfMemory, "");
      return false;
    }
    if (failure == BotFailure::None) return true;
    fail(seat, failure, end.what);
    return false;
  }

  // The match is over: every bot still playing is told whether it won, as the
  // summary tells it (the bot that did not fail, else the engine's winner). A
  // bot that fails in this event loses, as in any other.
  void endEvents(const sim::engine::MatchOutcome& outcome) {
    auto failed = [&](int i) { return seats_[i].record->failure != int(BotFailure::None); };
    endWinner_ = host::endWinner(failed(0), failed(1), outcome.decided, outcome.winner);
    if (!options_.trusted) return round(host::Round::End, 1);
    host::endModules(seats_, endWinner_, guard());
  }

  // One round of the isolated bots: each is handed the world and its part of
  // the round at once, and their orders are taken in the order an in-process
  // match gives them (slot by slot, player 1 first), up to the first failure.
  // snapshotAt: the slot whose orders the viewer's snapshot comes before (-1: none).
  void round(host::Round kind, int slots, int snapshotAt = -1) {
    if (failed_ && kind != host::Round::End) return;
    struct Posted {
      Seat* seat = nullptr;
      bool failed = false;
      BotFailure failure = BotFailure::None;
      std::string detail;
      std::int32_t slot = 0;
      std::size_t valid = 0;  // commands that passed the checks, in order
    };
    std::vector<Posted> posted;
    std::vector<host::BotProcess*> processes;
    std::vector<host::WorldEventEntry> entries;
    for (Seat& seat : seats_) {
      if (!seat.playing) continue;
      entries.clear();
      if (kind == host::Round::Events) {
        for (std::size_t e = 0; e < events_.size(); ++e) {
          const sim::WorldEvent& event = events_[e];
          if (!sim::reportedTo(world_, seat.player, event) || event.unit <= 0 ||
              event.unit > sim::MaxUnitId || !world_.unit(event.unit))
            continue;
          entries.push_back(
              {std::int32_t(e), event.kind == sim::WorldEvent::Kind::Created ? 0 : 1, event.unit});
        }
        if (entries.empty()) continue;
      }
      if (posted.empty()) wires_.update(world_);
      host::PayloadWriter out = seat.process->payload();
      seat.sender->write(world_, wires_, entries, out);
      if (kind == host::Round::End) out.putInt(seat.player == endWinner_ ? 1 : 0);
      seat.process->post(kind, world_.frame, out.size());
      Posted entry;
      entry.seat = &seat;
      posted.push_back(std::move(entry));
      processes.push_back(seat.process.get());
    }
    if (posted.empty()) {
      if (snapshotAt >= 0) snapshot();
      return;
    }
    std::vector<host::RoundAnswer> answers;
    host::awaitRounds(processes, answers, slots, std::int64_t(options_.eventLimitMs) * 1'000'000);

    const auto clampSlot = [&](std::int32_t slot) { return std::clamp<std::int32_t>(slot, 0, slots - 1); };
    for (std::size_t i = 0; i < posted.size(); ++i) {
      Posted& p = posted[i];
      host::RoundAnswer& a = answers[i];
      auto stop = [&](BotFailure failure, std::string detail, std::int32_t slot) {
        if (p.failed && p.slot <= slot) return;
        p.failed = true;
        p.failure = failure;
        p.detail = std::move(detail);
        p.slot = clampSlot(slot);
      };
      // Seen by this process, in the slot it had reached.
      if (a.overMemory) stop(BotFailure::OutOfMemory, "", a.slot);
      if (a.state == host::RoundAnswer::State::Died) {
        if (WIFSIGNALED(a.status) && WTERMSIG(a.status) == SIGSYS)
          stop(BotFailure::Stopped, host::refusedCallReason(a.refusedCall), a.slot);
        else if (WIFSIGNALED(a.status))
          stop(BotFailure::Crashed, "signal " + std::to_string(WTERMSIG(a.status)), a.slot);
        else
          stop(BotFailure::Exited, "status " + std::to_string(WEXITSTATUS(a.status)), a.slot);
      } else if (a.state == host::RoundAnswer::State::Hung) {
        stop(BotFailure::Hung, hungText(kind == host::Round::Start, options_.eventLimitMs), a.slot);
      } else {
        switch (a.outcome) {
          case host::Outcome::Ok:
            break;
          case host::Outcome::Threw:
            stop(BotFailure::Threw, a.text, a.outcomeSlot);
            break;
          case host::Outcome::OutOfMemory:
            stop(BotFailure::OutOfMemory, "", a.outcomeSlot);
            break;
          case host::Outcome::NoModule:
            stop(BotFailure::Threw, "newAIModule returned no module", a.outcomeSlot);
            break;
          case host::Outcome::LoadFault:
            // The file passed the host's check before the match: what its
            // process reports of loading it is the bot's, and only in onStart's round.
            if (kind == host::Round::Start)
              stop(BotFailure::Stopped, "its library failed to load: " + a.text, a.outcomeSlot);
            else
              stop(BotFailure::Stopped, "it wrote a malformed answer to the host", a.outcomeSlot);
            break;
          case host::Outcome::TooManyOrders:
            stop(BotFailure::Stopped,
                 "it gave more than " + std::to_string(host::MaxCommands) + " orders in one frame",
                 a.outcomeSlot);
            break;
          case host::Outcome::TooManyFiles:
            stop(BotFailure::Stopped,
                 "it opened as many descriptors as it may (" + std::to_string(host::MaxBotFiles) + ")",
                 a.outcomeSlot);
            break;
          default:
            stop(BotFailure::Stopped, "it wrote a malformed answer to the host", a.outcomeSlot);
        }
      }
      // Its orders, checked: in slot order, each slot one of the round's, each order a known kind.
      std::int32_t last = 0;
      for (const host::CommandRecord& c : a.commands) {
        if (c.slot < last || c.slot >= slots || c.kind < 0 || c.kind >= host::OrderKindCount) {
          stop(BotFailure::Stopped, "it wrote a malformed answer to the host", c.slot < last ? last : c.slot);
          break;
        }
        last = c.slot;
        ++p.valid;
      }
      if (kind == host::Round::Start)
        p.seat->record->startMs += a.ms;
      else
        p.seat->pendingMs += a.ms;
      if (!p.failed && kind == host::Round::Tick && world_.frame % 32 == 0 &&
          p.seat->process->threads() >= host::MaxBotThreads)
        stop(BotFailure::Stopped,
             "it started more threads than it may (" + std::to_string(host::MaxBotThreads) + ")", 0);
    }
    // The first failure, by slot and then by seat, ends the round there: what
    // the bots did after it never happened in an in-process match.
    std::size_t cut = posted.size();
    for (std::size_t i = 0; i < posted.size(); ++i)
      if (posted[i].failed && (cut == posted.size() || posted[i].slot < posted[cut].slot)) cut = i;
    std::vector<std::size_t> next(posted.size(), 0);
    bool snapshotTaken = snapshotAt < 0;
    for (std::int32_t slot = 0; slot < slots; ++slot) {
      if (cut < posted.size() && slot > posted[cut].slot) break;
      if (slot == snapshotAt) {
        snapshot();
        snapshotTaken = true;
      }
      for (std::size_t i = 0; i < posted.size(); ++i) {
        if (cut < posted.size() && slot == posted[cut].slot && i > cut) break;
        const std::vector<host::CommandRecord>& commands = answers[i].commands;
        while (next[i] < posted[i].valid && commands[next[i]].slot == slot)
          apply(*posted[i].seat, commands[next[i]++]);
      }
    }
    if (!snapshotTaken) snapshot();
    if (cut < posted.size()) {
      posted[cut].seat->playing = false;
      fail(*posted[cut].seat, posted[cut].failure, posted[cut].detail);
    }
  }

  // An isolated bot's order, answered by this process's rules as the bot's own view would have.
  void apply(Seat& seat, const host::CommandRecord& c) {
    sim::OrderRecord o;
    o.order = host::OrderKinds[c.kind];
    o.frame = world_.frame;
    o.player = seat.player;
    o.unit = c.unit;
    if (c.has & host::HasTarget) o.target = c.target;
    if (c.has & host::HasTile) o.tile = BWAPI::TilePosition(c.tileX, c.tileY);
    if (c.has & host::HasPosition) o.position = BWAPI::Position(c.x, c.y);
    o.type = BWAPI::UnitType(c.type);
    o.tech = BWAPI::TechType(c.tech);
    o.upgrade = BWAPI::UpgradeType(c.upgrade);
    o.accepted = sim::answerOrder(world_, o);
    if (o.accepted) sim::acceptOrder(world_, o);
    stream_.onOrder(o);
  }

  void fail(Seat& seat, BotFailure failure, const std::string& what) {
    SeatRecord& r = *seat.record;
    r.failure = int(failure);
    r.failureFrame = world_.frame;
    copyText(r.failureText, sizeof r.failureText, printableText(what.substr(0, sizeof r.failureText - 1)));
    seat.module = nullptr;
    seat.playing = false;
    failed_ = true;
  }

  // The frame's time per bot, and the time rule: the first bot to break it
  // loses at this frame (both at once: both fail, a draw).
  void endFrame() {
    static constexpr double Thresholds[3] = {55, 1000, 10000};
    static constexpr const char* Names[3] = {"55 ms", "1 s", "10 s"};
    for (Seat& seat : seats_) {
      if (!seat.library && !seat.process) continue;
      const int n = seat.record->framesTimed.load();
      if (n < options_.maxFrames) {
        seat.frameMs[n] = float(seat.pendingMs);
        seat.record->framesTimed.store(n + 1);
      }
      for (int k = 0; k < 3; ++k) seat.over[k] += seat.pendingMs > Thresholds[k];
      seat.pendingMs = 0;
      if (options_.timeRule != TimeRule::Decide || (!seat.module && !seat.playing)) continue;
      for (int k = 0; k < 3; ++k)
        if (seat.over[k] >= options_.timeRuleFrames[k]) {
          fail(seat, BotFailure::TimeRule,
               std::to_string(seat.over[k]) + (seat.over[k] == 1 ? " frame" : " frames") + " over " +
                   Names[k]);
          break;
        }
    }
    figures();
  }

  // The viewer's snapshot of the world, when one is recorded.
  void snapshot() {
    if (!recorder_) return;
    const std::string line = recorder_->snapshot(world_);
    replay_.add(line);
    snapshotLines_.add(line);
  }

  void reportEvents() {
    std::vector<sim::WorldEvent> events;
    events.swap(world_.events);
    if (!options_.trusted) {
      events_ = std::move(events);
      round(host::Round::Events, int(events_.size()));
      return;
    }
    reportToModules(world_, events, seats_, failed_, guard());
  }

  // The players' figures as they stand, for a summary however the match ends.
  // The engine only ever adds to its tables and counts its changes, so after
  // the first call only a changed player's entries need copying.
  void figures() {
    for (int i = 0; i < 2; ++i) {
      PlayerRecord& p = record_.players[i];
      const sim::engine::PlayerStats& stats = world_.engine->stats[seats_[i].player];
      p.minerals = stats.mineralsGathered;
      p.gas = stats.gasGathered;
      p.kills = sim::engine::killScore(world_, seats_[i].player);
      p.razings = sim::engine::razingScore(world_, seats_[i].player);
      if (figuresCleared_ && stats.tableChanges == figuresChanges_[i]) continue;
      auto copy = [this](const std::map<BWAPI::UnitType, int>& from, int* into, int none) {
        if (!figuresCleared_) std::fill(into, into + RecordedTypes, none);
        for (const auto& [type, n] : from)
          if (type.id() >= 0 && type.id() < RecordedTypes) into[type.id()] = n;
      };
      copy(stats.produced, p.produced, 0);
      copy(stats.lost, p.lost, 0);
      copy(stats.firstStarted, p.firstStarted, -1);
      copy(stats.firstFinished, p.firstFinished, -1);
      figuresChanges_[i] = stats.tableChanges;
    }
    figuresCleared_ = true;
  }

  void progressLine(bool tty) {
    std::ostringstream line;
    line << "frame " << world_.frame;
    for (const sim::PlayerState& p : world_.players) {
      if (p.id == sim::NeutralPlayer) continue;
      int workers = 0, army = 0;
      for (const sim::UnitState& u : world_.units)
        if (u.exists() && u.owner == p.id && u.completed && !u.type.isBuilding()) {
          if (u.type.isWorker())
            ++workers;
          else if (u.type.canAttack())
            ++army;
        }
      line << " | P" << p.id << " " << p.race.name() << ": " << p.minerals << " minerals, " << p.gas
           << " gas, supply " << p.supplyUsed / 2 << "/" << p.supplyTotal / 2 << ", " << workers
           << " workers, " << army << " army";
    }
    if (tty) {
      *progress_ << '\r' << line.str() << "\x1b[K" << std::flush;
    } else {
      *progress_ << line.str() << '\n' << std::flush;
    }
  }

  const MatchOptions& options_;
  MatchRecord& record_;
  LineWriter replay_, snapshotLines_;
  OrderStream stream_;
  std::ostream* progress_;
  bool progressTty_;
  std::optional<SnapshotRecorder> recorder_;
  sim::World world_;
  Seat seats_[2];
  std::vector<sim::WorldEvent> events_;  // the step's, for the isolated bots' round
  host::UnitWires wires_;                // the world's unit slots as the isolated bots are sent them
  bool failed_ = false;
  int endWinner_ = 0;  // the player the end event calls the winner; 0: none
  bool figuresCleared_ = false;
  std::uint64_t figuresChanges_[2] = {0, 0};  // each player's tableChanges at the last copy
};

}  // namespace

std::string botPath(const MatchOptions& options, int seat) {
  return options.bot[seat].empty() ? besideProgram("libvantor_bot.so") : options.bot[seat];
}

std::string botName(const MatchOptions& options, int seat) {
  return options.bot[seat] == "idle" ? "idle" : botPath(options, seat);
}

std::string hungText(bool onStart, int limitMs) {
  const std::string limit =
      limitMs % 1000 == 0 ? std::to_string(limitMs / 1000) + " s" : std::to_string(limitMs) + " ms";
  return std::string(onStart ? "onStart" : "an event") + " ran past " + limit + " and was ended";
}

void writeAll(int fd, std::string_view text, const std::string& fault) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(fault + " (" + std::strerror(errno) + ")");
    done += std::size_t(n);
  }
}

void appendOrderLogLine(std::string& out, const sim::OrderRecord& order) {
  char digits[16];
  out += "{\"player\": ";
  out.append(digits, std::to_chars(digits, digits + sizeof digits, order.player).ptr);
  out += ", \"line\": ";
  sim::appendOrderLine(out, order);
  out += '}';
}

void playMatch(const MatchOptions& options, const sim::maps::MapData& map, MatchRecord& record,
               const MatchOutputs& outputs, std::ostream* progress, bool progressTty) {
  host::primeUnwinder();
  Match match(options, map, record, outputs, progress, progressTty);
  match.play();
}

std::string printableText(const std::string& text) {
  std::string out;
  const auto byte = [&](std::size_t i) -> unsigned {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned c = byte(i);
    // The character's length and the range of its second byte (RFC 3629).
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xbf;
    if (c < 0x80) {
      length = 1;
    } else if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      low = c == 0xe0 ? 0xa0 : 0x80;   // no overlong forms
      high = c == 0xed ? 0x9f : 0xbf;  // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      low = c == 0xf0 ? 0x90 : 0x80;
      high = c == 0xf4 ? 0x8f : 0xbf;  // nothing past U+10FFFF
    }
    bool whole = length == 1 || (length > 1 && byte(i + 1) >= low && byte(i + 1) <= high);
    for (std::size_t k = 2; whole && k < length; ++k) whole = byte(i + k) >= 0x80 && byte(i + k) <= 0xbf;
    if (!whole) {
      out += '?';
      ++i;
    } else if (length == 1) {
      out += c < 0x20 || c == 0x7f ? ' ' : char(c);
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace host
