// The supervisor: each match plays in a process of its own (host/match_play.cpp), which it
// watches, ending a bot event that runs past its limit, and whose shared record it reads once the
// process ends, however it ends, to charge each failure to its bot and make the summary.

#include "host/supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "host/channel.h"
#include "host/digest.h"
#include "host/library_check.h"
#include "host/match_play.h"
#include "host/match_record.h"

namespace host {
namespace {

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

std::map<std::string, int> byName(const int* counts, int none) {
  std::map<std::string, int> out;
  for (int id = 0; id < RecordedTypes; ++id)
    if (counts[id] != none) out[std::string(BWAPI::UnitType(id).name())] = counts[id];
  return out;
}

struct Failure {
  BotFailure kind = BotFailure::None;
  int frame = 0;
  std::string detail;
};

// Each failure as the result names its kind and as the summary says it, by BotFailure.
struct FailureWords {
  std::string_view name;  // "out-of-memory"
  std::string_view said;  // "its bot ran out of memory (over 1024 MB) at frame 100"
};
constexpr FailureWords Words[] = {
    {"", ""},
    {"crashed", "crashed"},
    {"threw", "threw an exception"},
    {"exited", "exited"},
    {"hung", "hung"},
    {"out-of-memory", "ran out of memory"},
    {"time-rule", "broke the time rule"},
    {"stopped", "was stopped"},
};
static_assert(std::size(Words) == std::size_t(BotFailure::Stopped) + 1, "words for every failure");

const FailureWords& wordsOf(BotFailure kind) {
  const auto i = std::size_t(kind);
  return i < std::size(Words) ? Words[i] : Words[0];
}

std::string describe(const Failure& f) {
  std::string what(wordsOf(f.kind).said);
  // An exception may carry no message; every other failure has its detail.
  if (f.kind != BotFailure::None && !(f.kind == BotFailure::Threw && f.detail.empty()))
    what += " (" + f.detail + ")";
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

MatchSummary superviseMatch(const MatchOptions& options, const sim::maps::MapData& map,
                            const std::string& mapTitle, const MatchOutputs& outputs,
                            std::ostream* progress) {
  // A file that is no bot library is refused here, unloaded; past this, its failures are its bot's.
  for (int i = 0; i < 2; ++i)
    if (options.bot[i] != "idle") checkBotLibrary(botPath(options, i));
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
    // Nothing of the same user may read or write its memory through /proc.
    if (!options.trusted) ::prctl(PR_SET_DUMPABLE, 0);
    limitAddressSpace(options);
    int status = 0;
    try {
      playMatch(options, map, record, outputs, progress, progressTty);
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
      hung.detail = hungText(event == int(BotEvent::Start), options.eventLimitMs);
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
  summary.maxFrames = options.maxFrames;
  std::string results[2];
  if (anyFailed) {
    summary.botFailed = true;
    if (failures[0].kind != BotFailure::None && failures[1].kind != BotFailure::None) {
      summary.result = "draw";
      summary.reasonCode = "both-bots-failed";
      summary.reason = "both bots failed: player 1's " + describe(failures[0]).substr(4) + "; player 2's " +
                       describe(failures[1]).substr(4);
      results[0] = results[1] = "draw";
    } else {
      const int loser = failures[0].kind != BotFailure::None ? 0 : 1;
      summary.result = "player " + std::to_string(loser + 1) + " loses";
      summary.reasonCode = "bot-failed";
      summary.winner = 2 - loser;
      summary.reason = describe(failures[loser]);
      results[loser] = "loss";
      results[1 - loser] = "win";
    }
  } else if (!record.decided) {
    summary.result = "undecided";
    summary.reasonCode = "undecided";
    summary.reason = "the match stopped before its end";
    results[0] = results[1] = "undecided";
  } else {
    summary.result = record.winner ? "player " + std::to_string(record.winner) + " wins" : "draw";
    summary.reason = record.reason;
    summary.reasonCode = record.byScore ? "frame-limit" : "buildings-lost";
    if (record.winner) summary.winner = record.winner;
    for (int i = 0; i < 2; ++i)
      results[i] = record.winner == 0 ? "draw" : record.winner == i + 1 ? "win" : "loss";
  }
  for (int i = 0; i < 2; ++i) {
    PlayerSummary p;
    p.id = i + 1;
    p.race = options.race[i];
    p.bot = botName(options, i);
    p.result = results[i];
    const PlayerRecord& stats = record.players[i];
    p.produced = byName(stats.produced, 0);
    p.lost = byName(stats.lost, 0);
    p.firstStarted = byName(stats.firstStarted, -1);
    p.firstFinished = byName(stats.firstFinished, -1);
    p.minerals = stats.minerals;
    p.gas = stats.gas;
    p.kills = stats.kills;
    p.razings = stats.razings;
    if (failures[i].kind != BotFailure::None)
      p.failure =
          PlayerFailure{std::string(wordsOf(failures[i].kind).name), failures[i].frame, failures[i].detail};
    const float* ms = frameTimesOf(&record, i, options.maxFrames);
    p.times = frameTimes(std::vector<float>(ms, ms + record.seats[i].framesTimed.load()), options);
    p.times.startMs = record.seats[i].startMs;
    summary.players.push_back(std::move(p));
  }

  return summary;
}

}  // namespace host
