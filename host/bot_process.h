#pragma once
// The host's side of one bot's process: started from the bot host program
// (host/bot_main.cpp) with the channel's two areas, sandboxed there, and
// handed one round at a time. The host never believes what the process
// writes about anything but itself: its orders are checked again by the
// host's own rules, its progress only bounds how long the host waits, and
// how it ended is what the kernel reports of the process.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/channel.h"
#include "host/world_channel.h"

namespace host {

struct BotProcessOptions {
  std::string program;  // the bot host program
  std::string library;  // what the process loads (an absolute path)
  int player = 0;
  int slot = 0;  // 0 or 1: which seat, for its user id and its log
  long long memoryLimitMb = 1024;
  std::string logFile;  // its standard output and error; empty: discarded
  // The one folder it may write in, its working folder: made when missing;
  // empty: a fresh private one, removed with the process.
  std::string folder;
};

// How the round went for this process, as the host saw it.
struct RoundAnswer {
  enum class State { Answered, Died, Hung } state = State::Answered;
  int status = 0;         // waitpid's, when it died
  std::int32_t slot = 0;  // where it was when it died or hung
  double ms = 0;          // from handing the round over to the answer, on the host's clock
  Outcome outcome = Outcome::Ok;
  std::int32_t outcomeSlot = 0;
  std::string text;
  std::int32_t refusedCall = -1;        // the call the sandbox refused, when it died of it
  bool overMemory = false;              // it held more memory than its limit (killed if still playing)
  std::vector<CommandRecord> commands;  // copied out, not yet checked
};

class BotProcess {
 public:
  explicit BotProcess(const BotProcessOptions& options);
  BotProcess(const BotProcess&) = delete;
  BotProcess& operator=(const BotProcess&) = delete;
  ~BotProcess();

  // Where the next round's payload goes.
  PayloadWriter payload();
  // Hands the round over; the answer is awaited with awaitRounds.
  void post(Round round, int frame, std::size_t bytes);
  pid_t pid() const { return pid_; }
  // The threads the process runs now (0 when it cannot be told).
  int threads() const;
  // Whether the process holds more memory than its limit allows, read from
  // the kernel only when, at the fastest memory can be taken, the time since
  // the last reading could have brought it there.
  bool overMemory(std::int64_t nowNs);
  void kill();

 private:
  friend void awaitRounds(std::vector<BotProcess*>& processes, std::vector<RoundAnswer>& answers, int slots,
                          std::int64_t eventLimitNs);
  pid_t pid_ = -1;
  int downFd_ = -1, upFd_ = -1;
  DownHeader* down_ = nullptr;
  UpHeader* up_ = nullptr;
  std::uint32_t seq_ = 0;
  std::int64_t postedNs_ = 0;
  bool reaped_ = false;
  std::string freshFolder_;  // the private folder made for it, when none was given
  int statmFd_ = -1;         // /proc/PID/statm, read again for each reading
  std::int64_t memoryLimit_ = 0;
  std::int64_t memoryBound_ = 0, memoryRead_ = 0;  // bytes of its own memory: its bound, at the last reading
  std::int64_t memoryReadNs_ = 0;                  // when it was last read
};

// Waits for every process's answer to the round just posted: an answer, the
// process's death, or no progress within eventLimitNs for one slot (the
// process is then killed). slots bounds the round's slots.
void awaitRounds(std::vector<BotProcess*>& processes, std::vector<RoundAnswer>& answers, int slots,
                 std::int64_t eventLimitNs);

}  // namespace host
