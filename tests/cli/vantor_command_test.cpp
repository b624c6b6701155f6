// The built `vantor` binary, end to end: exit statuses, and nothing on
// standard output when a scenario cannot be read.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/scenario_command.h"
#include "tests/support/result_schema.h"

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the binary with args (shell words) and the given standard input.
Result run(const std::string& args, const std::string& input = "") {
  // Per process: ctest runs the tests of this file side by side.
  const std::string stem = testing::TempDir() + "vantor_" + std::to_string(getpid());
  const std::string in = stem + "_in.txt", out = stem + "_out.txt", err = stem + "_err.txt";
  std::ofstream(in, std::ios::binary) << input;
  const std::string command =
      std::string("'") + VANTOR_CLI + "' " + args + " < '" + in + "' > '" + out + "' 2> '" + err + "'";
  const int raw = std::system(command.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  for (const std::string& f : {in, out, err}) std::remove(f.c_str());
  return r;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::string Source = VANTOR_SOURCE_DIR;

TEST(VantorCommand, RunsAnExampleFile) {
  const Result r = run("scenario '" + Source + "/examples/opening.json'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = linesOf(r.out);
  ASSERT_GE(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
  EXPECT_EQ(lines.front().rfind(
                R"({"frame": 0, "unit": 1, "order": "train", "type": "Terran SCV", "accepted": )", 0),
            0u)
      << lines.front();
  // The module line comes last, members in the scenario form's order.
  EXPECT_EQ(lines.back().rfind(R"({"module": {"resourceSpots": )", 0), 0u);
  const std::string& last = lines.back();
  EXPECT_LT(last.find("\"ownBaseSpots\""), last.find("\"enemyBaseSpots\""));
  EXPECT_LT(last.find("\"frontierCells\""), last.find("\"scvStates\""));
  EXPECT_LT(last.find("\"marineStates\""), last.find("\"cloakSightings\""));
}

TEST(VantorCommand, ReadsStandardInputAndFailsCleanly) {
  const Result ok = run("scenario -", R"({"units": [], "run": [{"event": "frame", "frame": 3}]})");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(linesOf(ok.out).size(), 1u);

  const struct {
    const char* name;
    std::string args;
    std::string input;
    std::string errorStart;
  } failures[] = {
      {"bad JSON", "scenario -", "{\"units\": [", "<stdin>: $: bad JSON: "},
      {"unknown key", "scenario -", R"({"units": [], "run": [], "speed": 2})",
       "<stdin>: $.speed: unknown key"},
      {"missing file", "scenario /nonexistent/x.json", "", "/nonexistent/x.json: cannot open the file"},
      {"a directory", "scenario '" + Source + "/examples'", "", Source + "/examples: cannot read the file"},
      {"no file argument", "scenario", "", "vantor scenario: needs FILE\ntry 'vantor scenario --help'\n"},
      {"unknown command", "fly", "", "vantor: unknown command \"fly\""},
      {"no command", "", "", "usage: vantor COMMAND"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    const Result r = run(f.args, f.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(f.errorStart, 0), 0u) << r.err;
  }
  // A scenario fault is exactly one line.
  EXPECT_EQ(linesOf(run("scenario -", "[1, 2").err).size(), 1u);

  // Standard input that cannot be read (a directory) fails the same way, not with an abort.
  std::ifstream directory(Source + "/examples");
  std::ostringstream out, err;
  EXPECT_EQ(cli::scenarioCommand({"-"}, directory, out, err), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "<stdin>: cannot read standard input\n");
}

TEST(VantorCommand, StatePrintsTheWorldLast) {
  // A Marine hurt to 30 of its 40 hit points beside an unfinished Barracks;
  // one step later the world is as loaded, one frame on.
  const std::string scenario = R"({"players": [{"id": 1, "race": "Terran", "minerals": 75, "gas": 5,
      "supplyTotal": 20, "supplyUsed": 2, "upgrades": {"Terran Infantry Weapons": 1}}],
    "units": [{"id": 4, "type": "Terran Marine", "owner": 1, "x": 100, "y": 120, "hp": 30},
              {"id": 7, "type": "Terran Barracks", "owner": 1, "x": 200, "y": 200, "completed": false}],
    "run": [{"event": "step", "frames": 1}]})";
  const Result r = run("scenario - --state", scenario);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = linesOf(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind(R"({"module": )", 0), 0u);
  const nlohmann::json state = nlohmann::json::parse(lines.back()).at("state");
  EXPECT_EQ(state["frame"], 1);
  ASSERT_EQ(state["players"].size(), 1u);
  const nlohmann::json& player = state["players"][0];
  EXPECT_EQ(player["minerals"], 75);
  EXPECT_EQ(player["gas"], 5);
  EXPECT_EQ(player["supplyTotal"], 20);
  EXPECT_EQ(player["upgrades"]["Terran Infantry Weapons"], 1);
  ASSERT_EQ(state["units"].size(), 2u);
  const nlohmann::json& marine = state["units"][0];
  EXPECT_EQ(marine["id"], 4);
  EXPECT_EQ(marine["type"], "Terran Marine");
  EXPECT_EQ(marine["x"], 100);
  EXPECT_EQ(marine["hp"], 30);
  EXPECT_EQ(marine["order"], "PlayerGuard");
  EXPECT_EQ(marine["flags"], nlohmann::json::array());
  const nlohmann::json& barracks = state["units"][1];
  EXPECT_EQ(barracks["completed"], false);
  EXPECT_EQ(barracks["order"], "IncompleteBuilding");

  // Without --state the module line stays last; anything else after FILE is a usage error.
  EXPECT_EQ(linesOf(run("scenario -", scenario).out).back().rfind(R"({"module": )", 0), 0u);
  const Result bad = run("scenario - --stat", scenario);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
}

TEST(VantorCommand, HelpGoesToStandardOutput) {
  for (const char* args :
       {"--help", "scenario --help", "match --help", "bench -h", "view --help", "maps --help"}) {
    SCOPED_TRACE(args);
    const Result r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: vantor", 0), 0u);
    EXPECT_EQ(r.err, "");
  }
  const std::string help = run("--help").out;
  for (const char* part : {"scenario", "maps", "exit status:", "  2      bad arguments", "128+N"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  // One version, the build's, wherever it is printed.
  const Result version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("vantor ") + VANTOR_VERSION + "\n");
}

// A bad command line is one line saying what is wrong and one pointing at the help, never the usage.
TEST(VantorCommand, BadArgumentsAreOneLineAndAHint) {
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {"match --sed 3", "vantor match: unknown option \"--sed\""},
      {"match --seed=x", "vantor match: --seed: \"x\" is not a number from 0 to 4611686018427387904"},
      {"match --race1 elves", "vantor match: unknown race \"elves\" (Terran, Zerg or Protoss)"},
      {"match --map nowhere",
       "vantor match: no map \"nowhere\": not a map file nor a built-in map (Twin Plateaus, Four Corners, "
       "Broken Ridge)"},
      {"match --jobs 2", "vantor match: --jobs needs --games"},
      {"match --replay - --html -",
       "vantor match: --replay - and --html - cannot both write standard output"},
      {"match --game-name ../up", "vantor match: --game-name needs a name for a file, without /"},
      {"match --games 2 --game-name g",
       "vantor match: --game-name names a single match; with --games each game is named game-0000, "
       "game-0001, ..."},
      {"scenario - --stat", "vantor scenario: unknown option \"--stat\""},
      {"bench --max-frames 0", "vantor bench: --max-frames: \"0\" is not a number from 1 to 10000000"},
      {"view x.jsonl", "vantor view: needs -o FILE"},
      {"maps extra", "vantor maps: unexpected argument \"extra\""},
      {"plan --bot2 idle", "vantor plan: needs --games N"},
      {"plan --games 2 --jobs 2", "vantor plan: --jobs is for playing; vantor plan only writes the games"},
      {"tabulate", "vantor tabulate: needs FILES..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string command = c.args.substr(0, c.args.find(' '));
    EXPECT_EQ(r.err, c.error + "\ntry 'vantor " + command + " --help'\n");
  }
  const Result unknown = run("fly");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "vantor: unknown command \"fly\"\ntry 'vantor --help'\n");
}

TEST(VantorCommand, MapsAndRacesByNameInAnyCase) {
  const Result maps = run("maps");
  ASSERT_EQ(maps.status, 0) << maps.err;
  EXPECT_EQ(maps.out,
            "Twin Plateaus  96x96, 2 start locations\nFour Corners  128x128, 4 start locations\n"
            "Broken Ridge  128x128, 2 start locations\n");

  // --opt=value and --opt value are one option; names in any case are the same map and race.
  const Result spaced =
      run("match --bot2 idle --max-frames 40 --quiet --json --map 'Four Corners' --race1 Zerg --seed 3");
  const Result joined =
      run("match --bot2=idle --max-frames=40 --quiet --json '--map=fOUR cORNERS' --race1=zERG --seed=3");
  ASSERT_EQ(spaced.status, 0) << spaced.err;
  ASSERT_EQ(joined.status, 0) << joined.err;
  const nlohmann::json a = nlohmann::json::parse(spaced.out), b = nlohmann::json::parse(joined.out);
  EXPECT_EQ(vtest::resultSchemaFaults(b), "");
  EXPECT_EQ(b["map"], "Four Corners");
  EXPECT_EQ(b["players"][0]["race"], "Zerg");
  EXPECT_EQ(a["orderDigest"], b["orderDigest"]);
  EXPECT_GT(a["orders"].get<int>(), 0);

  // The Vantor bot does not play Protoss: the match is played, with a warning line; another bot is not warned
  // about.
  const Result protoss = run("match --race1 protoss --bot2 idle --max-frames 10 --quiet --json");
  EXPECT_EQ(protoss.status, 0);
  EXPECT_EQ(protoss.err,
            "vantor match: warning: the Vantor bot does not play Protoss (player 1): it trains one Probe and "
            "nothing more\n");
  EXPECT_EQ(run("match --bot1 idle --race1 Protoss --bot2 idle --max-frames 10 --quiet").err, "");
}

// "-" names standard output for the replay and the page, and standard input for view.
TEST(VantorCommand, DashIsStandardOutputOrInput) {
  const Result replay = run("match --bot2 idle --max-frames 30 --quiet --replay -");
  ASSERT_EQ(replay.status, 0) << replay.err;
  const std::vector<std::string> lines = linesOf(replay.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(lines.front())["version"], VANTOR_VERSION);  // the header
  const nlohmann::json result = nlohmann::json::parse(lines.back());           // and no summary after it
  EXPECT_EQ(vtest::resultSchemaFaults(result), "");

  const Result page = run("view - -o -", replay.out);
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.out.rfind("<!doctype html>", 0), 0u) << page.out.substr(0, 40);
  EXPECT_NE(page.out.find(std::string("<meta name=\"generator\" content=\"vantor ") + VANTOR_VERSION + "\">"),
            std::string::npos);
  const Result direct = run("match --bot2 idle --max-frames 30 --quiet --html -");
  ASSERT_EQ(direct.status, 0) << direct.err;
  EXPECT_EQ(direct.out.rfind("<!doctype html>", 0), 0u) << direct.out.substr(0, 40);
  EXPECT_TRUE(direct.out.ends_with("</html>\n"));  // the page alone: no summary after it
}

}  // namespace
