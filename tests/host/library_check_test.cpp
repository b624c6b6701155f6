// The host's check of a bot library before a match: read from the file, with
// nothing of it loaded; anything else than a shared library of this machine
// exporting a module entry point is refused in one line naming the file.

#include "host/library_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LibraryCheck, TakesABotLibrary) {
  EXPECT_EQ(host::checkBotLibrary(VANTOR_BOT_LIBRARY), host::ModuleKind::Ours);
}

TEST(LibraryCheck, RefusesWhatIsNoBotLibraryOfThisMachine) {
  const std::string bot = bytesOf(VANTOR_BOT_LIBRARY);
  ASSERT_GT(bot.size(), 4096u);
  std::string otherMachine = bot;
  otherMachine[18] = char(183);  // e_machine: AArch64
  otherMachine[19] = 0;
  std::string executable = bot;
  executable[16] = 2;  // e_type: ET_EXEC
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"text", "newAIModule\n", "not an ELF file"},
      {"empty", "", "not an ELF file"},
      // The header and no more: no symbol table to find the entry point in.
      {"truncated", bot.substr(0, 4096), "exports neither newAIModule nor gameInit"},
      {"other_machine", otherMachine, "built for another machine"},
      {"executable", executable, "not a shared library"},
  };
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("library_check_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const auto& c : cases) {
    const std::string path = (dir / (std::string(c.name) + ".so")).string();
    std::ofstream(path, std::ios::binary) << c.bytes;
    try {
      host::checkBotLibrary(path);
      ADD_FAILURE() << c.name << " was taken";
    } catch (const std::invalid_argument& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << c.name << ": " << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
  EXPECT_THROW(host::checkBotLibrary(dir.string()), std::invalid_argument);  // a folder
  EXPECT_THROW(host::checkBotLibrary((dir / "missing.so").string()), std::invalid_argument);
  std::filesystem::remove_all(dir);
}

}  // namespace
