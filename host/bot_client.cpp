#include "host/bot_client.h"

#include <fcntl.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "host/sandbox.h"

namespace host {
namespace {

// About 100 us: a round usually comes within it, while the host steps the world.
constexpr int BotSpins = 4000;

int kindIndex(const std::string& order) {
  for (int i = 0; i < OrderKindCount; ++i)
    if (order == OrderKinds[i]) return i;
  return -1;
}

}  // namespace

BotClient::BotClient(DownHeader* down, UpHeader* up, std::string library, int player, long long memoryLimitMb)
    : down_(down),
      up_(up),
      library_(std::move(library)),
      player_(player),
      memoryLimit_(std::size_t(memoryLimitMb) << 20),
      replica_(player) {}

void BotClient::run() {
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t seq = down_->seq.load(std::memory_order_acquire);
    // A short spin catches the next round while the host steps the world.
    for (int i = 0; seq == seen && i < BotSpins; ++i) {
      __builtin_ia32_pause();
      seq = down_->seq.load(std::memory_order_acquire);
    }
    if (seq == seen) {
      up_->asleep.store(1);
      if (down_->seq.load() == seen) futexWait(down_->seq, seen, -1);
      up_->asleep.store(0);
      continue;
    }
    seen = seq;
    const Round round = Round(down_->round);
    PayloadReader in(payloadOf(down_), std::min<std::size_t>(down_->bytes, DownPayloadBytes));
    const std::vector<WorldEventEntry> events = replica_.apply(down_->frame, in);
    if (round == Round::End) won_ = in.getInt() != 0;
    if (!view_) {
      view_ = std::make_unique<sim::GameView>(replica_.world(), player_, this);
      view_->changesOnlyBySteps(true);
    }
    if (!failed_) play(round, events);
    up_->seq.store(seq);
    if (down_->hostAsleep.load()) futexWake(up_->seq);
  }
}

void BotClient::play(Round round, const std::vector<WorldEventEntry>& events) {
  switch (round) {
    case Round::Start: {
      try {
        bot_ = loadBot(library_, 0, false);
      } catch (const std::exception& e) {
        fail(Outcome::LoadFault, 0, e.what());
        return;
      }
      BWAPI::AIModule* module = nullptr;
      if (!guarded(0, [&] { module = bot_->start(view_.get()); })) return;
      if (module == nullptr) return fail(Outcome::NoModule, 0, "newAIModule returned no module");
      module_ = module;
      guarded(1, [&] { module_->gameStarted(); });
      return;
    }
    case Round::Events:
      for (const WorldEventEntry& e : events) {
        BWAPI::Unit* handle = view_->unit(e.unit);
        if (!handle) continue;
        const bool ok = guarded(e.index, [&] {
          if (e.kind == 0)
            module_->unitCreated(handle);
          else
            module_->unitDestroyed(handle);
        });
        if (!ok) return;
      }
      return;
    case Round::Tick:
      guarded(0, [&] { module_->frameTick(); });
      return;
    case Round::End:
      guarded(0, [&] { module_->gameEnded(won_ ? 1 : 0); });
      return;
  }
}

template <class Call>
bool BotClient::guarded(std::int32_t slot, Call&& call) {
  slot_ = slot;
  up_->slot.store(slot, std::memory_order_relaxed);
  const BotCallEnd end = callBot(call);
  Outcome outcome = end.kind == BotCallEnd::Kind::OutOfMemory ? Outcome::OutOfMemory
                    : end.kind == BotCallEnd::Kind::Threw     ? Outcome::Threw
                                                              : Outcome::Ok;
  if (outcome == Outcome::Ok && tooMany_) outcome = Outcome::TooManyOrders;
  // The last descriptor the sandbox allows is taken: it holds all it may.
  if (outcome == Outcome::Ok && ::fcntl(MaxBotFiles - 1, F_GETFD) >= 0) outcome = Outcome::TooManyFiles;
  if (outcome == Outcome::Ok && bot_ && bot_->heapOver(memoryLimit_)) outcome = Outcome::OutOfMemory;
  if (outcome == Outcome::Ok) return true;
  fail(outcome, slot, end.what);
  return false;
}

void BotClient::fail(Outcome outcome, std::int32_t slot, const std::string& text) {
  up_->outcome = std::int32_t(outcome);
  up_->outcomeSlot = slot;
  const std::size_t n = std::min(sizeof up_->text - 1, text.size());
  std::copy(text.begin(), text.begin() + std::ptrdiff_t(n), up_->text);
  up_->text[n] = '\0';
  failed_ = true;
}

void BotClient::onOrder(const sim::OrderRecord& order) {
  const std::uint32_t n = up_->orders.load(std::memory_order_relaxed);
  if (n >= MaxCommands) {
    tooMany_ = true;
    return;
  }
  CommandRecord& c = commandsOf(up_)[n];
  c = CommandRecord{};
  c.slot = slot_;
  c.unit = order.unit;
  c.kind = kindIndex(order.order);
  c.has = (order.target ? HasTarget : 0) | (order.tile ? HasTile : 0) | (order.position ? HasPosition : 0);
  c.target = order.target.value_or(0);
  if (order.tile) {
    c.tileX = order.tile->x;
    c.tileY = order.tile->y;
  }
  if (order.position) {
    c.x = order.position->x;
    c.y = order.position->y;
  }
  c.type = order.type.id();
  c.tech = order.tech.id();
  c.upgrade = order.upgrade.id();
  up_->orders.store(n + 1, std::memory_order_release);
}

}  // namespace host
