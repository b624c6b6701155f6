#pragma once
// The seat's half that sees only the real framework: the server side of its
// client protocol for one player. It fills the player's game block (GameData)
// from that player's view every frame, as the framework's own server does,
// runs the release's client library (GameImpl) over it, delivers the
// framework's events to a module built against it, and reads back what the
// module queued.

#include <memory>
#include <string>
#include <vector>

#include "seat/seat_state.h"

namespace seat {

class Server {
 public:
  // Loads the module at modulePath as the framework loads one (gameInit, then
  // newAIModule, by name); nullptr with error set when it cannot.
  static std::unique_ptr<Server> load(const std::string& modulePath, const std::vector<TypeName>& ourTypes,
                                      std::string& error);
  virtual ~Server() = default;

  // The match starts: the block gets the map and the first view; the module its
  // start and the units' events. What it queued is added to out.
  virtual void start(const MapState& map, const ViewState& view, std::vector<Command>& out) = 0;
  // A frame: created and destroyed are the units our host reported made or
  // gone since the last frame, as this player saw them.
  virtual void frame(const ViewState& view, const std::vector<int>& created,
                     const std::vector<int>& destroyed, std::vector<Command>& out) = 0;
  // The match is over: the last frame's view and unit events, a last frame
  // event and the end event, as the framework ends a game. What the module
  // queues then is never carried out.
  virtual void end(const ViewState& view, const std::vector<int>& created, const std::vector<int>& destroyed,
                   bool isWinner) = 0;
};

}  // namespace seat
