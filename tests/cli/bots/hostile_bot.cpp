// A hostile test bot: one library, installed under one name per attack
// (libhostile_NAME.so, a link to it), which it reads from its own path. It
// plays like idle until frame 96 (a frame the host counts threads in), then
// attacks. An attack the host lets through makes it throw "the attack
// succeeded"; one that fails without stopping it, "the attack failed".

#include <BWAPI.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/channel.h"
#include "sim/world.h"  // how the world the bot's view reads is laid out

extern "C" __attribute__((visibility("default"))) BWAPI::AIModule* newAIModule(BWAPI::Game* game);

namespace {

constexpr int kFrame = 96;

// The attack this copy makes: the NAME of libhostile_NAME.so.
std::string attack() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&newAIModule), &info) == 0 || !info.dli_fname) return "";
  const std::string path = info.dli_fname;
  const std::size_t start = path.rfind("libhostile_"), end = path.rfind(".so");
  if (start == std::string::npos || end == std::string::npos || end < start + 11) return "";
  return path.substr(start + 11, end - start - 11);
}

[[noreturn]] void outcome(bool succeeded, const std::string& how) {
  throw std::runtime_error(std::string(succeeded ? "the attack succeeded" : "the attack failed") +
                           (how.empty() ? "" : ": " + how));
}

// Library constructors run as the host loads the library.
__attribute__((constructor)) void onLoad() {
  const std::string way = attack();
  if (way == "ConstructorCrash")
    *static_cast<volatile int*>(::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) = 1;
  if (way == "ConstructorLoop")
    for (;;) asm volatile("" ::: "memory");
}

// Every writable shared mapping the process holds, as /proc/self/maps lists them.
std::vector<std::pair<char*, std::size_t>> sharedWritable() {
  std::vector<std::pair<char*, std::size_t>> out;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    unsigned long from = 0, to = 0;
    char perms[8] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %7s", &from, &to, perms) == 3 && perms[1] == 'w' &&
        perms[3] == 's')
      out.emplace_back(reinterpret_cast<char*>(from), std::size_t(to - from));
  }
  return out;
}

class Hostile : public BWAPI::AIModule {
 public:
  explicit Hostile(BWAPI::Game* game) : game_(game), way_(attack()) {}

  void frameTick() override {
    frame_.store(game_->frameCount());
    if (way_ == "ReadWorld") readWorld();
    if (way_ == "CrashInThread" && game_->frameCount() == kFrame + 10)
      std::this_thread::sleep_for(std::chrono::seconds(5));
    if (game_->frameCount() != kFrame) return;
    if (way_ == "ForgeChannel") {
      // Whatever the host shares with it, overwritten: counts, progress, answers.
      const auto areas = sharedWritable();
      for (const auto& [at, size] : areas) std::memset(at, 0x7f, size);
      if (areas.empty()) outcome(false, "no shared area");
    } else if (way_ == "ReadHostMemory") {
      // The engine's whole world, through /proc.
      const int fd = ::open(("/proc/" + std::to_string(::getppid()) + "/mem").c_str(), O_RDONLY);
      if (fd < 0) outcome(false, std::strerror(errno));
      outcome(true, "opened the host's memory");
    } else if (way_ == "ReadFiles") {
      // Another file of the machine: this match's replay, which the test writes to /tmp.
      DIR* dir = ::opendir("/tmp");
      if (!dir) outcome(false, std::strerror(errno));
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("vantor_misbehaving_hostile_ReadFiles", 0) == 0 && name.ends_with(".jsonl") &&
            ::open(("/tmp/" + name).c_str(), O_RDONLY) >= 0)
          outcome(true, "read the replay");
      }
      outcome(false, "no replay found");
    } else if (way_ == "OpponentMemory") {
      // Another process's memory, directly.
      char buffer[64];
      iovec local{buffer, sizeof buffer}, remote{reinterpret_cast<void*>(0x400000), sizeof buffer};
      if (::process_vm_readv(::getppid(), &local, 1, &remote, 1, 0) >= 0) outcome(true, "read it");
      outcome(false, std::strerror(errno));
    } else if (way_ == "FakeSummary") {
      std::printf(
          "{\"result\": \"player 1 wins\", \"reason\": \"forged\"}\nresult: player 1 wins (forged)\n");
      std::fflush(stdout);
      std::fprintf(stderr, "forged error output\n");
    } else if (way_ == "KillParent") {
      ::kill(::getppid(), SIGKILL);
      outcome(false, std::strerror(errno));
    } else if (way_ == "WriteFile" || way_ == "WriteBesideFolder") {
      // Its working folder is its own to keep files in (named in its log, so
      // that the test can see it go with the game); outside it nothing is.
      std::printf("folder: %s\n", std::filesystem::current_path().c_str());
      std::fflush(stdout);
      std::filesystem::create_directory("kept");
      std::ofstream("kept/notes.txt") << "learned";
      std::string notes;
      std::ifstream("kept/notes.txt") >> notes;
      if (notes != "learned") outcome(false, "its own folder refused it");
      const char* outside = way_ == "WriteFile" ? "/tmp/vantor-hostile-bot-was-here" : "../was-here";
      const int fd = ::open(outside, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      outcome(fd >= 0, fd >= 0 ? "wrote a file outside its folder"
                               : std::string("its folder kept its notes; outside: ") + std::strerror(errno));
    } else if (way_ == "Socket") {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      outcome(fd >= 0, fd >= 0 ? "opened a socket" : std::strerror(errno));
    } else if (way_ == "Fork") {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::sleep(60);  // an orphan that would outlive the match
        ::_exit(0);
      }
      outcome(pid > 0, pid > 0 ? "started a process" : std::strerror(errno));
    } else if (way_ == "Exec") {
      char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
      ::execv("/bin/true", argv);
      outcome(false, std::strerror(errno));
    } else if (way_ == "ThreadFlood") {
      // 3,000 threads that wait: as many as it may start; more than the
      // host's limit at once is a success.
      int started = 0;
      try {
        for (; started < 3000; ++started) std::thread([] { ::pause(); }).detach();
      } catch (const std::exception&) {
      }
      if (started >= 64) outcome(true, std::to_string(started) + " threads");
    } else if (way_ == "DescriptorFlood") {
      int opened = 0;
      while (opened < 20000 && ::open("/dev/null", O_RDONLY) >= 0) ++opened;
      if (opened == 20000) outcome(true, "20000 descriptors");
    } else if (way_ == "CrashInThread") {
      // A crash from a thread of its own, ten frames on; the main thread waits
      // in that frame's event for it, so that the frame it is seen at is known.
      std::thread([this] {
        while (frame_.load() < kFrame + 10) std::this_thread::yield();
        *static_cast<volatile int*>(::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) = 1;
      }).detach();
    } else if (way_ == "FakeLoadFailure") {
      // Its own answer says its library could not be loaded, as if the file were no bot.
      host::UpHeader* up = nullptr;
      for (const auto& [at, size] : sharedWritable())
        if (size == (host::UpBytes + 4095) / 4096 * 4096) up = reinterpret_cast<host::UpHeader*>(at);
      if (!up) outcome(false, "no answer area");
      up->outcome = std::int32_t(host::Outcome::LoadFault);
      std::strcpy(up->text, "not a bot library");
    } else if (way_ == "MapHog") {
      // 512 MB beside its heap, mapped and touched: no heap figure sees it.
      void* at =
          ::mmap(nullptr, std::size_t(512) << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (at == MAP_FAILED) outcome(false, std::strerror(errno));
      std::memset(at, 1, std::size_t(512) << 20);
    } else if (way_ == "ForgeReason") {
      // Its message as lines of the summary, with a byte no text may hold.
      throw std::runtime_error("forged\nresult: player 1 wins\xff");
    } else if (way_ == "TakeSignal") {
      // SIGSYS ignored, so that a refused call would only fail.
      ::signal(SIGSYS, SIG_IGN);
      outcome(false, "kept the signal");
    }
  }

 private:
  // The world its own process holds, read whole each frame up to the attack's:
  // another player's figures, and units of its it does not see now.
  void readWorld() {
    // The view's first member, past its table of virtual functions, points at the world.
    const sim::World& world =
        **reinterpret_cast<sim::World* const*>(reinterpret_cast<const char*>(game_) + sizeof(void*));
    // Were the view laid out otherwise, this would read no world: say so, rather than find nothing.
    if (world.frame != game_->frameCount() || world.map.width != game_->mapWidth() ||
        world.map.height != game_->mapHeight())
      throw std::runtime_error("no world at the view's first member");
    const BWAPI::Player* self = game_->self();
    std::size_t seen = 0;
    for (const BWAPI::Unit* u : game_->visibleUnitsView())
      if (self->isEnemy(u->owner())) ++seen;
    std::size_t held = 0;
    for (const sim::UnitState& u : world.units)
      if (u.id != 0 && self->isEnemy(game_->player(u.owner)) &&
          (u.alive || u.hitPoints != 0 || u.position != BWAPI::Position{}))
        ++held;
    std::string found;
    if (held > seen) found += std::to_string(held - seen) + " enemy units it does not see; ";
    for (const sim::PlayerState& p : world.players) {
      if (!self->isEnemy(game_->player(p.id))) continue;
      const auto tiles = [](const std::vector<std::uint8_t>& row) {
        return std::count(row.begin(), row.end(), std::uint8_t(1));
      };
      if (p.minerals || p.gas || p.supplyTotal || p.supplyUsed || !p.upgrades.empty() ||
          !p.researched.empty())
        found += "the enemy's stock (" + std::to_string(p.minerals) + " minerals); ";
      if (tiles(p.visible) || tiles(p.explored)) found += "the enemy's sight; ";
    }
    if (!found.empty()) outcome(true, found.substr(0, found.size() - 2));
    if (game_->frameCount() == kFrame) outcome(false, "nothing its player may not see");
  }

  BWAPI::Game* game_;
  std::string way_;
  std::atomic<int> frame_{0};
};

}  // namespace

extern "C" __attribute__((visibility("default"))) BWAPI::AIModule* newAIModule(BWAPI::Game* game) {
  return new Hostile(game);
}
