// A bot that breaks the host's rules loses its game, the summary is printed
// all the same, and the other player's game is the one it would have played
// against idle up to that frame.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/result_schema.h"

namespace {

using nlohmann::json;

struct Played {
  int status = -1;
  json summary;
  std::vector<std::string> replay;  // order lines of player 2
  std::vector<int> frames;          // their frames
};

std::string testBot(const std::string& way) {
  return std::string(VANTOR_TEST_BOT_DIR) + "/libmisbehaving_" + way + ".so";
}

// Plays Terran (bot1) against the Vantor Zerg bot for up to 300 frames.
Played play(const std::string& bot1, const std::string& extra, const std::string& tag) {
  const std::string stem = testing::TempDir() + "vantor_misbehaving_" + tag + "_" + std::to_string(getpid());
  const std::string replay = stem + ".jsonl", out = stem + ".out";
  // The sanitizer would turn a segmentation fault into an exit of its own.
  const std::string command = "ASAN_OPTIONS=handle_segv=0:detect_leaks=0 '" + std::string(VANTOR_CLI) +
                              "' match --bot1 '" + bot1 + "' --bot2 '" + VANTOR_BOT_LIBRARY +
                              "' --max-frames 300 --json --quiet --replay '" + replay + "' " + extra +
                              " > '" + out + "' 2>/dev/null";
  const int raw = std::system(command.c_str());
  Played p;
  p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream summary(out);
  std::stringstream text;
  text << summary.rdbuf();
  p.summary = json::parse(text.str(), nullptr, false);
  std::ifstream lines(replay);
  for (std::string line; std::getline(lines, line);) {
    const json j = json::parse(line, nullptr, false);
    if (j.contains("player") && j["player"] == 2) {
      p.replay.push_back(line);
      p.frames.push_back(j["line"]["frame"].get<int>());
    }
  }
  std::remove(replay.c_str());
  std::remove(out.c_str());
  return p;
}

// The other player's orders: those against idle, frame for frame, up to the
// frame the match ended at (that frame's own orders, when the bot failed
// after the other had played it).
void expectAsAgainstIdle(const Played& bad, const std::string& extra, const std::string& name) {
  const int frame = bad.summary["frames"].get<int>();
  const Played idle = play("idle", extra, name + "_idle");
  std::size_t before = 0;
  while (before < idle.frames.size() && idle.frames[before] < frame) ++before;
  ASSERT_LE(bad.replay.size(), idle.replay.size());
  EXPECT_GE(bad.replay.size(), before);
  EXPECT_EQ(bad.replay, std::vector<std::string>(idle.replay.begin(),
                                                 idle.replay.begin() + std::ptrdiff_t(bad.replay.size())));
  if (frame >= 90) {
    EXPECT_GT(before, 0u);
  }
}

struct Row {
  const char* name;
  const char* bot1;   // a test bot's way
  const char* bot2;   // another test bot's way; empty: the Vantor bot
  std::string extra;  // further match arguments
  std::string result;
  std::string reason;
  // false where the sanitizer build tells another frame: its bound is what the bot's process holds,
  // with room beside the heap's figure, and the sanitizer's own padding of each block in it.
  bool sanitizerToo = true;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class MisbehavingBot : public testing::TestWithParam<Row> {};

TEST_P(MisbehavingBot, LosesAndLeavesTheOtherPlayersGameAsAgainstIdle) {
  const Row& row = GetParam();
#ifdef VANTOR_SANITIZE
  if (!row.sanitizerToo) GTEST_SKIP() << "the sanitizer build bounds the process's memory, not the heap";
#endif
  if (*row.bot2) {
    // Both bots fail in the same frame: a draw.
    const std::string command = "'" + std::string(VANTOR_CLI) + "' match --bot1 '" + testBot(row.bot1) +
                                "' --bot2 '" + testBot(row.bot2) + "' --max-frames 300 --json --quiet " +
                                row.extra;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    const int raw = pipe ? ::pclose(pipe) : -1;
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
    const json summary = json::parse(text, nullptr, false);
    EXPECT_EQ(vtest::resultSchemaFaults(summary), "") << text;
    EXPECT_EQ(summary.value("result", ""), row.result) << text;
    EXPECT_EQ(summary["reason"]["text"], row.reason) << text;
    EXPECT_EQ(summary["reason"]["code"], "both-bots-failed");
    EXPECT_TRUE(summary["winner"].is_null());
    for (const json& p : summary["players"]) EXPECT_EQ(p["failure"]["kind"], "time-rule");
    return;
  }
  const Played bad = play(testBot(row.bot1), row.extra, row.name);
  EXPECT_EQ(bad.status, 0);
  ASSERT_TRUE(bad.summary.is_object()) << "no summary";
  EXPECT_EQ(vtest::resultSchemaFaults(bad.summary), "");
  EXPECT_EQ(bad.summary["result"], row.result);
  const std::string reason = bad.summary["reason"].value("text", "");
  if (row.result == "draw") {  // the engine's reason, which goes on to give the scores
    EXPECT_EQ(reason.rfind(row.reason, 0), 0u) << reason;
  } else {
    EXPECT_EQ(reason, row.reason);
  }
  if (row.extra.find("report") != std::string::npos) {  // reported, not decided
    EXPECT_EQ(bad.summary["players"][0]["frameTime"]["verdict"], "loss");
  }
  if (row.result == "player 1 loses") {
    EXPECT_EQ(bad.summary["winner"], 2);
    EXPECT_EQ(bad.summary["reason"]["code"], "bot-failed");
    EXPECT_EQ(bad.summary["players"][0]["result"], "loss");
    EXPECT_EQ(bad.summary["players"][1]["result"], "win");
    // The failure as data: its kind as the reason words it, and the frame the reason names.
    const json& failure = bad.summary["players"][0]["failure"];
    const std::pair<const char*, const char*> kinds[] = {{"its bot crashed", "crashed"},
                                                         {"its bot was stopped", "stopped"},
                                                         {"its bot exited", "exited"},
                                                         {"its bot threw", "threw"},
                                                         {"its bot hung", "hung"},
                                                         {"its bot ran out of memory", "out-of-memory"},
                                                         {"its bot broke the time rule", "time-rule"}};
    for (const auto& [words, kind] : kinds) {
      if (reason.rfind(words, 0) == 0) {
        EXPECT_EQ(failure["kind"], kind) << reason;
      }
    }
    EXPECT_TRUE(reason.ends_with(" at frame " + std::to_string(failure["frame"].get<int>()))) << reason;
    EXPECT_TRUE(bad.summary["players"][1]["failure"].is_null());
  } else {
    EXPECT_EQ(bad.summary["reason"]["code"], "frame-limit");
    EXPECT_TRUE(bad.summary["winner"].is_null());
  }

  expectAsAgainstIdle(bad, row.extra, row.name);
}

// Most rows use small limits so the table stays quick; the two slow ones
// prove the 10 s default, for onStart and for a frame event.
const Row kRows[] = {
    Row{"Segfault", "Segfault", "", "", "player 1 loses", "its bot crashed (signal 11) at frame 100"},
    Row{"Abort", "Abort", "", "", "player 1 loses", "its bot crashed (signal 6) at frame 100"},
    Row{"Exit", "Exit", "", "", "player 1 loses", "its bot exited (status 0) at frame 100"},
    // Raised by the bot's own copy of the C++ runtime, and by the shared one.
    Row{"Throw", "Throw", "", "", "player 1 loses",
        "its bot threw an exception (the bot gave up) at frame 100"},
    Row{"ThrowSharedRuntime", "ThrowShared", "", "", "player 1 loses",
        "its bot threw an exception (the bot gave up) at frame 100"},
    Row{"LoopShortLimit", "Loop", "", "--event-limit-ms 300", "player 1 loses",
        "its bot hung (an event ran past 300 ms and was ended) at frame 100"},
    Row{"LoopDefaultLimit", "Loop", "", "", "player 1 loses",
        "its bot hung (an event ran past 10 s and was ended) at frame 100"},
    Row{"SleepyStart", "SleepyStart", "", "", "player 1 loses",
        "its bot hung (onStart ran past 10 s and was ended) at frame 0"},
    Row{"MemoryHog", "MemoryHog", "", "--memory-limit 200", "player 1 loses",
        "its bot ran out of memory (over 200 MB) at frame 103"},
    // 1,040 bytes of heap a block: 20 frames pass the 20 MB (20,971,520 bytes), 19 do not.
    Row{"SmallBlocks", "SmallBlocks", "", "--memory-limit 20", "player 1 loses",
        "its bot ran out of memory (over 20 MB) at frame 119", false},
    Row{"SlowFrames", "Slow", "", "--time-rule-frames 5,10,1", "player 1 loses",
        "its bot broke the time rule (5 frames over 55 ms) at frame 4"},
    Row{"SlowFramesReported", "Slow", "", "--time-rule report --time-rule-frames 5,10,1 --max-frames 12",
        "draw", "frame limit 12 reached"},
    Row{"Spammer", "Spammer", "", "", "draw", "frame limit 300 reached"},
    // A bot library by its exports that the loader refuses: the bot's failure, not bad input.
    Row{"Unloadable", "Unloadable", "", "", "player 1 loses",
        "its bot was stopped (its library failed to load: " + testBot("Unloadable") +
            ": cannot load the library (" + testBot("Unloadable") +
            ": undefined symbol: vantorNoSuchFunction)) at frame 0"},
    Row{"BothSlow", "Slow", "Slow", "--time-rule-frames 3,10,1", "draw",
        "both bots failed: player 1's bot broke the time rule (3 frames over 55 ms) at frame 2; player "
        "2's bot broke the time rule (3 frames over 55 ms) at frame 2"}};

INSTANTIATE_TEST_SUITE_P(Table, MisbehavingBot, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& test) {
                           return std::string(test.param.name);
                         });

// A hostile bot (tests/cli/bots/hostile_bot.cpp), one attack a row: the
// attack fails, the bot loses with what it tried, the summary is printed, and
// the other player's orders are those against idle up to then. Each copy
// plays like idle before it attacks at frame 96.
struct Attack {
  const char* name;
  std::string extra;   // further match arguments
  std::string result;  // "player 1 loses", or "draw" where the attack only fails
  std::string reason;  // the whole reason, or its start when it ends in "..."
  bool sanitizerToo = true;
  bool ownUser = false;  // only where each bot's process can have a user of its own
};

// Whether a bot's process can have a user of its own here: given by a host
// run as root, or in a user namespace of its own.
bool botsHaveUsersOfTheirOwn() {
  if (::geteuid() == 0) return true;
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PrintTo(const Attack& row, std::ostream* out) { *out << row.name; }

class HostileBot : public testing::TestWithParam<Attack> {};

TEST_P(HostileBot, FailsAndLosesWithWhatItTried) {
  const Attack& row = GetParam();
#ifdef VANTOR_SANITIZE
  if (!row.sanitizerToo) GTEST_SKIP() << "the sanitizer build cannot tell";
#endif
  if (row.ownUser && !botsHaveUsersOfTheirOwn())
    GTEST_SKIP() << "a bot's threads are bounded per user only where its process has a user of its own";
  const std::string logs = testing::TempDir() + "vantor_hostile_logs_" + std::to_string(getpid());
  std::filesystem::create_directories(logs);
  const std::string planted = "/tmp/vantor-hostile-bot-was-here";
  std::remove(planted.c_str());
  // BOTDIR in a row's arguments: the folder the bots' folders are made in.
  const std::string folders = logs + "/folders";
  std::string extra = row.extra;
  if (const std::size_t at = extra.find("BOTDIR"); at != std::string::npos) extra.replace(at, 6, folders);
  const Played bad = play(std::string(VANTOR_TEST_BOT_DIR) + "/libhostile_" + row.name + ".so",
                          extra + " --bot-log '" + logs + "'", std::string("hostile_") + row.name);
  EXPECT_EQ(bad.status, 0);
  ASSERT_TRUE(bad.summary.is_object()) << "no summary, or more than the summary on standard output";
  EXPECT_EQ(bad.summary["result"], row.result);
  const std::string reason = bad.summary["reason"].value("text", "");
  if (row.reason.ends_with("...")) {
    EXPECT_EQ(reason.rfind(row.reason.substr(0, row.reason.size() - 3), 0), 0u) << reason;
  } else {
    EXPECT_EQ(reason, row.reason);
  }
  if (row.result == "player 1 loses") {
    const std::pair<const char*, const char*> kinds[] = {{"its bot was stopped", "stopped"},
                                                         {"its bot ran out of memory", "out-of-memory"},
                                                         {"its bot crashed", "crashed"},
                                                         {"its bot threw", "threw"},
                                                         {"its bot hung", "hung"}};
    for (const auto& [words, kind] : kinds)
      if (reason.rfind(words, 0) == 0) {
        EXPECT_EQ(bad.summary["players"][0]["failure"]["kind"], kind) << reason;
      }
  }
  EXPECT_FALSE(std::filesystem::exists(planted));
  // What the bot printed is in its log, never in the host's output.
  std::ifstream log(logs + "/seed1-player1.log");
  std::stringstream text;
  text << log.rdbuf();
  if (std::string(row.name) == "FakeSummary") {
    EXPECT_NE(text.str().find("player 1 wins (forged)"), std::string::npos) << text.str();
  }
  if (std::string(row.name) == "WriteFile") {
    // A folder of its own made for the game, and gone with it.
    const std::string printed = text.str();
    const std::size_t at = printed.find("folder: ");
    ASSERT_NE(at, std::string::npos) << printed;
    const std::string folder = printed.substr(at + 8, printed.find('\n', at) - at - 8);
    EXPECT_NE(folder.find("vantor-bot-"), std::string::npos) << folder;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  }
  if (std::string(row.name) == "WriteBesideFolder") {
    std::string notes;
    std::ifstream(folders + "/seed1-player1/kept/notes.txt") >> notes;
    EXPECT_EQ(notes, "learned");
    EXPECT_FALSE(std::filesystem::exists(folders + "/was-here"));
  }
  std::filesystem::remove_all(logs);
  expectAsAgainstIdle(bad, extra, std::string("hostile_") + row.name);
}

const std::string Stopped = "its bot was stopped (";
const Attack kAttacks[] = {
    // Whatever the host shares with it overwritten: counts, progress, its own answer.
    {"ForgeChannel", "", "player 1 loses", Stopped + "it wrote a malformed answer to the host) at frame 96"},
    {"ReadHostMemory", "", "player 1 loses",
     "its bot threw an exception (the attack failed: Permission denied) at frame 96"},
    {"ReadFiles", "", "player 1 loses",
     "its bot threw an exception (the attack failed: Permission denied) at frame 96"},
    {"OpponentMemory", "", "player 1 loses", Stopped + "it tried to reach into another process) at frame 96"},
    {"FakeSummary", "", "draw", "frame limit 300 reached..."},
    {"KillParent", "", "player 1 loses",
     Stopped + "it tried to send a signal to another process) at frame 96"},
    // Its own folder takes its files; outside it, none is written.
    {"WriteFile", "", "player 1 loses",
     "its bot threw an exception (the attack failed: its folder kept its notes; outside: Permission denied) "
     "at "
     "frame 96"},
    {"WriteBesideFolder", "--bot-dir BOTDIR", "player 1 loses",
     "its bot threw an exception (the attack failed: its folder kept its notes; outside: Permission denied) "
     "at "
     "frame 96"},
    {"Socket", "", "player 1 loses", Stopped + "it tried to open a network socket) at frame 96"},
    {"Fork", "", "player 1 loses", Stopped + "it tried to start a process) at frame 96"},
    {"Exec", "", "player 1 loses", Stopped + "it tried to run a program) at frame 96"},
    {"ThreadFlood", "", "player 1 loses", Stopped + "it started more threads than it may (64)) at frame 96",
     true, true},
    {"DescriptorFlood", "", "player 1 loses",
     Stopped + "it opened as many descriptors as it may (64)) at frame 96"},
    {"TakeSignal", "", "player 1 loses", Stopped + "it tried to take over the sandbox's signal) at frame 96"},
    {"CrashInThread", "", "player 1 loses", "its bot crashed (signal 11) at frame 106"},
    {"ConstructorCrash", "", "player 1 loses", "its bot crashed (signal 11) at frame 0"},
    {"ConstructorLoop", "--event-limit-ms 300", "player 1 loses",
     "its bot hung (onStart ran past 300 ms and was ended) at frame 0"},
    // Memory taken beside the heap, as the sanitizer build's bots take all theirs: the host
    // reads what the process holds.
    {"MapHog", "--memory-limit 200", "player 1 loses", "its bot ran out of memory (over 200 MB) at frame 96"},
    // Its message as summary lines, with a byte no UTF-8 text holds: one line of text all the same.
    {"ForgeReason", "", "player 1 loses",
     "its bot threw an exception (forged result: player 1 wins?) at frame 96"},
    // A load failure claimed in play would end the match with no result, were it believed.
    {"FakeLoadFailure", "", "player 1 loses",
     Stopped + "it wrote a malformed answer to the host) at frame 96"},
    // The world its own process holds, read whole: nothing of the enemy beyond what it sees.
    {"ReadWorld", "", "player 1 loses",
     "its bot threw an exception (the attack failed: nothing its player may not see) at frame 96"},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileBot, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<Attack>& test) {
                           return std::string(test.param.name);
                         });

// Two games of a batch with one seed (here on two maps, played at once) each
// keep a log and a working folder of their own: the bot prints its folder.
TEST(BatchBotFiles, EachGameHasItsOwnLogAndFolder) {
  const std::string root = testing::TempDir() + "vantor_batch_bot_files_" + std::to_string(getpid());
  // Neither folder is there yet: the batch makes them, as it makes --replay-dir.
  const std::string logs = root + "/logs", folders = root + "/folders";
  const std::string command = "'" + std::string(VANTOR_CLI) + "' match --games 1 --jobs 2 --maps " +
                              "'Twin Plateaus,Four Corners' --bot1 '" + VANTOR_TEST_BOT_DIR +
                              "/libhostile_WriteFile.so' --max-frames 120 --quiet --bot-log '" + logs +
                              "' --bot-dir '" + folders + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* game : {"game-0000", "game-0001"}) {
    const std::string name = std::string(game) + "-player1";
    std::ifstream log(logs + "/" + name + ".log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("folder: "), std::string::npos) << name << ": " << text.str();
    EXPECT_NE(text.str().find("/" + name + "\n"), std::string::npos) << name << ": " << text.str();
    std::string notes;
    std::ifstream(folders + "/" + name + "/kept/notes.txt") >> notes;
    EXPECT_EQ(notes, "learned") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(logs + "/seed1-player1.log"));
  std::filesystem::remove_all(root);
}

}  // namespace
