#pragma once
// The narrow channel between the match host and one bot's process: two
// shared areas and two futex words. The host writes its player's world into
// the down area (mapped read-only in the bot's process) and hands the round
// over by bumping down.seq; the bot's process answers with the orders its
// bot gave, in the up area, and bumps up.seq. The host reads the up area as
// untrusted input: every count and field is checked before use.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace host {

// What the host asks for in one round.
enum class Round : std::uint32_t {
  Start = 1,   // load the library, newAIModule (slot 0), onStart (slot 1)
  Events = 2,  // the step's unit events, one slot per world event (its index)
  Tick = 3,    // onFrame (slot 0)
  End = 4,     // the match is over (slot 0); after the world, an int: whether this player won
};

struct DownHeader {
  std::atomic<std::uint32_t> seq;  // bumped by the host when a round is ready
  std::uint32_t round;             // Round
  std::int32_t frame;
  std::uint32_t bytes;  // of the payload that follows the header
  // Set while the host sleeps on the answer's word, so that the bot's process
  // makes the wake call only then (most rounds are caught by a short spin).
  std::atomic<std::uint32_t> hostAsleep;
};

// How a bot's round ended, as its own process tells it (believed only about
// itself: a forged failure only loses its own game).
enum class Outcome : std::int32_t {
  Ok = 0,
  Threw,
  OutOfMemory,
  NoModule,
  LoadFault,
  TooManyOrders,
  TooManyFiles
};

struct UpHeader {
  std::atomic<std::uint32_t> seq;     // set to the round's seq when the answer is complete
  std::atomic<std::uint32_t> orders;  // command records written so far this round
  std::atomic<std::int32_t> slot;     // the slot being played now (progress, for the watchdog)
  std::atomic<std::int32_t> syscall;  // the call the sandbox refused, -1 for none
  std::atomic<std::uint32_t> asleep;  // the bot's process sleeps on down.seq (as hostAsleep)
  std::int32_t outcome;               // Outcome
  std::int32_t outcomeSlot;
  char text[256];  // an exception's message, a load fault
};

// One order, as the bot's process passes it back.
struct CommandRecord {
  std::int32_t slot;
  std::int32_t unit;
  std::int32_t kind;  // index into OrderKinds
  std::int32_t has;   // HasTarget | HasTile | HasPosition
  std::int32_t target;
  std::int32_t tileX, tileY;
  std::int32_t x, y;
  std::int32_t type, tech, upgrade;
};

constexpr std::int32_t HasTarget = 1, HasTile = 2, HasPosition = 4;

inline constexpr const char* OrderKinds[] = {
    "attack", "build", "buildAddon", "train", "morph",      "research",           "upgrade",
    "repair", "siege", "unsiege",    "lift",  "rightClick", "cancelConstruction", "useTech"};
constexpr int OrderKindCount = int(sizeof OrderKinds / sizeof OrderKinds[0]);

// The areas' sizes: the down area holds the largest map and every unit slot
// once; the up area a frame's orders up to MaxCommands.
constexpr std::size_t DownBytes = std::size_t(64) << 20;
constexpr std::size_t MaxCommands = std::size_t(1) << 17;
constexpr std::size_t UpBytes = sizeof(UpHeader) + 64 + MaxCommands * sizeof(CommandRecord);

inline CommandRecord* commandsOf(UpHeader* up) {
  return reinterpret_cast<CommandRecord*>(reinterpret_cast<char*>(up) + sizeof(UpHeader) + 64);
}
inline const std::uint8_t* payloadOf(const DownHeader* down) {
  return reinterpret_cast<const std::uint8_t*>(down) + 64;
}
inline std::uint8_t* payloadOf(DownHeader* down) { return reinterpret_cast<std::uint8_t*>(down) + 64; }
constexpr std::size_t DownPayloadBytes = DownBytes - 64;

// The descriptors a bot's process finds at start.
constexpr int DownFd = 3, UpFd = 4;

// Futex waits and wakes on a word of a shared mapping.
inline void futexWake(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}
// Waits while word holds seen, at most timeoutNs (negative: no bound).
inline void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen, std::int64_t timeoutNs) {
  timespec t{};
  if (timeoutNs >= 0) {
    t.tv_sec = time_t(timeoutNs / 1'000'000'000);
    t.tv_nsec = long(timeoutNs % 1'000'000'000);
  }
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, seen,
            timeoutNs >= 0 ? &t : nullptr, nullptr, 0);
}

inline std::int64_t monotonicNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace host
