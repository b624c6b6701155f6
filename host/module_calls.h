#pragma once
// The calls into bots that live in this process (trusted seats of a match, the Python layer's
// matches), in the order a match makes them. A seat is any type with `library` (its start(view)
// makes the module), `module`, `view` and `player`; guard(seat, event, call) runs one call, keeps
// what it needs of it and returns false when the bot's game ended in it; ended is true once the
// match is over (a failed bot ends it), and stops every loop here at once.

#include <BWAPI.h>

#include <vector>

#include "host/match_record.h"
#include "sim/game_view.h"
#include "sim/world.h"

namespace host {

// Each seat's module, made by its library, seat by seat, up to the first failure; noModule(seat)
// charges a library that made none.
template <class Seats, class Guard, class NoModule>
void makeModules(Seats& seats, const bool& ended, Guard&& guard, NoModule&& noModule) {
  for (auto& seat : seats) {
    if (ended || !seat.library) continue;
    BWAPI::AIModule* module = nullptr;
    if (!guard(seat, BotEvent::Start, [&] { module = seat.library->start(seat.view.get()); })) break;
    if (module == nullptr) noModule(seat);
    seat.module = module;
  }
}

// The game's start, then each frame: every module told in seat order.
template <class Seats, class Guard>
void startModules(Seats& seats, const bool& ended, Guard&& guard) {
  for (auto& seat : seats)
    if (!ended && seat.module) guard(seat, BotEvent::Start, [&] { seat.module->gameStarted(); });
}

template <class Seats, class Guard>
void tickModules(Seats& seats, const bool& ended, Guard&& guard) {
  for (auto& seat : seats)
    if (!ended && seat.module) guard(seat, BotEvent::Frame, [&] { seat.module->frameTick(); });
}

// A step's unit events, in order, each to every seat whose player it is reported to.
template <class Seats, class Guard>
void reportToModules(const sim::World& world, const std::vector<sim::WorldEvent>& events, Seats& seats,
                     const bool& ended, Guard&& guard) {
  for (const sim::WorldEvent& event : events) {
    for (auto& seat : seats) {
      if (ended) return;
      if (!seat.module || !sim::reportedTo(world, seat.player, event)) continue;
      BWAPI::Unit* handle = seat.view->unit(event.unit);
      if (!handle) continue;
      if (event.kind == sim::WorldEvent::Kind::Created)
        guard(seat, BotEvent::UnitCreated, [&] { seat.module->unitCreated(handle); });
      else
        guard(seat, BotEvent::UnitDestroyed, [&] { seat.module->unitDestroyed(handle); });
    }
  }
}

// The player the match's end tells it won: the bot that did not fail, else the engine's
// winner; both failing, or a draw, is no one's win.
inline int endWinner(bool failed1, bool failed2, bool decided, int winner) {
  if (failed1 || failed2) return failed1 && failed2 ? 0 : failed1 ? 2 : 1;
  return decided ? winner : 0;
}

// The match is over: every module still playing is told whether it won, whatever ended it.
template <class Seats, class Guard>
void endModules(Seats& seats, int winner, Guard&& guard) {
  for (auto& seat : seats)
    if (seat.module) guard(seat, BotEvent::End, [&] { seat.module->gameEnded(seat.player == winner); });
}

}  // namespace host
