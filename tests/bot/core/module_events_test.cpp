/*
 * Checks how the bot's module reacts to the game start, to unit creation and destruction, and to
 * replays. Each test writes a small scenario as JSON, runs its events through runScenario, and
 * compares the orders given and the module's members afterwards with expected JSON. The scenario's
 * module block seeds those members, which lets a test tell a value that was reset from one that
 * was left alone. The tests share no state, so each can run by itself.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/scenario_builder.h"

namespace {

using nlohmann::json;

// The expected lists name only the unit, the order and its target or type, so the other fields
// must go before comparing. The sequence still counts, since JSON arrays are compared element by
// element.
json brief(const std::vector<json>& orders) { return vtest::withoutFrameAndAnswer(orders); }

// Outside a replay these units would give the module work: a worker and a field to pair, a
// producer, a Creep Colony and bases of both sides. Frames 0 and 40 are used because the
// scheduler's refresh falls on multiples of 40, so both its passes and the refresh would be due.
TEST(ModuleEventsTest, ReplayDoesNothingAtAll) {
  const vtest::ScenarioOutput out = vtest::runScenario(R"({
    "replay": true,
    "units": [
      {"id": 1, "type": "Terran SCV", "owner": 1, "x": 300, "y": 300},
      {"id": 2, "type": "Terran Command Center", "owner": 1, "x": 400, "y": 400},
      {"id": 3, "type": "Zerg Creep Colony", "owner": 1, "x": 600, "y": 400},
      {"id": 4, "type": "Resource Mineral Field", "owner": 0, "x": 300, "y": 200},
      {"id": 5, "type": "Zerg Hatchery", "owner": 2, "x": 1600, "y": 1600}],
    "orders": {"accept": "all"},
    "run": [{"event": "gameStarted"}, {"event": "frame", "frame": 0}, {"event": "frame", "frame": 40}]})");
  ASSERT_EQ(out.exitCode, 0) << out.error;
  EXPECT_TRUE(out.orders.empty());
  // The scenario has no module block, so anything found in these members would have been written
  // during the run.
  for (const char* member : {"resourceSpots", "ownBaseSpots", "enemyBaseSpots", "reachedCells",
                             "frontierCells", "scvStates", "marineStates", "cloakSightings"}) {
    EXPECT_TRUE(out.module[member].empty()) << member;
  }
}

// Shows that the choice is greedy in handle order, not the best total distance over all workers.
TEST(ModuleEventsTest, StartingWorkersTakeDistinctNearestFields) {
  // Fields 10..17 in a row at y = 200; workers in handle order take the nearest field left.
  // Worker 2 would prefer field 11 (x 450) but worker 1 took it first.
  const vtest::ScenarioOutput out = vtest::runScenario(R"({
    "units": [
      {"id": 1, "type": "Terran SCV", "owner": 1, "x": 460, "y": 300},
      {"id": 2, "type": "Terran SCV", "owner": 1, "x": 440, "y": 300},
      {"id": 3, "type": "Terran SCV", "owner": 1, "x": 900, "y": 300},
      {"id": 4, "type": "Terran SCV", "owner": 1, "x": 100, "y": 300},
      {"id": 10, "type": "Resource Mineral Field", "owner": 0, "x": 300, "y": 200},
      {"id": 11, "type": "Resource Mineral Field", "owner": 0, "x": 450, "y": 200},
      {"id": 12, "type": "Resource Mineral Field", "owner": 0, "x": 530, "y": 200},
      {"id": 13, "type": "Resource Mineral Field", "owner": 0, "x": 600, "y": 200},
      {"id": 14, "type": "Resource Mineral Field", "owner": 0, "x": 700, "y": 200},
      {"id": 15, "type": "Resource Mineral Field", "owner": 0, "x": 800, "y": 200},
      {"id": 16, "type": "Resource Mineral Field", "owner": 0, "x": 1000, "y": 200},
      {"id": 17, "type": "Resource Mineral Field", "owner": 0, "x": 1100, "y": 200}],
    "orders": {"accept": "all"},
    "run": [{"event": "gameStarted"}]})");
  ASSERT_EQ(out.exitCode, 0) << out.error;
  // Worker 2 at x 440 is 90 from field 12 (x 530) and 140 from field 10 (x 300), so it goes to 12.
  // Worker 3 at x 900 has fields 15 and 16 both 100 to the side, and the lower id is expected.
  // Worker 4 takes field 10, which is still free.
  EXPECT_EQ(brief(out.orders), json::parse(R"([
    {"unit": 1, "order": "rightClick", "target": 11},
    {"unit": 2, "order": "rightClick", "target": 12},
    {"unit": 3, "order": "rightClick", "target": 15},
    {"unit": 4, "order": "rightClick", "target": 10}])"));
}

// Mixes the three races under one player to show that the start treats their producers and workers
// alike. The Marine is neither, so it gets no order.
TEST(ModuleEventsTest, ProducersTrainOneWorkerAndSurplusWorkersWait) {
  // Two fields for three workers: the third gets no order at all.
  const vtest::ScenarioOutput out = vtest::runScenario(R"({
    "units": [
      {"id": 1, "type": "Terran SCV", "owner": 1, "x": 300, "y": 300},
      {"id": 2, "type": "Terran Command Center", "owner": 1, "x": 500, "y": 500},
      {"id": 3, "type": "Zerg Drone", "owner": 1, "x": 320, "y": 300},
      {"id": 4, "type": "Zerg Larva", "owner": 1, "x": 700, "y": 500},
      {"id": 5, "type": "Protoss Nexus", "owner": 1, "x": 900, "y": 500},
      {"id": 6, "type": "Protoss Probe", "owner": 1, "x": 340, "y": 300},
      {"id": 7, "type": "Terran Command Center", "owner": 1, "x": 1200, "y": 500},
      {"id": 8, "type": "Terran Marine", "owner": 1, "x": 1200, "y": 800},
      {"id": 10, "type": "Resource Mineral Field", "owner": 0, "x": 300, "y": 200},
      {"id": 11, "type": "Resource Mineral Field", "owner": 0, "x": 340, "y": 200}],
    "orders": {"accept": "all"},
    "run": [{"event": "gameStarted"}]})");
  ASSERT_EQ(out.exitCode, 0) << out.error;
  // All training orders come before the first worker order, although worker 1 has the lowest id.
  // Drone 3 is midway between the two fields, but 10 is already taken, so it gets 11. That leaves
  // none for Probe 6, even though it stands straight below field 11.
  EXPECT_EQ(brief(out.orders), json::parse(R"([
    {"unit": 2, "order": "train", "type": "Terran SCV"},
    {"unit": 4, "order": "morph", "type": "Zerg Drone"},
    {"unit": 5, "order": "train", "type": "Protoss Probe"},
    {"unit": 7, "order": "train", "type": "Terran SCV"},
    {"unit": 1, "order": "rightClick", "target": 10},
    {"unit": 3, "order": "rightClick", "target": 11}])"));
}

// The visible tiles 48 to 53 cover the Hatchery: pixel 1600 divided by 32 is tile 50. The Supply
// Depot at pixel 208 lies in tile 6, inside the explored square.
TEST(ModuleEventsTest, StartResetsBaseTrackerAndWalkGridOnly) {
  // Stale content in every member: the start replaces the base spots and the grid, and leaves the
  // resource spots, unit maps and sightings alone.
  const vtest::ScenarioOutput out = vtest::runScenario(R"({
    "map": {"explored": [[6, 6, 9, 9]], "visible": [[6, 6, 9, 9], [48, 48, 53, 53]]},
    "units": [
      {"id": 1, "type": "Terran Supply Depot", "owner": 1, "x": 208, "y": 208},
      {"id": 2, "type": "Zerg Hatchery", "owner": 2, "x": 1600, "y": 1600}],
    "module": {"resourceSpots": [[5, 5]], "ownBaseSpots": [[1900, 100]], "enemyBaseSpots": [[1900, 1900]],
               "reachedCells": [[1000, 1000]], "frontierCells": [[1050, 1000]], "scvStates": {"1": 1},
               "cloakSightings": [[700, 700, 3]]},
    "orders": {"accept": "all"},
    "run": [{"event": "gameStarted"}]})");
  ASSERT_EQ(out.exitCode, 0) << out.error;
  EXPECT_EQ(out.module["resourceSpots"], json::parse("[[5, 5]]"));
  EXPECT_EQ(out.module["ownBaseSpots"], json::parse("[[208, 208]]"));
  EXPECT_EQ(out.module["enemyBaseSpots"], json::parse("[[1600, 1600]]"));
  // Id 1 belongs to the Supply Depot here, yet its entry stays: the start does not check the map
  // against the units.
  EXPECT_EQ(out.module["scvStates"], json::parse(R"({"1": 1})"));
  EXPECT_EQ(out.module["cloakSightings"], json::parse("[[700, 700, 3]]"));
  // The explored square around the depot: 16 cells reached, its ring of 16 on the frontier.
  EXPECT_EQ(out.module["reachedCells"].size(), 16u);
  // A 4 by 4 block has 4 neighbours along each side, 16 in all. Counting the diagonal corners too
  // would give 20.
  EXPECT_EQ(out.module["frontierCells"].size(), 16u);
  EXPECT_EQ(out.module["reachedCells"][0], json::parse("[150, 150]"));
}

// The seeded states are 1 and a creation enters 0, so a reset can be told from an entry that was
// merely kept. Unit 1 is created twice in a row to show that a repeat still leaves a single entry.
TEST(ModuleEventsTest, UnitMapsFollowCreationAndDestruction) {
  // Unit 1 is re-created while it has state 1, the enemy SCV 2 is entered like an own one, the
  // Marine 3 comes and goes, and destroying the SCV 4 without an entry or the depot 5 changes nothing.
  const vtest::ScenarioOutput out = vtest::runScenario(R"({
    "units": [
      {"id": 1, "type": "Terran SCV", "owner": 1, "x": 300, "y": 300},
      {"id": 2, "type": "Terran SCV", "owner": 2, "x": 1600, "y": 1600},
      {"id": 3, "type": "Terran Marine", "owner": 1, "x": 400, "y": 300},
      {"id": 4, "type": "Terran SCV", "owner": 1, "x": 500, "y": 300},
      {"id": 5, "type": "Terran Supply Depot", "owner": 1, "x": 600, "y": 600},
      {"id": 6, "type": "Terran Marine", "owner": 1, "x": 700, "y": 300}],
    "module": {"scvStates": {"1": 1}, "marineStates": {"6": 1}},
    "run": [
      {"event": "unitCreated", "unit": 1}, {"event": "unitCreated", "unit": 1},
      {"event": "unitCreated", "unit": 2}, {"event": "unitCreated", "unit": 3},
      {"event": "unitCreated", "unit": 5}, {"event": "unitDestroyed", "unit": 3},
      {"event": "unitDestroyed", "unit": 4}, {"event": "unitDestroyed", "unit": 5},
      {"event": "unitCreated", "unit": 6}]})");
  ASSERT_EQ(out.exitCode, 0) << out.error;
  // The whole map is compared, so a stray entry for SCV 4 or depot 5 would fail here as well.
  EXPECT_EQ(out.module["scvStates"], json::parse(R"({"1": 0, "2": 0})"));
  // Marine 3 is gone after its destruction, and Marine 6 went from 1 back to 0.
  EXPECT_EQ(out.module["marineStates"], json::parse(R"({"6": 0})"));
}

}  // namespace
