#pragma once
// One match stepped from Python: the engine and views `vantor match` plays
// with, in this process. Bots are trusted here: each is loaded from its shared
// library into a link-map namespace of its own (so two players, or two
// matches at once, share neither its globals nor the C library's generator) and
// called on this thread, without the match command's supervisor, limits or
// time rule. An agent seat has a view and no bot: whoever holds the match
// gives its orders between steps, through the same legality rules and latency
// compensation a bot's orders go through.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/digest.h"
#include "sim/game_view.h"
#include "sim/maps/map_format.h"
#include "sim/world.h"

namespace vantor_python {

struct PlayerSetup {
  enum class Kind { Bot, Idle, Agent };
  Kind kind = Kind::Idle;
  std::string library;  // Bot: the shared library exporting newAIModule
  BWAPI::Race race = BWAPI::Races::Terran;
};

struct MatchSetup {
  std::shared_ptr<const sim::maps::MapData> map;
  std::string mapTitle;
  std::uint64_t seed = 1;
  std::vector<PlayerSetup> players;  // two
  int maxFrames = 86400;
};

// An order's answer: accepted, or refused and why.
struct Answer {
  bool accepted = false;
  std::string reason;
};

class BotLibrary;

class MatchCore {
 public:
  // Throws std::invalid_argument when a bot cannot be loaded.
  explicit MatchCore(MatchSetup setup);
  ~MatchCore();
  MatchCore(const MatchCore&) = delete;
  MatchCore& operator=(const MatchCore&) = delete;

  // Plays up to frames frames, fewer when the match ends; returns how many.
  int step(int frames);
  bool over() const { return over_; }

  // Gives the order for an agent seat's player (1 or 2), as its bot would.
  Answer act(int player, sim::OrderRecord order);
  // The answer the rules give the order now, without giving it.
  std::string refusal(int player, sim::OrderRecord order) const;

  // Starts the replay at path: the header and map, then every order and
  // snapshot as they come, and the summary once the match is over. Only at
  // frame 0 (the orders given so far are kept until then), so that the file
  // is the whole match.
  void startReplay(const std::string& path);
  // Writes the summary line to the replay when the match is over (once).
  void finishReplay();

  const sim::World& world() const { return world_; }
  sim::World& world() { return world_; }
  sim::GameView& view(int player);
  const MatchSetup& setup() const { return setup_; }
  std::uint64_t digest() const { return digest_.value(); }
  std::uint64_t orders() const { return orders_; }
  // The outcome, with a failed bot's loss; empty reason while the match goes on.
  struct Outcome {
    bool decided = false;
    int winner = 0;
    std::string reason;
  };
  Outcome outcome() const;
  long long score(int player) const;  // kills plus razings

 private:
  struct Seat;
  class Listener;
  void failBot(Seat& seat, const std::string& what);
  template <class Call>
  bool guarded(Seat& seat, Call&& call);
  // guarded as the calls into bots take it (host/module_calls.h).
  auto guard();
  void reportEvents();
  void addLine(const std::string& line);

  MatchSetup setup_;
  sim::World world_;
  std::unique_ptr<Listener> listener_;
  std::vector<Seat> seats_;
  host::LineDigest digest_;
  std::uint64_t orders_ = 0;
  bool over_ = false;
  bool endTold_ = false;  // the bots were told the match ended
  int failedSeat_ = -1;
  int failedFrame_ = 0;
  std::string failure_;
  struct Replay;
  std::unique_ptr<Replay> replay_;
  std::vector<std::string> startLines_;  // frame 0's order lines, for a replay started later
};

// The map by file path or built-in name (empty: the default map); throws
// std::invalid_argument with the loader's message.
std::shared_ptr<const sim::maps::MapData> loadMatchMap(const std::string& nameOrPath, std::string& title);

}  // namespace vantor_python
