// The shared library as a host sees it: one plain-named export, ready on load.

#include <BWAPI.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs nm and keeps the symbol kind and name of each line, dropping the address: "0000000000001139
// T newAIModule" becomes "T newAIModule". The list is empty if the pipe cannot be opened.
std::vector<std::string> definedDynamicSymbols(const std::string& library) {
  const std::string command = "nm -D --defined-only " + library;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::string> names;
  if (!pipe) return names;
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), pipe.get())) {
    std::istringstream fields(line.data());
    std::string address, kind, name;
    if (fields >> address >> kind >> name) names.push_back(kind + " " + name);
  }
  return names;
}

TEST(BotLibrary, ExportsOnlyNewAIModule) {
  const auto symbols = definedDynamicSymbols(VANTOR_BOT_LIBRARY);
  ASSERT_FALSE(symbols.empty()) << "nm found nothing in " << VANTOR_BOT_LIBRARY;
  // T marks a global symbol in the code section. Comparing the whole list makes one extra export
  // fail, as would a C++ mangled name.
  EXPECT_EQ(symbols, std::vector<std::string>{"T newAIModule"});
}

TEST(BotLibrary, LoadsAndCreatesModulesByThePlainName) {
  // RTLD_NOW resolves every undefined function at load, so a missing one fails here and not at a
  // later call.
  void* handle = dlopen(VANTOR_BOT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using Factory = BWAPI::AIModule* (*)(BWAPI::Game*);
  auto factory = reinterpret_cast<Factory>(dlsym(handle, "newAIModule"));
  ASSERT_NE(factory, nullptr) << dlerror();
  // Each call yields a fresh module; the host destroys them through the base class.
  BWAPI::AIModule* first = factory(nullptr);
  BWAPI::AIModule* second = factory(nullptr);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  delete first;
  delete second;
  // Must come after the deletes, because the modules' destructors are code inside the library.
  dlclose(handle);
}

}  // namespace
