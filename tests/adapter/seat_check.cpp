// The seat: modules built against the real framework play whole matches in
// our host, served through the release's own client library.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct Match {
  int status = -1;
  json summary;
  std::vector<json> accepted;  // every player's accepted orders, as the replay lists them
  std::string err;
  std::vector<std::string> told;  // the recorder's lines, from its log or the host's error output
};

std::string slurp(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// The recorder's lines in text (a trusted bot writes to the host's own error output).
void addTold(const std::string& text, std::vector<std::string>& told) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("recorder: ", 0) == 0) told.push_back(line);
}

Match play(const std::string& args) {
  const std::string stem = testing::TempDir() + "seat_" + std::to_string(::getpid());
  const std::string logs = stem + "_logs";
  std::filesystem::remove_all(logs);
  std::filesystem::create_directories(logs);
  const std::string command = std::string("'") + VANTOR_CLI + "' match --json --replay '" + stem +
                              ".jsonl' --bot-log '" + logs + "' " + args + " > '" + stem + ".json' 2> '" +
                              stem + ".err'";
  const int raw = std::system(command.c_str());
  Match m;
  m.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  m.err = slurp(stem + ".err");
  addTold(m.err, m.told);
  for (const char* log : {"/seed1-player1.log", "/seed1-player2.log"}) addTold(slurp(logs + log), m.told);
  m.summary = json::parse(slurp(stem + ".json"), nullptr, false);
  std::istringstream replay(slurp(stem + ".jsonl"));
  for (std::string line; std::getline(replay, line);) {
    if (line.rfind("{\"player\"", 0) != 0) continue;
    json order = json::parse(line);
    if (order["line"].value("accepted", false)) m.accepted.push_back(std::move(order));
  }
  return m;
}

struct WorkerRow {
  const char* race;
  const char* worker;
};

TEST(Seat, TheExampleModuleMinesAndTrainsWorkers) {
  for (const WorkerRow& row : {WorkerRow{"Terran", "Terran SCV"}, WorkerRow{"Zerg", "Zerg Drone"},
                               WorkerRow{"Protoss", "Protoss Probe"}}) {
    SCOPED_TRACE(row.race);
    const Match m = play(std::string("--bot1 '") + VANTOR_EXAMPLE_MODULE + "' --bot2 idle --race1 " +
                         row.race + " --max-frames 3000");
    ASSERT_EQ(m.status, 0) << m.err;
    const json& player = m.summary.at("players").at(0);
    EXPECT_GE(player.at("produced").value(row.worker, 0), 5) << player.dump();
    EXPECT_GE(player.at("mineralsGathered").get<int>(), 500) << player.dump();
    EXPECT_TRUE(!player.contains("failure") || player.at("failure").is_null()) << player.dump();
  }
}

// Vantor through the real framework gives, frame by frame, the orders Vantor native gives. An
// order the real framework refuses never leaves its client library, so only the accepted orders
// compare.
struct SameGameRow {
  const char* args;
  std::vector<int> seats;  // where the real framework plays
};

TEST(Seat, VantorThroughTheRealFrameworkOrdersAsNative) {
  const SameGameRow rows[] = {
      {"--max-frames 12000", {1, 2}},  // the default match
      // A Factory under construction cancelled at frame 19800, its builder free in the same frame.
      {"--max-frames 20000 --seed 17", {1}},
  };
  for (const SameGameRow& row : rows) {
    const std::string common = std::string(" --race1 Terran --race2 Zerg --trusted ") + row.args;
    const Match native = play(common);
    ASSERT_EQ(native.status, 0) << native.err;
    ASSERT_GT(native.accepted.size(), 1000u);  // a game, not an opening
    for (const int seat : row.seats) {
      SCOPED_TRACE(std::string(row.args) + ", the real framework's seat " + std::to_string(seat));
      const Match real = play(common + " --bot" + std::to_string(seat) + " '" + VANTOR_REAL_MODULE + "'");
      ASSERT_EQ(real.status, 0) << real.err;
      std::size_t same = 0;
      while (same < native.accepted.size() && same < real.accepted.size() &&
             native.accepted[same] == real.accepted[same])
        ++same;
      const auto at = [&](const Match& m) {
        return same < m.accepted.size() ? m.accepted[same].dump() : "(none)";
      };
      EXPECT_TRUE(same == native.accepted.size() && same == real.accepted.size())
          << "order " << same << ": native " << at(native) << "\nthrough the real framework " << at(real);
    }
  }
}

// A module of the real framework plays in its own sandboxed process exactly as in the match's:
// the same orders, and the recorder the same events.
TEST(Seat, IsolatedPlaysAsTrusted) {
  const std::string real = std::string("'") + VANTOR_REAL_MODULE + "'";
  const std::string rows[] = {
      std::string("--bot1 '") + VANTOR_EXAMPLE_MODULE + "' --bot2 idle --race1 Protoss --max-frames 3000",
      "--bot1 " + real + " --race1 Terran --race2 Zerg --max-frames 6000",
      "--bot2 " + real + " --race1 Terran --race2 Zerg --max-frames 6000 --seed 3 --map 'Four Corners'",
      std::string("--bot1 '") + VANTOR_RECORDER_MODULE + "' --race1 Zerg --race2 Terran --max-frames 6000",
  };
  for (const std::string& args : rows) {
    SCOPED_TRACE(args);
    const Match isolated = play(args), trusted = play(args + " --trusted");
    ASSERT_EQ(isolated.status, 0) << isolated.err;
    ASSERT_EQ(trusted.status, 0) << trusted.err;
    EXPECT_GT(isolated.summary.at("orders").get<int>(), 0);
    EXPECT_EQ(isolated.summary.at("orderDigest"), trusted.summary.at("orderDigest"));
    EXPECT_EQ(isolated.summary.at("result"), trusted.summary.at("result"));
    EXPECT_EQ(isolated.told, trusted.told);
    if (args.find(VANTOR_RECORDER_MODULE) == std::string::npos) continue;
    // What the recorder reads of resources: the fields' amounts, and its workers' cargo.
    const std::vector<std::string>& told = isolated.told;
    EXPECT_NE(std::find(told.begin(), told.end(), "recorder: 0 discover 0 Resource_Mineral_Field other 1500"),
              told.end());
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const std::string& line) {
      return line.find(" carries minerals ") != std::string::npos;
    }));
  }
}

struct EndRow {
  const char* opponent;
  const char* frames;
  const char* last;  // what the recorder is told last
};

// The match's end reaches the module as the framework ends a game: a last frame event, then the
// end event, saying whether it won (the other bot failed; a draw is no win), in either mode.
TEST(Seat, TheEndEventTellsWhetherThePlayerWon) {
  for (const EndRow& row : {EndRow{"idle", "600", "recorder: 600 end not won, victorious 0"},
                            EndRow{VANTOR_THROWING_BOT, "600", "recorder: 100 end won, victorious 1"}}) {
    for (const char* mode : {"", " --trusted"}) {
      SCOPED_TRACE(std::string(row.opponent) + mode);
      const Match m = play(std::string("--bot1 '") + VANTOR_RECORDER_MODULE + "' --bot2 '" + row.opponent +
                           "' --max-frames " + row.frames + mode);
      ASSERT_EQ(m.status, 0) << m.err;
      ASSERT_GE(m.told.size(), 3u);
      EXPECT_EQ(m.told.front(), "recorder: 0 start");
      EXPECT_EQ(m.told.back(), row.last);
      const std::string& beforeEnd = m.told[m.told.size() - 2];
      EXPECT_EQ(beforeEnd.substr(beforeEnd.size() - 6), " frame") << beforeEnd;
      EXPECT_TRUE(m.summary.at("players").at(0).at("failure").is_null()) << m.summary.dump();
    }
  }
}

}  // namespace
