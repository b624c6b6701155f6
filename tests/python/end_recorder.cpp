// A test bot that orders nothing and appends what the match's end told it to
// ends.txt in the working folder, "player P won W at frame F"; the player that
// throw.txt there names throws at frame 50. Files, not the environment: each
// library has a C library of its own, which does not see the interpreter's
// changes to it.

#include <BWAPI.h>

#include <cstdio>
#include <stdexcept>

namespace {

class EndRecorder : public BWAPI::AIModule {
 public:
  explicit EndRecorder(BWAPI::Game* game) : game_(game) {}

  void frameTick() override {
    if (game_->frameCount() < 50) return;
    int thrower = 0;
    if (std::FILE* in = std::fopen("throw.txt", "r")) {
      if (std::fscanf(in, "%d", &thrower) != 1) thrower = 0;
      std::fclose(in);
    }
    if (thrower == game_->self()->id()) throw std::runtime_error("gave up");
  }

  void gameEnded(int isWinner) override {
    if (std::FILE* out = std::fopen("ends.txt", "a")) {
      std::fprintf(out, "player %d won %d at frame %d\n", game_->self()->id(), isWinner, game_->frameCount());
      std::fclose(out);
    }
  }

 private:
  BWAPI::Game* game_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) BWAPI::AIModule* newAIModule(BWAPI::Game* game) {
  return new EndRecorder(game);
}
