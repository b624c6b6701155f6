#pragma once
// The sandbox a bot's process enters before it loads the bot: resource
// limits, no new privileges, and a seccomp filter that lets through only what
// a bot computing its orders needs (memory, threads, time, reading files,
// writing to the descriptors it was given). A refused call stops the process
// with SIGSYS; the call's number is left in the channel first, so the host
// can say what the bot tried.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct SandboxLimits {
  long long memoryLimitMb = 1024;  // the bot's heap; the address space gets room beyond it
  int slot = 0;                    // the seat
  // Where it may open files, for reading only (folders or files); where
  // Landlock is missing, every file its user may read.
  std::vector<std::string> readable;
  // The one folder it may also write in; where Landlock is missing, none.
  std::string writable;
};

constexpr int MaxBotThreads = 64;
// Run as root, the host gives each bot's process a user and group of its own,
// this plus its process id: a range no system gives out (above the
// containers' ranges, below the ids read as negative).
constexpr std::uint32_t BotUserBase = 0x70000000;
constexpr int MaxBotFiles = 64;

// Enters the sandbox; throws std::runtime_error when the filter cannot be
// installed. refused receives the number of a refused call.
void enterSandbox(const SandboxLimits& limits, std::atomic<std::int32_t>* refused);

// What a bot tried, by the call the sandbox refused: "it tried to open a
// network socket". Any number is answered (out of range: an unknown call).
std::string refusedCallReason(std::int32_t call);

}  // namespace host
