// `vantor bench`: the recorded signature of one bench match, and the command
// end to end.

#include "cli/bench_command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/result_schema.h"

namespace {

// The first bench match cut to 4000 frames (Twin Plateaus, seed 1, Terran v
// Zerg). Any change in what the bots or the engine do changes this digest:
// such a commit must update the constant and state the new value in its message.
constexpr const char* RecordedDigest = "e68c1ae48d464585";
constexpr int RecordedFrames = 4000;

TEST(Bench, TheFirstMatchKeepsItsRecordedOrderDigest) {
  cli::BenchOptions options;
  options.program = VANTOR_CLI;
  options.bot = VANTOR_BOT_LIBRARY;
  options.maxFrames = RecordedFrames;
  const cli::BenchMatch& match = cli::benchMatches().front();
  ASSERT_EQ(match.map, "Twin Plateaus");
  const cli::BenchResult result = cli::playBenchMatch(options, match);
  EXPECT_EQ(result.frames, RecordedFrames);
  EXPECT_GT(result.orders, 100u);
  EXPECT_EQ(result.orderDigest, RecordedDigest);
}

struct Output {
  int status = -1;
  std::string out;
};

Output runVantor(const std::string& args) {
  const std::string command = std::string("'") + VANTOR_CLI + "' " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  Output r;
  std::array<char, 4096> buffer;
  while (pipe && std::fgets(buffer.data(), int(buffer.size()), pipe)) r.out += buffer.data();
  const int raw = pipe ? ::pclose(pipe) : -1;
  r.status = raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(Bench, PrintsEveryMatchThenOneDigestOfThemAll) {
  const Output r = runVantor("bench --max-frames 30");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), cli::benchMatches().size() + 1);
  const std::regex matchLine(
      R"((.+), seed (\d+), (\w+) v (\w+): 30 frames, .+, (\d+) orders, digest ([0-9a-f]{16}))");
  std::set<std::string> played;
  std::vector<cli::BenchResult> results;
  long long orders = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, matchLine)) << lines[i];
    played.insert(m[1].str() + "/" + m[2].str() + "/" + m[3].str());
    orders += std::stoll(m[5]);
    results.emplace_back().orderDigest = m[6];
  }
  EXPECT_EQ(played.size(), cli::benchMatches().size());  // no match twice
  EXPECT_EQ(lines.back(), "bench: 8 matches, 240 frames, " + std::to_string(orders) + " orders, digest " +
                              cli::combinedDigest(results));
  // The combined digest hangs on every match's digest and on their order.
  std::swap(results.front(), results.back());
  EXPECT_NE(lines.back().substr(lines.back().size() - 16), cli::combinedDigest(results));

  // --json: the same matches as results of the one schema, and the same signature.
  const Output json = runVantor("bench --max-frames 30 --json");
  ASSERT_EQ(json.status, 0);
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["signature"], lines.back().substr(lines.back().size() - 16));
  EXPECT_EQ(doc["orders"], orders);
  EXPECT_EQ(doc["version"], VANTOR_VERSION);
  ASSERT_EQ(doc["matches"].size(), results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(vtest::resultSchemaFaults(doc["matches"][i]), "") << i;
    EXPECT_EQ(doc["matches"][i]["frames"], 30);
  }
  EXPECT_EQ(doc["matches"].back()["orderDigest"], results.front().orderDigest);  // swapped above

  EXPECT_EQ(runVantor("bench --max-frames 0").status, 2);
  EXPECT_EQ(runVantor("bench --bot").status, 2);
  EXPECT_NE(runVantor("--help").out.find("bench "), std::string::npos);
}

}  // namespace
