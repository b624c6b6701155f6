/*
 * Runs the base tracker over small JSON worlds and compares the spot sets it leaves behind. A
 * ScenarioSession supplies the game, refreshBaseTracker updates the tracker's own and enemy spots
 * from it, and collectEnemyBuildings is checked by itself. In the later tests one tracker lives
 * through several refreshes while the session's world is edited in between, so a later expectation
 * rests on the spots the earlier refresh left.
 */
#include "world/base_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/support/scenario_harness.h"

namespace {

using BWAPI::Position;

// Player 3 is neither side's enemy.
constexpr const char* ThreePlayers = R"("players": [
    {"id": 1, "race": "Terran", "enemies": [2]},
    {"id": 2, "race": "Zerg", "enemies": [1]},
    {"id": 3, "race": "Protoss", "enemies": []}])";

TEST(BaseTrackerTest, OwnBuildingsGroupAtNineHundredSixtyPixels) {
  struct Case {
    int gap;
    size_t spots;
  };
  for (const Case c : {Case{900, 1}, Case{1000, 2}}) {
    // With the 900 gap the SCV stands 1400 pixels from the first depot, and the second depot gives
    // no spot. Were the SCV taken for a building, this case would end with two spots instead of
    // one.
    const std::string scenario = R"({"units": [
        {"id": 1, "type": "Terran Supply Depot", "owner": 1, "x": 400, "y": 400},
        {"id": 2, "type": "Terran Supply Depot", "owner": 1, "x": )" +
                                 std::to_string(400 + c.gap) + R"(, "y": 400},
        {"id": 3, "type": "Terran SCV", "owner": 1, "x": 1800, "y": 400}], "run": []})";
    vtest::ScenarioSession session(scenario);
    BaseTracker tracker;
    refreshBaseTracker(tracker, session.game());
    EXPECT_EQ(tracker.ownBaseSpots.size(), c.spots) << "gap " << c.gap;
    EXPECT_TRUE(tracker.ownBaseSpots.contains(Position(400, 400)));
    EXPECT_TRUE(tracker.enemyBaseSpots.empty());
  }
}

TEST(BaseTrackerTest, OnlyVisibleEnemyBuildingsAreCollected) {
  const std::string scenario = std::string("{") + ThreePlayers + R"(,
    "units": [
      {"id": 1, "type": "Zerg Hatchery", "owner": 2, "x": 1000, "y": 1000},
      {"id": 2, "type": "Zerg Zergling", "owner": 2, "x": 1100, "y": 1000},
      {"id": 3, "type": "Protoss Pylon", "owner": 3, "x": 1500, "y": 1000},
      {"id": 4, "type": "Resource Mineral Field", "owner": 0, "x": 1600, "y": 1000},
      {"id": 5, "type": "Terran Barracks", "owner": 1, "x": 300, "y": 300}],
    "run": []})";
  vtest::ScenarioSession session(scenario);
  EXPECT_EQ(collectEnemyBuildings(session.game()), BWAPI::UnitSet{session.unit(1)});
}

// Visibility of every tile for the self player.
void setVisible(vtest::ScenarioSession& session, bool visible) {
  for (sim::PlayerState& player : session.world().players) {
    if (player.id == 1) std::fill(player.visible.begin(), player.visible.end(), visible ? 1 : 0);
  }
}

TEST(BaseTrackerTest, EnemySpotRememberedOutOfSightAndDroppedWhenSeenEmpty) {
  vtest::ScenarioSession session(R"({"units": [
      {"id": 1, "type": "Terran Command Center", "owner": 2, "x": 1600, "y": 1600},
      {"id": 2, "type": "Terran Barracks", "owner": 1, "x": 300, "y": 300}], "run": []})");
  BaseTracker tracker;
  refreshBaseTracker(tracker, session.game());
  ASSERT_EQ(tracker.enemyBaseSpots, SpotSet{Position(1600, 1600)});

  // Out of sight, whatever happens there.
  setVisible(session, false);
  // The new place is 1200 pixels from the remembered spot, too far to be covered by it, so a
  // tracker that noticed the hidden move would show a second spot here.
  session.world().unit(1)->position = Position(400, 1600);
  refreshBaseTracker(tracker, session.game());
  EXPECT_EQ(tracker.enemyBaseSpots, SpotSet{Position(1600, 1600)});

  // Back in sight with nothing there: dropped; the moved building gives a spot of its own.
  setVisible(session, true);
  refreshBaseTracker(tracker, session.game());
  EXPECT_EQ(tracker.enemyBaseSpots, SpotSet{Position(400, 1600)});
}

TEST(BaseTrackerTest, BuildingLandingNearAnotherSpotAddsNone) {
  vtest::ScenarioSession session(R"({"units": [
      {"id": 1, "type": "Terran Barracks", "owner": 2, "x": 1000, "y": 1600},
      {"id": 2, "type": "Terran Command Center", "owner": 2, "x": 1800, "y": 1600}], "run": []})");
  BaseTracker tracker;
  refreshBaseTracker(tracker, session.game());
  // Both spots stand at 800 pixels apart, while 500 counts as covered after the move below: enemy
  // buildings group over a shorter distance than own ones.
  ASSERT_EQ(tracker.enemyBaseSpots, (SpotSet{{1000, 1600}, {1800, 1600}}));

  session.world().unit(1)->position = Position(1300, 1600);  // 500 from the Command Center's spot
  refreshBaseTracker(tracker, session.game());
  // (1000, 1600) is in sight with no building on it any more, so it goes.
  EXPECT_EQ(tracker.enemyBaseSpots, SpotSet{Position(1800, 1600)});
}

}  // namespace
