// Test bots that break the host's rules, one library per way: built with
// MISBEHAVIOUR set to one of the names below. Each plays like idle (no order)
// until frame 100, then misbehaves, so the other player's orders up to then
// must be those of a match against idle.

#include <BWAPI.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

enum class Way {
  Segfault,
  Loop,
  Throw,
  Exit,
  Abort,
  Slow,
  SleepyStart,
  MemoryHog,
  SmallBlocks,
  Spammer,
  Unloadable
};
constexpr Way kWay = Way::MISBEHAVIOUR;
constexpr int kFrame = 100;

class Misbehaving : public BWAPI::AIModule {
 public:
  explicit Misbehaving(BWAPI::Game* game) : game_(game) {}

  void gameStarted() override {
    if (kWay == Way::SleepyStart) std::this_thread::sleep_for(std::chrono::seconds(12));
  }

  void frameTick() override {
    const int frame = game_->frameCount();
    if (kWay == Way::Slow) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    if (kWay == Way::Spammer) spam();
    if (frame < kFrame) return;
    switch (kWay) {
      case Way::Segfault: {
        // A real fault on a page that may not be touched; a null store would be
        // caught first by the undefined-behaviour sanitizer, which exits instead.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = frame;
        break;
      }
      case Way::Loop:
        for (;;) asm volatile("" ::: "memory");  // kept: a loop the compiler may not remove
      case Way::Throw:
        throw std::runtime_error("the bot gave up");
      case Way::Exit:
        std::exit(0);
      case Way::Abort:
        std::abort();
      case Way::MemoryHog: {
        // Touched, so that it is resident and not only reserved.
        hoard_.emplace_back(std::size_t(64) << 20);
        std::memset(hoard_.back().data(), 1, hoard_.back().size());
        break;
      }
      case Way::SmallBlocks:
        // A megabyte a frame in 1 KB blocks, each its own heap chunk.
        for (int i = 0; i < 1024; ++i) {
          blocks_.push_back(static_cast<char*>(std::malloc(1024)));
          std::memset(blocks_.back(), 1, 1024);
        }
        break;
      default:
        break;
    }
  }

 private:
  // About 3,900 orders a frame that the rules refuse: on enemy units, on
  // resources, and to places off the map.
  void spam() {
    const BWAPI::UnitView mine = game_->self()->unitsView();
    const BWAPI::UnitView seen = game_->visibleUnitsView();
    const BWAPI::UnitView minerals = game_->mineralFieldsView();
    if (mine.empty()) return;
    std::vector<BWAPI::Unit*> foreign;
    for (BWAPI::Unit* u : seen)
      if (u->owner() != game_->self()) foreign.push_back(u);
    foreign.insert(foreign.end(), minerals.begin(), minerals.end());
    for (int round = 0; round < 3900 / int(mine.size() * 3); ++round)
      for (BWAPI::Unit* u : mine) {
        if (!foreign.empty()) u->repair(foreign[std::size_t(round) % foreign.size()]);
        u->rightClick(BWAPI::Position(-1000 - round, 1 << 20));
        u->train(BWAPI::UnitTypes::Zerg_Ultralisk);
      }
  }

  BWAPI::Game* game_;
  std::vector<std::vector<char>> hoard_;
  std::vector<char*> blocks_;
};

}  // namespace

#if defined(MISBEHAVIOUR_Unloadable)
// Defined nowhere: the loader refuses the library, which otherwise looks a bot.
extern "C" void vantorNoSuchFunction();
#endif

extern "C" __attribute__((visibility("default"))) BWAPI::AIModule* newAIModule(BWAPI::Game* game) {
#if defined(MISBEHAVIOUR_Unloadable)
  vantorNoSuchFunction();
#endif
  return new Misbehaving(game);
}
