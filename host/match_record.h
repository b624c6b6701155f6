#pragma once
// What a match's process shares with the process that supervises it: which bot
// is in which event since when, the running digest, the players' figures and
// every frame time. The supervisor reads it while the match runs (to end an
// event that runs past its limit) and after the process ends, however it
// ended, to write the summary. Plain data in one shared mapping.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace host {

enum class BotEvent : int { None = 0, Start, Frame, UnitCreated, UnitDestroyed, End };

// How a bot's game ended early, if it did.
// Stopped: its sandbox or the host ended it for something it may not do.
enum class BotFailure : int { None = 0, Crashed, Threw, Exited, Hung, OutOfMemory, TimeRule, Stopped };

constexpr int RecordedTypes = 256;  // unit type ids the figures keep

struct PlayerRecord {
  int produced[RecordedTypes];
  int lost[RecordedTypes];
  int firstStarted[RecordedTypes];  // -1: never
  int firstFinished[RecordedTypes];
  long long minerals, gas;
  long long kills, razings;  // the scores: enemy units killed and buildings razed, by their price
};

struct SeatRecord {
  // The event running now; serial changes with every event, so that a start
  // time read between two events is never taken for the running one's.
  std::atomic<int> event;
  std::atomic<std::uint64_t> serial;
  std::atomic<std::int64_t> eventStartNs;  // CLOCK_MONOTONIC
  std::atomic<int> eventFrame;
  std::atomic<int> framesTimed;  // frame times written so far
  double startMs;                // onStart
  int failure;                   // BotFailure, set by the match process itself
  int failureFrame;
  char failureText[256];
};

struct MatchRecord {
  std::atomic<int> phase;  // MatchPhase
  char setupFault[1024];   // the message when phase is SetupFault
  std::atomic<int> frame;
  std::atomic<std::uint64_t> digest;
  std::atomic<std::uint64_t> orders;
  SeatRecord seats[2];
  PlayerRecord players[2];
  int winner;  // the engine's outcome once Finished: 0 for a draw
  int decided;
  int byScore;  // decided at the frame limit
  char reason[256];
  // Followed in the mapping by 2 x maxFrames floats: each seat's frame times in ms.
};

enum class MatchPhase : int { Loading = 0, SetupFault, Playing, Finished };

inline float* frameTimesOf(MatchRecord* record, int seat, int maxFrames) {
  return reinterpret_cast<float*>(record + 1) + std::size_t(seat) * std::size_t(maxFrames);
}

inline void copyText(char* into, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(into, text.data(), n);
  into[n] = '\0';
}

}  // namespace host
