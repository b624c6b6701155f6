#pragma once
// The bot's process: its replica of its player's world, rebuilt from the
// channel each round, and the framework view of it (sim::GameView over the
// replica, so latency compensation and order legality are the host's own
// code). The module it serves is started by loadBot from its path; any module
// kind that answers to a BWAPI::Game can be served from view().

#include <memory>
#include <string>

#include "host/channel.h"
#include "host/loaded_bot.h"
#include "host/world_channel.h"
#include "sim/game_view.h"

namespace host {

class BotClient final : public sim::ViewListener {
 public:
  BotClient(DownHeader* down, UpHeader* up, std::string library, int player, long long memoryLimitMb);
  // Plays rounds until the process is ended.
  [[noreturn]] void run();
  // This player's Game, once the first round has come.
  sim::GameView& view() { return *view_; }

  void onOrder(const sim::OrderRecord& order) override;
  void onPrint(int, const std::string&) override {}

 private:
  void play(Round round, const std::vector<WorldEventEntry>& events);
  template <class Call>
  bool guarded(std::int32_t slot, Call&& call);
  void fail(Outcome outcome, std::int32_t slot, const std::string& text);

  DownHeader* down_;
  UpHeader* up_;
  std::string library_;
  int player_;
  std::size_t memoryLimit_;
  WorldReplica replica_;
  std::unique_ptr<sim::GameView> view_;
  std::unique_ptr<LoadedBot> bot_;
  BWAPI::AIModule* module_ = nullptr;
  std::int32_t slot_ = 0;
  bool failed_ = false;
  bool tooMany_ = false;
  bool won_ = false;  // what the end round told
};

}  // namespace host
