// The viewer's replay lines (terrain, snapshots) and the page made from them.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "cli/match_command.h"
#include "cli/view_command.h"
#include "cli/viewer_page.h"
#include "host/replay_recorder.h"
#include "sim/engine/engine_state.h"

namespace {

using nlohmann::json;
namespace UT = BWAPI::UnitTypes;

// A 2 x 2 tile world: the neutral player, player 1 and the given units (ids from 1).
sim::World tinyWorld(const std::vector<sim::UnitState>& units) {
  sim::World world;
  world.map.width = world.map.height = 2;
  world.players.resize(2);
  world.players[1].id = 1;
  world.players[1].race = BWAPI::Races::Terran;
  world.players[1].visible.assign(4, 0);
  world.units.resize(1);
  for (const sim::UnitState& u : units) world.units.push_back(u);
  return world;
}

sim::UnitState unitOf(int id, BWAPI::UnitType type, int owner, int x, int y) {
  sim::UnitState u;
  u.id = id;
  u.type = type;
  u.owner = owner;
  u.position = {x, y};
  u.hitPoints = type.maxHitPoints();
  u.order = BWAPI::Orders::PlayerGuard;
  return u;
}

TEST(SnapshotRecorder, SendsEachUnitWholeOnceThenOnlyWhatChanged) {
  sim::World world = tinyWorld({unitOf(1, UT::Terran_SCV, 1, 20, 20), unitOf(2, UT::Terran_Marine, 1, 40, 40),
                                unitOf(3, UT::Resource_Mineral_Field, 0, 48, 16)});
  world.units[3].resources = 1500;
  host::SnapshotRecorder recorder;
  const json first = json::parse(recorder.snapshot(world));
  EXPECT_EQ(first["snapshot"], 0);
  ASSERT_EQ(first["units"].size(), 3u);
  // Every field: x, y, hit points, shields, owner, type, order, flags (1: completed), resources.
  // ... resources, energy, the attack's target, kills, the Bunker or transport it is in.
  EXPECT_EQ(first["units"][0],
            json::parse(R"([1, 8191, 20, 20, 60, 0, 1, "Terran SCV", "PlayerGuard", 1, 0, 0, 0, 0, 0])"));
  EXPECT_EQ(first["units"][2][10], 1500);
  ASSERT_EQ(first["types"].size(), 3u);
  EXPECT_EQ(first["types"][0]["kind"], "worker");
  EXPECT_EQ(first["types"][2]["kind"], "resource");
  // Workers 1, army value 50 (the Marine), supply 0 / 0.
  EXPECT_EQ(first["players"], json::parse("[[1, 0, 0, 0, 0, 0, 0, 1, 50]]"));

  world.frame = 8;
  world.units[1].position.x = 28;  // the SCV moves along x only
  world.units[2].alive = false;    // the Marine dies at frame 5, the SCV's blow
  world.units[2].engine->combat.hitBy = 1;
  world.units[2].engine->combat.hitFrame = 5;
  world.units[2].engine->combat.lastAttacker = 1;
  world.units[1].engine->combat.task = sim::engine::CombatTask::Attack;  // and goes for the field
  world.units[1].engine->combat.taskTarget = 3;
  world.units[3].resources = 1492;
  world.players[1].visible = {1, 0, 0, 1};  // tiles 0 and 3 come into sight
  const json second = json::parse(recorder.snapshot(world));
  // The SCV: x, target, kills (1 + 1024 + 2048).
  EXPECT_EQ(second["units"], json::parse("[[1, 3073, 28, 3, 1], [3, 256, 1492]]"));
  EXPECT_EQ(second["dead"], json::parse("[2]"));
  EXPECT_EQ(second["deaths"], json::parse("[[2, 40, 40, 5, 1, 1]]"))
      << "id, where, when, killer unit and player";
  EXPECT_FALSE(second.contains("types"));
  EXPECT_EQ(second["players"], json::parse("[[1, 0, 0, 0, 0, 0, 0, 1, 0]]"));
  EXPECT_EQ(second["sight"], json::parse("[[1, 0, 3]]"));  // first index, then the gap

  world.frame = 16;
  world.players[1].visible = {1, 0, 0, 0};
  const json third = json::parse(recorder.snapshot(world));
  EXPECT_EQ(third, json::parse(R"({"snapshot": 16, "sight": [[1, 3]]})")) << "nothing else changed";
}

TEST(SnapshotRecorder, TerrainRowsUseTheMapFormatsRuns) {
  sim::maps::MapData data;
  data.name = "tiny";
  data.map.width = data.map.height = 2;
  data.map.walkable.assign(64, 1);
  data.map.walkable[0] = data.map.walkable[1] = 0;
  data.map.buildable = {1, 0, 1, 1};
  data.map.startLocations = {{0, 1}};
  data.minerals = {{{1, 0}, 1500}};
  const json terrain = json::parse(host::terrainLine(data))["terrain"];
  EXPECT_EQ(terrain["walk"][0], "2#6.");
  EXPECT_EQ(terrain["walk"][1], "8.");
  EXPECT_EQ(terrain["build"], json::parse(R"([".x", "2."])"));
  EXPECT_EQ(terrain["startLocations"], json::parse("[[0, 1]]"));
  EXPECT_EQ(terrain["minerals"], json::parse("[[1, 0, 1500]]"));
  EXPECT_EQ(terrain["geysers"], json::array());
  EXPECT_FALSE(terrain.contains("levels")) << "a flat map writes no levels";
  EXPECT_FALSE(terrain.contains("cover"));

  // Levels and cover as the map format writes them, and what parseMap reads back.
  data.map.level.assign(64, 0);
  data.map.level[8] = 1;
  data.map.level[9] = 2;
  data.map.level[10] = 2;
  data.map.cover.assign(64, 0);
  data.map.cover[63] = 1;
  const json raised = json::parse(host::terrainLine(data))["terrain"];
  EXPECT_EQ(raised["levels"][0], "8.");
  EXPECT_EQ(raised["levels"][1], "h2v5.");
  EXPECT_EQ(raised["cover"][7], "7.c");
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MatchViewer, ReplayHoldsSnapshotsAndThePageIsTheSameBothWays) {
  const std::string stem = ::testing::TempDir() + "vantor_viewer_" + std::to_string(::getpid());
  host::MatchOptions options;
  options.maxFrames = 403;  // not a multiple of 8: the last frame gets a snapshot of its own
  options.progress = false;
  options.replayFile = stem + ".jsonl";
  options.htmlFile = stem + ".html";
  const host::MatchSummary recorded = cli::runMatch(options, nullptr);
  options.replayFile = options.htmlFile = "";
  const host::MatchSummary plain = cli::runMatch(options, nullptr);
  EXPECT_EQ(recorded.orderDigest, plain.orderDigest) << "recording changed what the bots did";

  std::ifstream in(stem + ".jsonl");
  const std::vector<std::string> lines = cli::readLines(in);
  ASSERT_GT(lines.size(), 3u);
  EXPECT_TRUE(json::parse(lines[0]).contains("replay"));
  std::vector<int> frames;
  std::size_t orders = 0;
  for (const std::string& line : lines) {
    const json j = json::parse(line);
    if (j.contains("snapshot")) frames.push_back(j["snapshot"]);
    orders += j.contains("player");
  }
  EXPECT_EQ(orders, recorded.orders);
  ASSERT_EQ(frames.size(), 52u);  // 0, 8, ..., 400, 403
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_EQ(frames[i], int(8 * i));
  EXPECT_EQ(frames.back(), 403);
  EXPECT_EQ(json::parse(lines.back())["frames"], 403);

  std::ostringstream out, err;
  ASSERT_EQ(cli::viewCommand({stem + ".jsonl", "-o", stem + "_view.html"}, out, err), 0) << err.str();
  const std::string page = slurp(stem + ".html");
  EXPECT_EQ(slurp(stem + "_view.html"), page);
  EXPECT_EQ(page.find("@@"), std::string::npos) << "a template marker left unfilled";
  EXPECT_EQ(page.find("\"player\": 1, \"line\""), std::string::npos) << "orders do not go into the page";
  for (const char* external : {"src=\"http", "href=\"http", "@import", "url("})
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  for (const char* suffix : {".jsonl", ".html", "_view.html"}) std::remove((stem + suffix).c_str());
}

TEST(MatchViewer, AnUnwritablePagePathFailsBeforeTheMatch) {
  const std::string path = ::testing::TempDir() + "no/such/folder/match.html";
  std::ostringstream out, err;
  EXPECT_EQ(
      cli::matchCommand({"--bot1", "idle", "--bot2", "idle", "--max-frames", "10", "--quiet", "--html", path},
                        out, err),
      2);
  EXPECT_EQ(err.str(), "vantor match: " + path + ": cannot write the page\n");
  EXPECT_EQ(out.str(), "") << "no match was played";
}

TEST(MatchViewer, PageRefusesWhatIsNotAReplayItCanShow) {
  const std::string header = R"({"replay": 1, "map": "m"})";
  const std::string terrain = R"({"terrain": {"width": 1}})";
  const std::string snapshot = R"({"snapshot": 0})";
  struct Case {
    std::vector<std::string> lines;
    const char* fault;
  };
  const Case cases[] = {
      {{}, "empty, not a replay"},
      {{R"({"result": "draw"})", terrain, snapshot}, "line 1: not a replay header"},
      {{header, "{\"snapshot\": ", snapshot}, "line 2: not a JSON object"},
      {{header, "[1, 2]"}, "line 2: not a JSON object"},
      {{header, R"({"player": 1, "line": {}})"},
       "the replay has no map or unit snapshots (written by an older vantor?)"},
      {{header, terrain}, "the replay has no map or unit snapshots (written by an older vantor?)"},
  };
  for (const Case& c : cases) {
    try {
      cli::viewerPage(c.lines);
      ADD_FAILURE() << "accepted: " << c.fault;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.fault);
    }
  }
}

// The replay block of a page: what stands between its script element's tags.
std::string replayBlock(const std::string& page) {
  const std::string open = R"(<script type="application/json" id="replay">)";
  const std::size_t from = page.find(open) + open.size();
  return page.substr(from, page.find("</script>", from) - from);
}

TEST(MatchViewer, ReplayTextStaysTextInThePage) {
  const std::string payload = "</script><script>alert(1)</script><!-- <img src=x onerror=alert(2)> &amp;";
  const json header = {{"replay", 1},
                       {"map", payload},
                       {"seed", 1},
                       {"players", {{{"id", 1}, {"race", "Terran"}, {"bot", payload}}}}};
  const json summary = {{"result", payload}, {"reason", payload}, {"frames", 8}};
  const std::vector<std::string> lines = {header.dump(), R"({"terrain": {"width": 1, "height": 1}})",
                                          R"({"snapshot": 0, "units": [[1, 32, "x\u003c/script>"]]})",
                                          summary.dump()};
  const std::string page = cli::viewerPage(lines);
  const std::string block = replayBlock(page);
  ASSERT_NE(block.find("seed"), std::string::npos) << "the block was found";
  for (const char c : {'<', '>', '&'})
    EXPECT_EQ(block.find(c), std::string::npos) << c << " in the replay block";
  // The same text comes back out of the block's JSON.
  std::istringstream in(block);
  const std::vector<std::string> kept = cli::readLines(in);
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(json::parse(kept[0])["players"][0]["bot"], payload);
  EXPECT_EQ(json::parse(kept[2])["units"][0][2], "x</script>");
  EXPECT_EQ(json::parse(kept[3])["reason"], payload);
}

TEST(MatchViewer, PageRefusesAFieldOfTheWrongType) {
  const std::string terrain = R"({"terrain": {"width": 1, "height": 1}})";
  const std::string snapshot = R"({"snapshot": 0})";
  struct Case {
    std::string line;  // the header, or the fourth line after a good header, terrain and snapshot
    const char* fault;
  };
  const Case cases[] = {
      {R"({"replay": 1, "seed": "<img src=x onerror=alert(1)>"})", "line 1: \"seed\" is not a number"},
      {R"({"replay": 1, "players": [{"id": "1<b>"}]})", "line 1: \"id\" is not a number"},
      {R"({"replay": 1, "players": [{"id": 1, "bot": ["<b>"]}]})", "line 1: \"bot\" is not text"},
      {R"({"terrain": {"width": "9"}})", "line 4: \"width\" is not a number"},
      {R"({"snapshot": 8, "units": [[1, 3, 10, "<b>"]]})",
       "line 4: \"units\" is not unit fields of their mask's types"},
      {R"({"snapshot": 8, "units": [[1, 32, 7]]})",
       "line 4: \"units\" is not unit fields of their mask's types"},
      {R"({"snapshot": 8, "units": [[1, 3, 10]]})",
       "line 4: \"units\" is not as many unit fields as the mask names"},
      {R"({"snapshot": 8, "units": [["1", 1, 10]]})", "line 4: \"units\" is not a list of [id, mask, ...]"},
      {R"({"snapshot": 8, "dead": ["<b>"]})", "line 4: \"dead\" is not a list of numbers"},
      {R"({"snapshot": 8, "players": [[1, "<b>"]]})",
       "line 4: \"players\" is not a list of lists of numbers"},
      {R"({"snapshot": 8, "types": [{"name": "M", "hp": "<b>"}]})", "line 4: \"hp\" is not a number"},
      {R"({"result": "draw", "frames": "<b>"})", "line 4: \"frames\" is not a number"},
      {R"({"result": "draw", "players": [{"id": 1, "lost": {"Marine": "<b>"}}]})",
       "line 4: \"lost\" is not counts"},
      {R"({"result": "draw", "players": [{"id": 1, "frameTime": {"maxMs": "<b>"}}]})",
       "line 4: \"maxMs\" is not a number"},
  };
  for (const Case& c : cases) {
    const bool isHeader = c.line.starts_with(R"({"replay")");
    const std::vector<std::string> lines =
        isHeader ? std::vector<std::string>{c.line, terrain, snapshot}
                 : std::vector<std::string>{R"({"replay": 1})", terrain, snapshot, c.line};
    try {
      cli::viewerPage(lines);
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.fault);
    }
  }
}

TEST(ViewCommand, ExitStatuses) {
  const std::string stem = ::testing::TempDir() + "vantor_view_" + std::to_string(::getpid());
  std::ofstream(stem + "_old.jsonl") << R"({"replay": 1, "map": "m"})" << '\n';
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // the first line of standard error
  };
  const Case cases[] = {
      {{}, 2, "vantor view: needs REPLAY.jsonl"},
      {{stem + "_old.jsonl"}, 2, "vantor view: needs -o FILE"},
      {{stem + "_old.jsonl", "-o"}, 2, "vantor view: -o needs a value (FILE)"},
      {{"a.jsonl", "b.jsonl", "-o", "x"}, 2, "vantor view: unexpected argument \"b.jsonl\""},
      {{stem + "_missing.jsonl", "-o", stem + ".html"},
       2,
       "vantor view: {stem}_missing.jsonl: cannot read the file"},
      {{::testing::TempDir(), "-o", stem + ".html"}, 2, "vantor view: {dir}: cannot read the file"},
      {{stem + "_old.jsonl", "-o", stem + ".html"},
       2,
       "vantor view: {stem}_old.jsonl: the replay has no map or unit snapshots (written by an older "
       "vantor?)"},
      {{"--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(cli::viewCommand(c.args, out, err), c.status);
    std::string expected = c.err;
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{stem}", stem}, {"{dir}", ::testing::TempDir()}})
      if (const std::size_t at = expected.find(key); at != std::string::npos)
        expected.replace(at, key.size(), value);
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')), expected);
  }
  std::remove((stem + "_old.jsonl").c_str());
}

}  // namespace
