// The bot host program: one bot's process. Started by the match host with the
// channel's areas on descriptors 3 (read-only) and 4, in FOLDER (the one place
// it may write), it enters the sandbox, then loads and plays its bot one round
// at a time.
//   vantor_bot_host LIBRARY PLAYER MEMORY_LIMIT_MB SLOT FOLDER

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "host/bot_client.h"
#include "host/sandbox.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: vantor_bot_host LIBRARY PLAYER MEMORY_LIMIT_MB SLOT FOLDER\n");
    return 2;
  }
  void* down = ::mmap(nullptr, host::DownBytes, PROT_READ, MAP_SHARED, host::DownFd, 0);
  void* up = ::mmap(nullptr, host::UpBytes, PROT_READ | PROT_WRITE, MAP_SHARED, host::UpFd, 0);
  if (down == MAP_FAILED || up == MAP_FAILED) {
    std::perror("vantor_bot_host: the channel");
    return 2;
  }
  auto* upHeader = static_cast<host::UpHeader*>(up);
  try {
    host::primeUnwinder();
    host::SandboxLimits limits{std::atoll(argv[3]), std::atoi(argv[4]), {}, argv[5]};
    // The bot's own folder (as named and as its link leads), this program's
    // (the heap meter), and what the loader and the C++ runtime read.
    std::error_code error;
    const std::filesystem::path library(argv[1]);
    limits.readable = {library.parent_path().string(),
                       std::filesystem::canonical(library, error).parent_path().string(),
                       std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string(),
                       "/usr",
                       "/lib",
                       "/lib64",
                       "/etc/ld.so.cache",
                       "/etc/localtime",
                       "/proc",
                       "/sys/devices/system/cpu",
                       "/dev/null",
                       "/dev/urandom"};
    host::enterSandbox(limits, &upHeader->syscall);
    host::BotClient client(static_cast<host::DownHeader*>(down), upHeader, argv[1], std::atoi(argv[2]),
                           std::atoll(argv[3]));
    client.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vantor_bot_host: %s\n", e.what());
    return 1;
  }
}
