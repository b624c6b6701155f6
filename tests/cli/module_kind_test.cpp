// Which libraries a match plays: ours (newAIModule), the real framework's
// (gameInit and newAIModule, through the seat beside the program), nothing
// else; each refusal is one line and exit status 2.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Refusal {
  int status = -1;
  std::string err;
};

Refusal playWith(const std::string& bot) {
  const std::string err = testing::TempDir() + "module_kind_" + std::to_string(::getpid()) + ".txt";
  const std::string command = std::string("'") + VANTOR_CLI + "' match --max-frames 10 --bot1 '" + bot +
                              "' > /dev/null 2> '" + err + "'";
  const int raw = std::system(command.c_str());
  std::ostringstream text;
  text << std::ifstream(err).rdbuf();
  std::remove(err.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

std::string library(const char* name) {
  return std::string(VANTOR_TEST_BOT_DIR) + "/libmodule_kind_" + name + ".so";
}

void expectOneLine(const Refusal& r, const std::string& path, const std::string& says) {
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err.rfind("vantor match: " + path + ": ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(ModuleKind, ALibraryOfNeitherKindIsRefused) {
  const std::string path = library("NoModule");
  expectOneLine(playWith(path), path, "exports neither newAIModule nor gameInit");
}

TEST(ModuleKind, ARealFrameworkModuleNeedsTheSeat) {
  const std::filesystem::path seat = std::filesystem::path(VANTOR_CLI).parent_path() / "libvantor_seat.so";
  if (std::filesystem::exists(seat)) GTEST_SKIP() << "this build serves the real framework's modules";
  const std::string path = library("RealShape");
  expectOneLine(playWith(path), path, "-DVANTOR_BWAPI_DIR");
}

// Run as root, each bot's process has a user of its own, handed its library's
// folder where one above it is closed to others; a library in a folder closed
// to others itself is refused.
TEST(ModuleKind, ALibraryBeneathAFolderClosedToOthersPlaysOneInItIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "bots' processes change user only under a host run as root";
  const std::filesystem::path closed =
      std::filesystem::path(testing::TempDir()) / ("module_kind_private_" + std::to_string(::getpid()));
  std::filesystem::create_directories(closed / "bots");
  std::filesystem::permissions(closed, std::filesystem::perms::owner_all);
  for (const std::filesystem::path& dir : {closed / "bots", closed}) {
    const std::string path = (dir / "libbot.so").string();
    std::filesystem::copy_file(VANTOR_BOT_LIBRARY, path);
    const Refusal played = playWith(path);
    if (dir == closed) {
      expectOneLine(played, path, closed.string() + " is not open to others");
    } else {
      EXPECT_EQ(played.status, 0) << played.err;
      EXPECT_EQ(played.err, "");
    }
  }
  std::filesystem::remove_all(closed);
}

}  // namespace
