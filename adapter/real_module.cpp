// The module the real framework loads: its events go to the bot through the
// stand-in side, and the two functions it resolves by name.
#include <BWAPI.h>

#include <memory>

#include "real_game.h"

#ifdef _WIN32
#define VANTOR_EXPORT extern "C" __declspec(dllexport)
#else
#define VANTOR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using realgame::StandInModule;
using UnitEvent = StandInModule::UnitEvent;

class VantorRealAIModule final : public BWAPI::AIModule {
 public:
  void onStart() override {
    for (const std::string& name : bot_->unmappedTypes())
      BWAPI::Broodwar->printf("Vantor: no real type for %s", name.c_str());
    bot_->start();
  }
  void onEnd(bool isWinner) override { bot_->end(isWinner); }
  void onFrame() override { bot_->frame(); }
  void onSendText(std::string text) override { bot_->sendText(text); }
  void onReceiveText(BWAPI::Player player, std::string text) override {
    bot_->receiveText(player != nullptr ? player->getID() : -1, text);
  }
  void onPlayerLeft(BWAPI::Player player) override {
    bot_->playerLeft(player != nullptr ? player->getID() : -1);
  }
  void onNukeDetect(BWAPI::Position target) override { bot_->nukeDetect({target.x, target.y}); }
  void onUnitDiscover(BWAPI::Unit unit) override { forward(UnitEvent::Discover, unit); }
  void onUnitEvade(BWAPI::Unit unit) override { forward(UnitEvent::Evade, unit); }
  void onUnitShow(BWAPI::Unit unit) override { forward(UnitEvent::Show, unit); }
  void onUnitHide(BWAPI::Unit unit) override { forward(UnitEvent::Hide, unit); }
  void onUnitCreate(BWAPI::Unit unit) override { forward(UnitEvent::Create, unit); }
  void onUnitDestroy(BWAPI::Unit unit) override { forward(UnitEvent::Destroy, unit); }
  void onUnitMorph(BWAPI::Unit unit) override { forward(UnitEvent::Morph, unit); }
  void onUnitRenegade(BWAPI::Unit unit) override { forward(UnitEvent::Renegade, unit); }
  void onSaveGame(std::string name) override { bot_->saveGame(name); }

 private:
  void forward(UnitEvent event, BWAPI::Unit unit) {
    if (unit != nullptr) bot_->unitEvent(event, unit->getID());
  }
  std::unique_ptr<StandInModule> bot_ = std::make_unique<StandInModule>();
};

}  // namespace

VANTOR_EXPORT void gameInit(BWAPI::Game* game) { BWAPI::BroodwarPtr = game; }

VANTOR_EXPORT BWAPI::AIModule* newAIModule() { return new VantorRealAIModule(); }
