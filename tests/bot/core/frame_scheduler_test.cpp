#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/scenario_builder.h"

namespace {

using nlohmann::json;

// A Creep Colony (pass 1), a stale cloak sighting and two groups of mineral fields (refresh).
std::string cadenceScenario(int frame, int minerals) {
  return R"({
    "players": [{"id": 1, "race": "Zerg", "minerals": )" +
         std::to_string(minerals) + R"(}, {"id": 2, "race": "Terran"}],
    "units": [
      {"id": 1, "type": "Zerg Creep Colony", "owner": 1, "x": 400, "y": 400},
      {"id": 2, "type": "Resource Mineral Field", "owner": 0, "x": 200, "y": 200},
      {"id": 3, "type": "Resource Mineral Field", "owner": 0, "x": 300, "y": 200},
      {"id": 4, "type": "Resource Mineral Field", "owner": 0, "x": 1200, "y": 200}],
    "module": {"cloakSightings": [[900, 900, 5]]},
    "orders": {"accept": "all"},
    "run": [{"event": "frame", "frame": )" +
         std::to_string(frame) + "}]}";
}

TEST(FrameSchedulerTest, PassOneEveryEighthFrameRefreshEveryFortieth) {
  struct Case {
    int frame;
    bool passOne = false;
    bool refresh = false;
  };
  for (const Case c : {Case{.frame = 0, .passOne = true, .refresh = true},
                       Case{.frame = 8, .passOne = true, .refresh = false},
                       Case{.frame = 16, .passOne = true, .refresh = false},
                       Case{.frame = 20, .passOne = false, .refresh = false},
                       Case{.frame = 32, .passOne = true, .refresh = false},
                       Case{.frame = 40, .passOne = true, .refresh = true},
                       Case{.frame = 60, .passOne = false, .refresh = false},
                       Case{.frame = 80, .passOne = true, .refresh = true}}) {
    const vtest::ScenarioOutput out = vtest::runScenario(cadenceScenario(c.frame, 500));
    ASSERT_EQ(out.exitCode, 0) << out.error;
    EXPECT_EQ(out.orders.size(), c.passOne ? 1u : 0u) << "frame " << c.frame;
    EXPECT_EQ(out.module["resourceSpots"],
              c.refresh ? json::parse("[[200, 200], [1200, 200]]") : json::array())
        << "frame " << c.frame;
    // Stamped at frame 5: 35 frames old at the refresh of frame 40, 75 at that of frame 80.
    EXPECT_EQ(out.module["cloakSightings"].empty(), c.refresh && c.frame >= 80) << "frame " << c.frame;
  }
}

TEST(FrameSchedulerTest, CreepColonyMorphsFromFiftyMinerals) {
  struct Case {
    int minerals;
    bool morphs;
  };
  for (const Case c : {Case{49, false}, Case{50, true}}) {
    const vtest::ScenarioOutput out = vtest::runScenario(cadenceScenario(8, c.minerals));
    ASSERT_EQ(out.exitCode, 0) << out.error;
    if (c.morphs) {
      ASSERT_EQ(out.orders.size(), 1u);
      EXPECT_EQ(out.orders[0]["unit"], 1);
      EXPECT_EQ(out.orders[0]["order"], "morph");
      EXPECT_EQ(out.orders[0]["type"], "Zerg Sunken Colony");
    } else {
      EXPECT_TRUE(out.orders.empty()) << c.minerals;
    }
  }
}

TEST(FrameSchedulerTest, PassOneThenRefreshThenPassTwo) {
  // The remembered enemy base at (1000, 2000) is in sight with nothing there, so the refresh drops
  // it. The Engineering Bay (pass 1) still spots toward it; the Barracks (pass 2) already sees no
  // enemy base and trains the Marine it trains only then.
  const vtest::ScenarioOutput out = vtest::runScenario(R"({
    "players": [{"id": 1, "race": "Terran", "minerals": 50, "supplyTotal": 10}, {"id": 2, "race": "Zerg"}],
    "units": [
      {"id": 1, "type": "Terran Engineering Bay", "owner": 1, "x": 1000, "y": 500, "flags": ["lifted"]},
      {"id": 2, "type": "Terran Siege Tank Siege Mode", "owner": 1, "x": 1000, "y": 1000},
      {"id": 3, "type": "Terran Barracks", "owner": 1, "x": 300, "y": 300}],
    "module": {"enemyBaseSpots": [[1000, 2000]]},
    "orders": {"accept": "all"},
    "run": [{"event": "frame", "frame": 40}]})");
  ASSERT_EQ(out.exitCode, 0) << out.error;
  json buildingOrders = json::array();
  for (json order : out.orders) {
    if (order["unit"] == 2) continue;  // the tank's own routine
    order.erase("accepted");
    buildingOrders.push_back(order);
  }
  EXPECT_EQ(buildingOrders, json::parse(R"([
    {"frame": 40, "unit": 1, "order": "rightClick", "position": [1000, 1160]},
    {"frame": 40, "unit": 3, "order": "train", "type": "Terran Marine"}])"));
  EXPECT_TRUE(out.module["enemyBaseSpots"].empty());
  // The Bay, first in handle order, gives the own base spot; the Barracks is 728 pixels from it.
  EXPECT_EQ(out.module["ownBaseSpots"], json::parse("[[1000, 500]]"));
}

// The building rows and the siege-mode tank row, each unit set up so that its routine gives an
// order: pass-1 rows act on frames 8 and 40, pass-2 rows on frame 40 only. A row that is missing,
// or sits in the other table, shows up as a unit ordered on the wrong frames.
TEST(FrameSchedulerTest, EachRowReachesItsRoutineInItsPass) {
  struct Row {
    int id;
    const char* type;
    bool passOne;
    const char* order;  // what its routine does here
  };
  const std::vector<Row> rows = {
      {1, "Terran Engineering Bay", true, "lift"},
      {2, "Terran Science Facility", true, "buildAddon"},
      {3, "Terran Physics Lab", true, "research"},
      {5, "Terran Academy", false, "upgrade"},
      {6, "Terran Armory", false, "upgrade"},
      {7, "Terran Command Center", false, "buildAddon"},
      {8, "Terran Comsat Station", false, "useTech"},
      {9, "Terran Barracks", false, "train"},
      {10, "Terran Factory", false, "buildAddon"},
      {11, "Terran Machine Shop", false, "research"},
      {12, "Terran Starport", false, "buildAddon"},
      // Alone, so it guards the home spot; far from it, so it unsieges to go there.
      {13, "Terran Siege Tank Siege Mode", true, "unsiege"},
  };
  json units = json::array();
  for (const Row& row : rows) {
    json u = vtest::own(row.id, row.type, 100 + 140 * row.id, 1000);
    if (row.id == 8) u["energy"] = 50;
    units.push_back(u);
  }
  // The Physics Lab waits for a Battlecruiser; one still being built is counted but not dispatched.
  units.push_back(vtest::own(4, "Terran Battlecruiser", 300, 300,
                             {{"completed", false}, {"flags", {"beingConstructed"}}}));
  // Frames 8 (pass one) and 40 (both passes), each on the same fresh state: an
  // order given at 8 would show at 40 as under way and not be given again.
  std::map<int, std::vector<int>> framesOf;
  std::map<int, std::string> orderOf;
  for (const int frame : {8, 40}) {
    const json scenario = {
        {"players",
         {{{"id", 1}, {"race", "Terran"}, {"minerals", 5000}, {"gas", 5000}, {"supplyTotal", 40}},
          {{"id", 2}, {"race", "Zerg"}}}},
        {"units", units},
        // The home spot is the Engineering Bay's position, which the refresh keeps.
        {"module", {{"cloakSightings", {{1400, 1400, 40}}}, {"ownBaseSpots", {{240, 1000}}}}},
        {"orders", {{"accept", "all"}}},
        {"run", {{{"event", "frame"}, {"frame", frame}}}}};
    const vtest::ScenarioOutput out = vtest::runScenario(scenario.dump());
    ASSERT_EQ(out.exitCode, 0) << out.error;
    for (const json& line : out.orders) {
      const int id = line.at("unit");
      framesOf[id].push_back(line.at("frame"));
      orderOf[id] = line.at("order");
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    const std::vector<int> expected = row.passOne ? std::vector<int>{8, 40} : std::vector<int>{40};
    EXPECT_EQ(framesOf[row.id], expected);
    EXPECT_EQ(orderOf[row.id], row.order);
  }
  EXPECT_FALSE(framesOf.contains(4));
}

TEST(FrameSchedulerTest, ReplayFrameDoesNothing) {
  const vtest::ScenarioOutput out = vtest::runScenario(R"({
    "replay": true,
    "units": [
      {"id": 1, "type": "Zerg Creep Colony", "owner": 1, "x": 400, "y": 400},
      {"id": 2, "type": "Resource Mineral Field", "owner": 0, "x": 200, "y": 200}],
    "module": {"cloakSightings": [[900, 900, -100]], "frontierCells": [[500, 500]]},
    "orders": {"accept": "all"},
    "run": [{"event": "frame", "frame": 0}]})");
  ASSERT_EQ(out.exitCode, 0) << out.error;
  EXPECT_TRUE(out.orders.empty());
  EXPECT_TRUE(out.module["resourceSpots"].empty());
  EXPECT_EQ(out.module["cloakSightings"], json::parse("[[900, 900, -100]]"));
  EXPECT_EQ(out.module["frontierCells"], json::parse("[[500, 500]]"));
}

}  // namespace
