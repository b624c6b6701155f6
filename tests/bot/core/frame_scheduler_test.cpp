#include "support/scenario_harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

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
    bool passOne;
    bool refresh;
  };
  for (const Case c : {Case{0, true, true}, Case{8, true, false}, Case{16, true, false}, Case{20, false, false},
                       Case{32, true, false}, Case{40, true, true}, Case{60, false, false},
                       Case{80, true, true}}) {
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
