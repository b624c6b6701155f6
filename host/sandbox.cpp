#include "host/sandbox.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace host {
namespace {

std::atomic<std::int32_t>* refusedSlot = nullptr;

// Leaves the refused call's number for the host, then lets SIGSYS end the
// process (the handler was installed to reset itself, so the signal sent
// here, delivered once the handler returns, takes its default action).
void onRefused(int, siginfo_t* info, void*) {
  if (refusedSlot) refusedSlot->store(info->si_syscall);
  ::syscall(SYS_tgkill, ::getpid(), ::gettid(), SIGSYS);
}

void limit(int resource, rlim_t value) {
  const rlimit cap{value, value};
  ::setrlimit(resource, &cap);
}

// Whether the process's user is its own: one the host gave it, or its user
// namespace maps one user alone (where the machine's maps them all).
bool ownUser() {
  if (::getuid() >= BotUserBase) return true;
  FILE* map = std::fopen("/proc/self/uid_map", "r");
  if (!map) return false;
  unsigned long long inside = 0, outside = 0, count = 0, lines = 0;
  while (std::fscanf(map, "%llu %llu %llu", &inside, &outside, &count) == 3) ++lines;
  std::fclose(map);
  return lines == 1 && count == 1;
}

// Calls a bot may make whatever their arguments.
constexpr int Allowed[] = {SCMP_SYS(read),
                           SCMP_SYS(write),
                           SCMP_SYS(readv),
                           SCMP_SYS(writev),
                           SCMP_SYS(pread64),
                           SCMP_SYS(close),
                           SCMP_SYS(fstat),
                           SCMP_SYS(newfstatat),
                           SCMP_SYS(statx),
                           SCMP_SYS(lseek),
                           SCMP_SYS(mmap),
                           SCMP_SYS(mprotect),
                           SCMP_SYS(munmap),
                           SCMP_SYS(mremap),
                           SCMP_SYS(brk),
                           SCMP_SYS(madvise),
                           SCMP_SYS(mincore),
                           SCMP_SYS(rt_sigprocmask),
                           SCMP_SYS(rt_sigreturn),
                           SCMP_SYS(sigaltstack),
                           SCMP_SYS(futex),
                           SCMP_SYS(futex_waitv),
                           SCMP_SYS(set_robust_list),
                           SCMP_SYS(get_robust_list),
                           SCMP_SYS(rseq),
                           SCMP_SYS(set_tid_address),
                           SCMP_SYS(gettid),
                           SCMP_SYS(getpid),
                           SCMP_SYS(getppid),
                           SCMP_SYS(getuid),
                           SCMP_SYS(geteuid),
                           SCMP_SYS(getgid),
                           SCMP_SYS(getegid),
                           SCMP_SYS(sched_yield),
                           SCMP_SYS(sched_getaffinity),
                           SCMP_SYS(sched_getparam),
                           SCMP_SYS(sched_getscheduler),
                           SCMP_SYS(nanosleep),
                           SCMP_SYS(pause),
                           SCMP_SYS(clock_nanosleep),
                           SCMP_SYS(clock_gettime),
                           SCMP_SYS(clock_getres),
                           SCMP_SYS(gettimeofday),
                           SCMP_SYS(time),
                           SCMP_SYS(exit),
                           SCMP_SYS(exit_group),
                           SCMP_SYS(readlink),
                           SCMP_SYS(readlinkat),
                           SCMP_SYS(access),
                           SCMP_SYS(faccessat),
                           SCMP_SYS(faccessat2),
                           SCMP_SYS(getcwd),
                           SCMP_SYS(getrandom),
                           SCMP_SYS(uname),
                           SCMP_SYS(fcntl),
                           SCMP_SYS(dup),
                           SCMP_SYS(dup3),
                           SCMP_SYS(poll),
                           SCMP_SYS(ppoll),
                           SCMP_SYS(select),
                           SCMP_SYS(pselect6),
                           SCMP_SYS(pipe2),
                           SCMP_SYS(eventfd2),
                           SCMP_SYS(epoll_create1),
                           SCMP_SYS(epoll_ctl),
                           SCMP_SYS(epoll_wait),
                           SCMP_SYS(epoll_pwait),
                           SCMP_SYS(membarrier),
                           SCMP_SYS(getdents64),
                           SCMP_SYS(sysinfo),
                           SCMP_SYS(restart_syscall),
                           SCMP_SYS(getrusage),
                           SCMP_SYS(times),
                           SCMP_SYS(getrlimit),
                           SCMP_SYS(sched_get_priority_max),
                           SCMP_SYS(sched_get_priority_min)};

// Landlock's truncation right (its third version), which Debian 12's headers
// do not have yet.
constexpr std::uint64_t AccessTruncate = std::uint64_t(1) << 14;

// What keeping files in its folder takes, once Landlock bounds where: no
// links, no changes of owner or mode, no truncation by path.
constexpr int FolderCalls[] = {
    SCMP_SYS(open),      SCMP_SYS(openat),    SCMP_SYS(creat),    SCMP_SYS(mkdir),     SCMP_SYS(mkdirat),
    SCMP_SYS(rmdir),     SCMP_SYS(unlink),    SCMP_SYS(unlinkat), SCMP_SYS(rename),    SCMP_SYS(renameat),
    SCMP_SYS(renameat2), SCMP_SYS(ftruncate), SCMP_SYS(fsync),    SCMP_SYS(fdatasync), SCMP_SYS(fallocate)};

// Files the bot may open: for reading only beneath the folders given (its
// library's, the host program's, the system's libraries and settings, /proc
// and the CPU list), and for writing only in its own folder, so that no
// replay, log or other file of the machine is open to it. No links, devices,
// pipes or sockets are made anywhere. False where the kernel has no Landlock:
// then the other walls keep every file from being written.
bool restrictFiles(const std::vector<std::string>& readable, const std::string& writable) {
  std::uint64_t handled =
      LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
      LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
      LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
      LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
      LANDLOCK_ACCESS_FS_MAKE_SYM;
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return false;
  if (abi >= 2) handled |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) handled |= AccessTruncate;
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = handled;
  const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) return false;
  auto add = [&](const std::string& path, std::uint64_t access) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    landlock_path_beneath_attr beneath{};
    // A file's rule may hold only what can be done to a file.
    beneath.allowed_access =
        folder ? access : access & (LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE);
    beneath.parent_fd = fd;
    ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
    ::close(fd);
  };
  for (const std::string& path : readable)
    add(path, LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR);
  if (!writable.empty())
    add(writable, handled & (LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR |
                             LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG |
                             LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                             LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REFER | AccessTruncate));
  const int restricted = int(::syscall(SYS_landlock_restrict_self, ruleset, 0));
  ::close(ruleset);
  if (restricted != 0) throw std::runtime_error("landlock: cannot restrict the files");
  return true;
}

// One argument's test (libseccomp's SCMP_A* macros are C compound literals).
scmp_arg_cmp argument(unsigned index, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
  return scmp_arg_cmp{index, op, a, b};
}

void allow(scmp_filter_ctx filter, int call, std::vector<scmp_arg_cmp> args = {}) {
  if (seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, unsigned(args.size()), args.data()) != 0)
    throw std::runtime_error("seccomp: cannot add a rule for call " + std::to_string(call));
}

}  // namespace

void enterSandbox(const SandboxLimits& limits, std::atomic<std::int32_t>* refused) {
  refusedSlot = refused;
  struct sigaction action {};
  action.sa_sigaction = onRefused;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  ::sigaction(SIGSYS, &action, nullptr);

  // Bounded threads, descriptors, file sizes and CPU; the address space gets
  // room for twice the heap limit (the check itself is the heap's, after each event).
#ifndef VANTOR_SANITIZE  // the sanitizer runtime reserves terabytes of address space
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  limit(RLIMIT_AS, rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) +
                       rlim_t(2 * limits.memoryLimitMb + 1024) * (rlim_t(1) << 20));
#endif
  // Threads: RLIMIT_NPROC counts every process of the user, so it bounds the
  // bot's threads only under a user of its own (given by a host run as root,
  // or in a user namespace of its own); else they are bounded by the address
  // space, each with its stack. Either way the host counts them and stops a
  // bot past MaxBotThreads.
  if (ownUser()) limit(RLIMIT_NPROC, MaxBotThreads);
  limit(RLIMIT_NOFILE, MaxBotFiles);
  limit(RLIMIT_FSIZE, rlim_t(64) << 20);
  limit(RLIMIT_CORE, 0);
  (void)limits.slot;
  ::prctl(PR_SET_DUMPABLE, 0);
  // No capabilities, even run as root: none to pass the checks that keep a
  // process from reading another's memory through /proc.
  for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2] = {};
  if (::syscall(SYS_capset, &header, none) != 0) throw std::runtime_error("cannot drop capabilities");
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) throw std::runtime_error("cannot set no_new_privs");
  const bool filesRestricted = restrictFiles(limits.readable, limits.writable);

  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_TRAP);
  if (!filter) throw std::runtime_error("seccomp: cannot make a filter");
  try {
    for (const int call : Allowed) allow(filter, call);
    if (filesRestricted) {
      // Landlock decides where files are written: in the bot's own folder only.
      for (const int call : FolderCalls) allow(filter, call);
    } else {
      // Files open for reading only: no file is made, changed or written.
      const scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
      allow(filter, SCMP_SYS(openat), {argument(2, SCMP_CMP_MASKED_EQ, writing, 0)});
      allow(filter, SCMP_SYS(open), {argument(1, SCMP_CMP_MASKED_EQ, writing, 0)});
    }
    // Threads, never processes.
    allow(filter, SCMP_SYS(clone), {argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    // Signals to itself only, and SIGSYS stays the sandbox's.
    const scmp_datum_t self = scmp_datum_t(::getpid());
    allow(filter, SCMP_SYS(kill), {argument(0, SCMP_CMP_EQ, self)});
    allow(filter, SCMP_SYS(tgkill), {argument(0, SCMP_CMP_EQ, self)});
    allow(filter, SCMP_SYS(rt_sigaction), {argument(0, SCMP_CMP_NE, SIGSYS)});
    // Reading limits, naming threads and asking whether a descriptor is a terminal.
    allow(filter, SCMP_SYS(prlimit64), {argument(2, SCMP_CMP_EQ, 0)});
    allow(filter, SCMP_SYS(prctl), {argument(0, SCMP_CMP_EQ, PR_SET_NAME)});
    allow(filter, SCMP_SYS(prctl), {argument(0, SCMP_CMP_EQ, PR_GET_NAME)});
    allow(filter, SCMP_SYS(ioctl), {argument(1, SCMP_CMP_EQ, TCGETS)});
    // clone3's arguments cannot be read by a filter: it is refused as unknown,
    // and the C library falls back to clone.
    if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) != 0)
      throw std::runtime_error("seccomp: cannot add a rule for clone3");
    if (seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) != 0)
      throw std::runtime_error("seccomp: cannot synchronise threads");
    if (seccomp_load(filter) != 0) throw std::runtime_error("seccomp: cannot load the filter");
  } catch (...) {
    seccomp_release(filter);
    throw;
  }
  seccomp_release(filter);
}

std::string refusedCallReason(std::int32_t call) {
  struct Kind {
    std::vector<int> calls;
    const char* reason;
  };
  static const Kind kinds[] = {
      {{SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen),
        SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(sendto), SCMP_SYS(sendmsg), SCMP_SYS(recvfrom)},
       "it tried to open a network socket"},
      {{SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(clone)}, "it tried to start a process"},
      {{SCMP_SYS(execve), SCMP_SYS(execveat)}, "it tried to run a program"},
      {{SCMP_SYS(open),      SCMP_SYS(openat),    SCMP_SYS(openat2),   SCMP_SYS(creat),
        SCMP_SYS(unlink),    SCMP_SYS(unlinkat),  SCMP_SYS(rename),    SCMP_SYS(renameat),
        SCMP_SYS(renameat2), SCMP_SYS(mkdir),     SCMP_SYS(mkdirat),   SCMP_SYS(rmdir),
        SCMP_SYS(link),      SCMP_SYS(linkat),    SCMP_SYS(symlink),   SCMP_SYS(symlinkat),
        SCMP_SYS(truncate),  SCMP_SYS(ftruncate), SCMP_SYS(fallocate), SCMP_SYS(chmod),
        SCMP_SYS(fchmod),    SCMP_SYS(fchmodat),  SCMP_SYS(chown),     SCMP_SYS(fchown),
        SCMP_SYS(fchownat)},
       "it tried to write a file"},
      {{SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(tkill), SCMP_SYS(rt_sigqueueinfo),
        SCMP_SYS(rt_tgsigqueueinfo), SCMP_SYS(pidfd_send_signal)},
       "it tried to send a signal to another process"},
      {{SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(pidfd_getfd)},
       "it tried to reach into another process"},
      {{SCMP_SYS(rt_sigaction)}, "it tried to take over the sandbox's signal"},
      {{SCMP_SYS(setrlimit), SCMP_SYS(prlimit64)}, "it tried to change its limits"},
  };
  for (const Kind& kind : kinds)
    for (const int c : kind.calls)
      if (c == call) return kind.reason;
  if (call < 0 || call > 4096) return "it made a system call the sandbox refuses";
  char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call);
  const std::string what = name ? std::string(name) : "number " + std::to_string(call);
  std::free(name);
  return "it made a system call the sandbox refuses (" + what + ")";
}

}  // namespace host
