// The seat as our host sees it: a module of our framework (it exports our
// newAIModule) that serves a module built against the real framework. Our
// host loads it in the real module's place; it loads the real module beside
// itself and plays that one through its Game view, so it runs wherever a bot
// runs.
#include <BWAPI.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "seat/server.h"
#include "seat/view_reader.h"

#define SEAT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string modulePath;

// The load notification: type tables are ready before the host calls in.
__attribute__((constructor)) void onLibraryAttached() { BWAPI::initTypeTables(); }

class SeatModule final : public BWAPI::AIModule {
 public:
  SeatModule(BWAPI::Game* game, std::unique_ptr<seat::Server> server)
      : game_(game), server_(std::move(server)) {}

  void gameStarted() override {
    seat::readView(*game_, view_);
    std::vector<seat::Command> commands;
    server_->start(seat::readMap(*game_), view_, commands);
    give(commands);
  }
  void gameEnded(int isWinner) override {
    seat::readView(*game_, view_);
    server_->end(view_, created_, destroyed_, isWinner != 0);
  }
  void frameTick() override {
    seat::readView(*game_, view_);
    std::vector<seat::Command> commands;
    server_->frame(view_, created_, destroyed_, commands);
    created_.clear();
    destroyed_.clear();
    give(commands);
  }
  // The framework tells these itself, from the view, at the next frame; these say which units
  // came or went in the game, not just into or out of sight.
  void unitCreated(BWAPI::Unit* unit) override { created_.push_back(unit->id()); }
  void unitDestroyed(BWAPI::Unit* unit) override { destroyed_.push_back(unit->id()); }

 private:
  void give(const std::vector<seat::Command>& commands) {
    for (const seat::Command& c : commands) seat::give(*game_, c);
  }

  BWAPI::Game* game_;
  std::unique_ptr<seat::Server> server_;
  seat::ViewState view_;
  std::vector<int> created_, destroyed_;
};

}  // namespace

// The module this seat serves; our host names it before it asks for the module.
SEAT_EXPORT void vantorSeatServe(const char* path) { modulePath = path != nullptr ? path : ""; }

SEAT_EXPORT BWAPI::AIModule* newAIModule(BWAPI::Game* game) {
  std::string error;
  std::unique_ptr<seat::Server> server = seat::Server::load(modulePath, seat::ourTypeNames(), error);
  if (!server) throw std::runtime_error(modulePath + ": " + error);
  return new SeatModule(game, std::move(server));
}
