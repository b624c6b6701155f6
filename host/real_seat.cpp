#include "host/real_seat.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace host {

bool isRealFrameworkModule(void* library) { return ::dlsym(library, "gameInit") != nullptr; }

std::string realSeatPath(const std::string& module) {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string seatPath = (error ? std::string(".") : exe.parent_path().string()) + "/libvantor_seat.so";
  if (!std::filesystem::exists(seatPath))
    throw std::invalid_argument(module +
                                ": a module built against the real framework, which this build cannot serve "
                                "(configure it with -DVANTOR_BWAPI_DIR to play one)");
  return seatPath;
}

void* loadRealSeat(void* module, const std::string& path) {
  if (::dlsym(module, "newAIModule") == nullptr)
    throw std::invalid_argument(
        path + ": exports gameInit but no newAIModule, so it is no module of the real framework");
  const std::string seatPath = realSeatPath(path);
  Lmid_t space = LM_ID_BASE;
  if (::dlinfo(module, RTLD_DI_LMID, &space) != 0) space = LM_ID_BASE;
  void* seat = ::dlmopen(space, seatPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  using Serve = void (*)(const char*);
  const auto serve = seat != nullptr ? reinterpret_cast<Serve>(::dlsym(seat, "vantorSeatServe")) : nullptr;
  if (serve == nullptr) {
    const char* why = ::dlerror();
    throw std::invalid_argument(seatPath + ": cannot load the real framework's seat (" +
                                (why != nullptr ? why : "no vantorSeatServe") + ")");
  }
  serve(path.c_str());
  return seat;
}

}  // namespace host
