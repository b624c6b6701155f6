#include "host/bot_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "host/sandbox.h"

extern char** environ;

namespace host {
namespace {

std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

int sharedArea(const char* name, std::size_t bytes) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw systemError("memfd_create");
  if (::ftruncate(fd, off_t(bytes)) != 0) {
    ::close(fd);
    throw systemError("ftruncate");
  }
  return fd;
}

void* mapArea(int fd, std::size_t bytes) {
  void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) throw systemError("mmap");
  return at;
}

// The few settings the process may see: the sanitizers' own, with no leak
// check at its exit (which would need calls the sandbox refuses).
std::vector<std::string> childEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("UBSAN_OPTIONS=", 0) == 0) env.push_back(entry);
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) env.push_back(entry + ":detect_leaks=0");
  }
  if (std::none_of(env.begin(), env.end(),
                   [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; }))
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// Where a file cannot be read by a user of no group of its owner's: the file
// or a folder above it; empty when it can.
std::string unreadableByOthers(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(path, error);
  if (error) return "";  // the load itself will say what is wrong
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !(info.st_mode & S_IROTH)) return file.string();
  for (std::filesystem::path dir = file.parent_path();; dir = dir.parent_path()) {
    if (::stat(dir.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return dir.string();
    if (dir == dir.parent_path()) break;
  }
  return "";
}

// The memory a process holds of its own, in bytes: resident pages less those
// shared with files and other processes (its libraries' code, the channel).
std::int64_t ownMemory(int statm) {
  char text[128];
  const ssize_t n = statm >= 0 ? ::pread(statm, text, sizeof text - 1, 0) : -1;
  if (n <= 0) return 0;
  text[n] = '\0';
  long long size = 0, resident = 0, shared = 0;
  if (std::sscanf(text, "%lld %lld %lld", &size, &resident, &shared) != 3) return 0;
  return std::max(0LL, resident - shared) * ::sysconf(_SC_PAGESIZE);
}

// Room beside the limit for what the bot's process holds that its heap does
// not: its libraries' own pages, thread stacks, the growing replica. In the
// default build the heap's exact figure decides first for what the bot allocates.
constexpr std::int64_t MemoryRoom = std::int64_t(16) << 20;
// Bytes a process could add to its memory per nanosecond, beyond what faulting
// in pages on every core takes: the time between readings bounds the growth.
constexpr std::int64_t FastestGrowth = 256;

// Writes text to a file with async-signal-safe calls alone (between fork and exec).
bool writeFile(const char* path, const char* text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const std::size_t n = std::strlen(text);
  const bool written = ::write(fd, text, n) == ssize_t(n);
  ::close(fd);
  return written;
}

// Where the process finds its library's folder when it is handed over as a
// descriptor (the next one holds its program until the exec).
constexpr int LibraryFd = UpFd + 1;

// futex_waitv: one wait for any of several words (Linux 5.16).
struct FutexWaitv {
  std::uint64_t val;
  std::uint64_t uaddr;
  std::uint32_t flags;
  std::uint32_t reserved;
};
constexpr long FutexWaitvCall = 449;
constexpr std::uint32_t Futex32 = 2;
// Pauses spent looking for an answer before sleeping on the words.
constexpr int HostSpins = 1000;

}  // namespace

BotProcess::BotProcess(const BotProcessOptions& options) {
  // Run as root, the process takes a user of its own, which must still read
  // its library and run its program: where a folder above one is closed to
  // others, through a descriptor opened here (of the library's folder, so that
  // it keeps its name and finds what lies beside it), the rest being open to them.
  const bool dropping = ::geteuid() == 0;
  std::string library = options.library;
  struct Descriptors {
    int library = -1, program = -1;
    ~Descriptors() {
      if (library >= 0) ::close(library);
      if (program >= 0) ::close(program);
    }
  } passed;
  if (dropping) {
    for (const std::string* file : {&options.library, &options.program}) {
      const std::string unreadable = unreadableByOthers(*file);
      if (unreadable.empty()) continue;
      // The library by the name it was given (a link's), in the folder that holds that name.
      const std::filesystem::path given = std::filesystem::absolute(*file);
      const bool isLibrary = file == &options.library;
      struct stat info {};
      std::string closed;
      if (unreadable == std::filesystem::weakly_canonical(given).string())
        closed = unreadable;
      else if (isLibrary && (::stat(given.parent_path().c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)))
        closed = given.parent_path().string();
      if (!closed.empty())
        throw std::invalid_argument(*file +
                                    ": the bot's process, which runs as a user of its own, cannot read it (" +
                                    closed + " is not open to others)");
      int& fd = isLibrary ? passed.library : passed.program;
      fd = ::open(isLibrary ? given.parent_path().c_str() : given.c_str(),
                  (isLibrary ? O_RDONLY | O_DIRECTORY : O_PATH) | O_CLOEXEC);
      if (fd < 0) throw std::invalid_argument(*file + ": cannot open it (" + std::strerror(errno) + ")");
      if (isLibrary) library = "/proc/self/fd/" + std::to_string(LibraryFd) + "/" + given.filename().string();
    }
  }
  downFd_ = sharedArea("vantor-down", DownBytes);
  upFd_ = sharedArea("vantor-up", UpBytes);
  down_ = static_cast<DownHeader*>(mapArea(downFd_, DownBytes));
  up_ = new (mapArea(upFd_, UpBytes)) UpHeader();
  up_->syscall.store(-1);
  // The process may only read what the host writes for it.
  const int readOnly = ::open(("/proc/self/fd/" + std::to_string(downFd_)).c_str(), O_RDONLY | O_CLOEXEC);
  if (readOnly < 0) throw systemError("reopening the channel");
  const int log = options.logFile.empty()
                      ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                      : ::open(options.logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) {
    ::close(readOnly);
    throw std::invalid_argument(options.logFile + ": cannot write the bot's log (" + std::strerror(errno) +
                                ")");
  }
  const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::string folder = options.folder;
  if (folder.empty()) {
    std::string name = (std::filesystem::temp_directory_path() / "vantor-bot-XXXXXX").string();
    if (!::mkdtemp(name.data())) throw systemError("making the bot's folder");
    folder = freshFolder_ = name;
  } else {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
      throw std::invalid_argument(folder + ": cannot make the bot's folder (" + error.message() + ")");
  }
  folder = std::filesystem::absolute(folder).string();
  // Not followed if a link: the folder itself, which the process is given.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd < 0)
    throw std::invalid_argument(folder + ": cannot use the bot's folder (" + std::strerror(errno) + ")");
  std::vector<std::string> words{options.program,
                                 library,
                                 std::to_string(options.player),
                                 std::to_string(options.memoryLimitMb),
                                 std::to_string(options.slot),
                                 folder};
  std::vector<std::string> env = childEnvironment();
  std::vector<char*> argv = pointers(words), envp = pointers(env);
  // Not root: the process's own user namespace maps this user alone.
  const std::string uidMap = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1";
  const std::string gidMap = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1";

  const pid_t pid = ::fork();
  if (pid < 0) {
    const std::runtime_error error = systemError("fork");
    if (!freshFolder_.empty()) std::filesystem::remove_all(freshFolder_);
    throw error;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec.
    ::setpgid(0, 0);
    if (dropping) {
      // A user and group of its own, no other groups: its threads are then
      // bounded by the per-user limit, and nothing of another user is its.
      const auto id = std::uint32_t(BotUserBase + std::uint32_t(::getpid()));
      if (::fchown(folderFd, id, id) != 0 || ::syscall(SYS_setgroups, 0, nullptr) != 0 ||
          ::syscall(SYS_setresgid, id, id, id) != 0 || ::syscall(SYS_setresuid, id, id, id) != 0)
        ::_exit(126);
    } else if (::syscall(SYS_unshare, CLONE_NEWUSER) == 0) {
      // A user namespace of its own, where the per-user limit counts this
      // process's threads alone; its user and group are the same in it. Its
      // maps are its own to write only while it may be traced, for that moment.
      ::prctl(PR_SET_DUMPABLE, 1);
      if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", uidMap.c_str()) ||
          !writeFile("/proc/self/gid_map", gidMap.c_str()))
        ::_exit(126);
      ::prctl(PR_SET_DUMPABLE, 0);
    }
    // After the change of user, which clears it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::fchdir(folderFd) != 0) ::_exit(126);
    const int ro = ::fcntl(readOnly, F_DUPFD, 10), up = ::fcntl(upFd_, F_DUPFD, 10);
    const int out = ::fcntl(log, F_DUPFD, 10), in = ::fcntl(devnull, F_DUPFD, 10);
    const int lib = passed.library >= 0 ? ::fcntl(passed.library, F_DUPFD, 10) : -1;
    const int prog = passed.program >= 0 ? ::fcntl(passed.program, F_DUPFD, 10) : -1;
    if (ro < 0 || up < 0 || out < 0 || in < 0 || (lib < 0) != (passed.library < 0) ||
        (prog < 0) != (passed.program < 0))
      ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::dup2(ro, DownFd);
    ::dup2(up, UpFd);
    if (lib >= 0) ::dup2(lib, LibraryFd);
    if (prog >= 0) ::dup3(prog, LibraryFd + 1, O_CLOEXEC);
    ::close_range(prog >= 0 ? LibraryFd + 2 : lib >= 0 ? LibraryFd + 1 : UpFd + 1, ~0U, 0);
    if (prog >= 0)
      ::syscall(SYS_execveat, LibraryFd + 1, "", argv.data(), envp.data(), AT_EMPTY_PATH);
    else
      ::execve(options.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(readOnly);
  ::close(log);
  ::close(folderFd);
  if (devnull >= 0) ::close(devnull);
  pid_ = pid;
  statmFd_ = ::open(("/proc/" + std::to_string(pid) + "/statm").c_str(), O_RDONLY | O_CLOEXEC);
  memoryLimit_ = std::int64_t(options.memoryLimitMb) << 20;
}

BotProcess::~BotProcess() {
  kill();
  if (!reaped_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::munmap(down_, DownBytes);
  ::munmap(up_, UpBytes);
  ::close(downFd_);
  ::close(upFd_);
  if (statmFd_ >= 0) ::close(statmFd_);
  if (!freshFolder_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(freshFolder_, error);
  }
}

void BotProcess::kill() {
  if (reaped_ || pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

PayloadWriter BotProcess::payload() { return PayloadWriter(payloadOf(down_), DownPayloadBytes); }

void BotProcess::post(Round round, int frame, std::size_t bytes) {
  if (seq_ == 0) {
    // Before its first round the process runs this program's code alone: what
    // it holds once it waits for that round is the host's part, not the bot's.
    const std::int64_t until = monotonicNs() + 10'000'000'000;
    while (!up_->asleep.load() && monotonicNs() < until) {
      siginfo_t info{};
      if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) break;
      timespec pause{0, 100'000};
      ::nanosleep(&pause, nullptr);
    }
    memoryRead_ = ownMemory(statmFd_);
    memoryReadNs_ = monotonicNs();
    memoryBound_ = memoryRead_ + memoryLimit_ + MemoryRoom;
  }
  down_->round = std::uint32_t(round);
  down_->frame = frame;
  down_->bytes = std::uint32_t(bytes);
  up_->orders.store(0, std::memory_order_relaxed);
  up_->slot.store(0, std::memory_order_relaxed);
  up_->outcome = 0;
  postedNs_ = monotonicNs();
  down_->seq.store(++seq_);
  if (up_->asleep.load()) futexWake(down_->seq);
}

bool BotProcess::overMemory(std::int64_t nowNs) {
  if (statmFd_ < 0 || (nowNs - memoryReadNs_) * FastestGrowth < memoryBound_ - memoryRead_) return false;
  memoryRead_ = ownMemory(statmFd_);
  memoryReadNs_ = nowNs;
  return memoryRead_ > memoryBound_;
}

int BotProcess::threads() const {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid_));
  FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  char text[1024];
  const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[n] = '\0';
  // Field 20, counted after the command name's closing parenthesis (field 2).
  const char* at = std::strrchr(text, ')');
  if (!at) return 0;
  int field = 2;
  for (++at; *at && field < 20; ++at)
    if (*at == ' ') ++field;
  return std::atoi(at);
}

void awaitRounds(std::vector<BotProcess*>& processes, std::vector<RoundAnswer>& answers, int slots,
                 std::int64_t eventLimitNs) {
  const std::size_t n = processes.size();
  answers.assign(n, RoundAnswer{});
  std::vector<bool> done(n, false);
  std::vector<std::int32_t> lastSlot(n, 0);
  std::vector<std::uint32_t> seen(n, 0);  // each word as last read, what the wait waits to change
  std::vector<std::int64_t> progressNs(n, 0);
  for (std::size_t i = 0; i < n; ++i) progressNs[i] = processes[i]->postedNs_;
  const std::int64_t bound = eventLimitNs * std::max(1, slots);
  auto take = [&](std::size_t i) {
    BotProcess& p = *processes[i];
    RoundAnswer& a = answers[i];
    const UpHeader& up = *p.up_;
    a.slot = up.slot.load(std::memory_order_acquire);
    a.outcome = Outcome(up.outcome);
    a.outcomeSlot = up.outcomeSlot;
    char text[sizeof up.text + 1];
    std::memcpy(text, up.text, sizeof up.text);
    text[sizeof up.text] = '\0';
    a.text = text;
    a.refusedCall = up.syscall.load();
    const std::size_t count = std::min<std::size_t>(up.orders.load(std::memory_order_acquire), MaxCommands);
    const CommandRecord* records = commandsOf(p.up_);
    a.commands.assign(records, records + count);
    done[i] = true;
  };
  std::size_t pending = n;
  int spins = 0;
  while (pending > 0) {
    // The clock is read only once an answer has come or the spin is over.
    std::int64_t now = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (done[i]) continue;
      BotProcess& p = *processes[i];
      seen[i] = p.up_->seq.load(std::memory_order_acquire);
      if (seen[i] == p.seq_) {
        if (now == 0) now = monotonicNs();
        answers[i].ms = double(now - p.postedNs_) / 1e6;
        take(i);
        answers[i].overMemory = p.overMemory(now);
        --pending;
        continue;
      }
      if (spins < HostSpins) continue;
      if (now == 0) now = monotonicNs();
      int status = 0;
      if (::waitpid(p.pid_, &status, WNOHANG) == p.pid_) {
        p.reaped_ = true;
        answers[i].ms = double(now - p.postedNs_) / 1e6;
        take(i);
        answers[i].state = RoundAnswer::State::Died;
        answers[i].status = status;
        --pending;
        continue;
      }
      if (p.overMemory(now)) {
        p.kill();
        answers[i].ms = double(now - p.postedNs_) / 1e6;
        take(i);
        answers[i].overMemory = true;
        --pending;
        continue;
      }
      const std::int32_t slot = p.up_->slot.load(std::memory_order_relaxed);
      if (slot != lastSlot[i]) {
        lastSlot[i] = slot;
        progressNs[i] = now;
      }
      if (now - progressNs[i] > eventLimitNs || now - p.postedNs_ > bound) {
        p.kill();
        answers[i].ms = double(now - p.postedNs_) / 1e6;
        take(i);
        answers[i].state = RoundAnswer::State::Hung;
        --pending;
      }
    }
    if (pending == 0) break;
    if (spins < HostSpins) {
      ++spins;
      __builtin_ia32_pause();
      continue;
    }
    // Asleep until an answer, or 5 ms to look at the processes again.
    FutexWaitv waits[2];
    unsigned count = 0;
    for (std::size_t i = 0; i < n; ++i) processes[i]->down_->hostAsleep.store(1);
    for (std::size_t i = 0; i < n && count < 2; ++i)
      if (!done[i] && processes[i]->up_->seq.load() != processes[i]->seq_)
        waits[count++] = {seen[i], reinterpret_cast<std::uint64_t>(&processes[i]->up_->seq), Futex32, 0};
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += 5'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1'000'000'000;
    }
    // Asleep only when no answer came since the words were last read.
    if (count == pending && ::syscall(FutexWaitvCall, waits, count, 0, &deadline, CLOCK_MONOTONIC) < 0 &&
        errno == ENOSYS) {
      timespec pause{0, 200'000};
      ::nanosleep(&pause, nullptr);
    }
    for (std::size_t i = 0; i < n; ++i) processes[i]->down_->hostAsleep.store(0);
  }
}

}  // namespace host
