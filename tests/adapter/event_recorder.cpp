// A module built against the real framework that tells every event it is
// given on standard error, one line each ("recorder: FRAME EVENT ..."; a
// resource's amount after its type), and each time one of its workers sets out
// carrying minerals; it plays as the example miner does, so that units come,
// morph and complete. The seat's tests read what it was told.
#include <BWAPI.h>

#include <cstdio>

namespace {

using namespace BWAPI;

void tell(const char* event, Unit u = nullptr) {
  if (u == nullptr) {
    std::fprintf(stderr, "recorder: %d %s\n", Broodwar->getFrameCount(), event);
    return;
  }
  std::fprintf(stderr, "recorder: %d %s %d %s %s", Broodwar->getFrameCount(), event, u->getID(),
               u->getType().c_str(), u->getPlayer() == Broodwar->self() ? "own" : "other");
  if (u->getType().isResourceContainer()) std::fprintf(stderr, " %d", u->getResources());
  std::fprintf(stderr, "\n");
}

class Recorder : public AIModule {
 public:
  void onStart() override { tell("start"); }
  void onEnd(bool isWinner) override {
    std::fprintf(stderr, "recorder: %d end %s, victorious %d\n", Broodwar->getFrameCount(),
                 isWinner ? "won" : "not won", Broodwar->self()->isVictorious() ? 1 : 0);
  }
  void onFrame() override {
    tell("frame");
    for (Unit u : Broodwar->self()->getUnits()) {
      if (u->getType().isWorker() && u->isCarryingMinerals() && carried_.insert(u).second)
        tell("carries minerals", u);
      else if (!u->isCarryingMinerals())
        carried_.erase(u);
      if (u->getType().isWorker() && u->isIdle())
        u->gather(u->getClosestUnit(Filter::IsMineralField));
      else if (u->getType().isResourceDepot() && !u->isTraining())
        u->train(u->getType().getRace().getWorker());
    }
  }
  void onUnitDiscover(Unit u) override { tell("discover", u); }
  void onUnitEvade(Unit u) override { tell("evade", u); }
  void onUnitShow(Unit u) override { tell("show", u); }
  void onUnitHide(Unit u) override { tell("hide", u); }
  void onUnitCreate(Unit u) override { tell("create", u); }
  void onUnitDestroy(Unit u) override { tell("destroy", u); }
  void onUnitMorph(Unit u) override { tell("morph", u); }
  void onUnitRenegade(Unit u) override { tell("renegade", u); }
  void onUnitComplete(Unit u) override { tell("complete", u); }

 private:
  Unitset carried_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void gameInit(Game* game) { BroodwarPtr = game; }
extern "C" __attribute__((visibility("default"))) AIModule* newAIModule() { return new Recorder(); }
