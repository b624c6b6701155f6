// The path planner against a plain Dijkstra on generated grids and the benchmark's own maps, its
// answers for goals it cannot reach, its updates as buildings come and go, and its size classes.

#include "sim/path/planner.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "sim/path/moving_ai.h"
#include "sim/path/problem_run.h"
#include "tests/sim/path/reference_search.h"

namespace {

using sim::path::Cell;
using sim::path::Planner;
using sim::path::Route;
using vtest::ReferenceGrid;

void block(ReferenceGrid& grid, int x0, int y0, int x1, int y1, bool on) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) grid.blocked[std::size_t(y * grid.width + x)] = on;
}

// Every leg straight or diagonal and made of legal steps, its length the route's.
void expectWalkable(const ReferenceGrid& grid, int k, const Route& route) {
  ASSERT_FALSE(route.turns.empty());
  double length = 0;
  for (std::size_t i = 1; i < route.turns.size(); ++i) {
    const Cell a = route.turns[i - 1], b = route.turns[i];
    const int dx = (b.x > a.x) - (b.x < a.x), dy = (b.y > a.y) - (b.y < a.y);
    const int n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    ASSERT_TRUE(a.x + n * dx == b.x && a.y + n * dy == b.y)
        << "leg " << a.x << "," << a.y << " to " << b.x << "," << b.y << " is neither straight nor diagonal";
    for (int s = 0; s < n; ++s)
      ASSERT_TRUE(grid.step(k, a.x + s * dx, a.y + s * dy, dx, dy))
          << "illegal step from " << a.x + s * dx << "," << a.y + s * dy;
    length += n * (dx != 0 && dy != 0 ? std::sqrt(2.0) : 1.0);
  }
  EXPECT_NEAR(length, route.length, 1e-9);
}

// Against Dijkstra from the start: the goal's shortest length when it can be reached, else a
// shortest path to the reachable tile nearest the goal.
void expectAgreement(Planner& planner, const ReferenceGrid& grid, int k, Cell start, Cell goal) {
  SCOPED_TRACE("class " + std::to_string(k) + " from " + std::to_string(start.x) + "," +
               std::to_string(start.y) + " to " + std::to_string(goal.x) + "," + std::to_string(goal.y));
  const std::vector<double> dist = vtest::referenceDistances(grid, k, start.x, start.y);
  const Route route = planner.find(k, start, goal);
  expectWalkable(grid, k, route);
  EXPECT_EQ(route.turns.front(), start);
  const double toGoal = dist[std::size_t(goal.y * grid.width + goal.x)];
  if (std::isfinite(toGoal)) {
    EXPECT_TRUE(route.reachesGoal);
    EXPECT_EQ(route.turns.back(), goal);
    EXPECT_NEAR(route.length, toGoal, 1e-9);
    return;
  }
  EXPECT_FALSE(route.reachesGoal);
  long long nearest = -1;
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x)
      if (std::isfinite(dist[std::size_t(y * grid.width + x)])) {
        const long long d2 = (long long)(x - goal.x) * (x - goal.x) + (long long)(y - goal.y) * (y - goal.y);
        if (nearest < 0 || d2 < nearest) nearest = d2;
      }
  const Cell end = route.turns.back();
  EXPECT_EQ((long long)(end.x - goal.x) * (end.x - goal.x) + (long long)(end.y - goal.y) * (end.y - goal.y),
            nearest);
  EXPECT_NEAR(route.length, dist[std::size_t(end.y * grid.width + end.x)], 1e-9);
}

// Trees scattered at random, walls and rooms: many jump points, dead ends and cut-off pockets.
ReferenceGrid generated(unsigned seed, int width, int height) {
  std::mt19937 random(seed);
  ReferenceGrid grid{width, height, std::vector<std::uint8_t>(std::size_t(width * height), 0)};
  for (auto& cell : grid.blocked) cell = random() % 100 < 18;
  for (int wall = 0; wall < 6; ++wall) {
    const int x0 = int(random() % unsigned(width)), y0 = int(random() % unsigned(height));
    const int along = 5 + int(random() % 25);
    if (wall % 2 == 0)
      block(grid, x0, y0, std::min(width - 1, x0 + along), std::min(height - 1, y0 + 2), true);
    else
      block(grid, x0, y0, std::min(width - 1, x0 + 2), std::min(height - 1, y0 + along), true);
  }
  return grid;
}

// The larger grids span several rings of the planner's 32-tile sectors, where the reachable tile
// nearest an unreachable goal may lie sectors away.
TEST(PlannerAgreesWithReference, OnGeneratedGridsForEverySizeClass) {
  struct Case {
    unsigned seed;
    int width, height, trials;
  };
  for (const Case c : {Case{1, 73, 51, 60}, Case{2, 73, 51, 60}, Case{3, 73, 51, 60}, Case{4, 190, 130, 20},
                       Case{5, 190, 130, 20}}) {
    const unsigned seed = c.seed;
    const ReferenceGrid grid = generated(seed, c.width, c.height);
    Planner planner(grid.width, grid.height, grid.blocked);
    std::mt19937 random(seed * 7919);
    for (int k = 0; k < sim::path::SizeClasses; ++k)
      for (int trial = 0; trial < c.trials; ++trial) {
        Cell start{int(random() % unsigned(c.width)), int(random() % unsigned(c.height))};
        const Cell goal{int(random() % unsigned(c.width)), int(random() % unsigned(c.height))};
        if (!grid.open(k, start.x, start.y)) continue;
        expectAgreement(planner, grid, k, start, goal);
      }
  }
}

// ../shared/sc1 beside the repository, when it is there.
std::filesystem::path sc1Directory() {
  return std::filesystem::path(VANTOR_SOURCE_DIR) / ".." / "shared" / "sc1";
}

TEST(PlannerAgreesWithReference, OnASampleOfTheBenchmarkMaps) {
  const std::filesystem::path dir = sc1Directory();
  if (!std::filesystem::exists(dir / "maps")) GTEST_SKIP() << "no benchmark maps at " << dir.string();
  for (const char* name : {"IceFloes", "Backwoods", "Cauldron"}) {
    SCOPED_TRACE(name);
    std::ifstream mapIn(dir / "maps" / (std::string(name) + ".map"));
    std::ifstream scenIn(dir / "scen" / (std::string(name) + ".map.scen"));
    const sim::path::MapRead map = sim::path::readGridMap(mapIn, name);
    ASSERT_TRUE(map.map) << map.error->message();
    const sim::path::ProblemsRead read =
        sim::path::readProblems(scenIn, name, map.map->width, map.map->height);
    ASSERT_FALSE(read.error) << read.error->message();
    const ReferenceGrid grid{map.map->width, map.map->height, map.map->blocked};
    Planner planner(grid.width, grid.height, grid.blocked);
    // Every 97th problem: short and long ones alike, the file running from short to long.
    for (std::size_t i = 0; i < read.problems.size(); i += 97) {
      const sim::path::Problem& p = read.problems[i];
      const int k = int(i / 97 % 3);
      const double expected = vtest::referenceLength(grid, k, p.start.x, p.start.y, p.goal.x, p.goal.y);
      const Route route = planner.find(k, p.start, p.goal);
      SCOPED_TRACE("problem " + std::to_string(i) + ", class " + std::to_string(k));
      if (!std::isfinite(expected)) {
        EXPECT_FALSE(route.reachesGoal && grid.open(k, p.start.x, p.start.y));
        continue;
      }
      EXPECT_TRUE(route.reachesGoal);
      EXPECT_NEAR(route.length, expected, 1e-9);
      if (k == 0) {
        EXPECT_TRUE(sim::path::withinPublished(route.length, p.optimal)) << route.length;
      }
    }
  }
}

// A winding way back and forth between walls four rows apart, longer than 13,000 tiles end to
// end: more than the landmarks' two bytes a tile can hold, in fifths of a tile. Pillars give each
// stretch ways of different lengths round them.
TEST(PlannerAgreesWithReference, OnAWayLongerThanTheLandmarksMeasure) {
  const int w = 260, h = 321;
  ReferenceGrid grid{w, h, std::vector<std::uint8_t>(std::size_t(w * h), 0)};
  for (int y = 4, n = 0; y < h - 1; y += 4, ++n) {
    block(grid, 0, y, w - 1, y, true);
    const int gap = n % 2 == 0 ? w - 3 : 0;
    block(grid, gap, y, gap + 2, y, false);
  }
  std::mt19937 random(3);
  for (int pillar = 0; pillar < 1100; ++pillar) {
    const int x = 3 + int(random() % unsigned(w - 6)), y = 1 + int(random() % unsigned(h - 2));
    if (y % 4 != 0) block(grid, x, y, x, y, true);
  }
  Planner planner(w, h, grid.blocked);
  const std::vector<double> fromStart = vtest::referenceDistances(grid, 0, 1, 1);
  double longest = 0;
  for (const double d : fromStart)
    if (std::isfinite(d)) longest = std::max(longest, d);
  ASSERT_GT(longest, 14000);
  for (int trial = 0; trial < 12; ++trial) {
    Cell a{int(random() % unsigned(w)), int(random() % unsigned(h))};
    const Cell b{int(random() % unsigned(w)), int(random() % unsigned(h))};
    if (!grid.open(0, a.x, a.y)) continue;
    expectAgreement(planner, grid, 0, a, b);
  }
}

// A wall down the middle with a four-tile gap at rows 8 to 11.
ReferenceGrid walledField() {
  ReferenceGrid grid{40, 20, std::vector<std::uint8_t>(800, 0)};
  block(grid, 20, 0, 20, 19, true);
  block(grid, 20, 8, 20, 11, false);
  return grid;
}

TEST(PlannerUpdates, ABuildingInTheGapCutsTheGoalOffAndLiftingItReopensTheWay) {
  ReferenceGrid grid = walledField();
  Planner planner(grid.width, grid.height, grid.blocked);
  EXPECT_TRUE(planner.find(0, {5, 10}, {35, 10}).reachesGoal);
  // Placed in the gap while the unit is on its way: from where it stands, the goal is cut off, and
  // the reachable tile nearest the goal is beside the wall just below the building, (19, 12).
  block(grid, 18, 8, 21, 11, true);
  planner.update(grid.blocked, 18, 8, 21, 11);
  const Route cut = planner.find(0, {15, 10}, {35, 10});
  EXPECT_FALSE(cut.reachesGoal);
  EXPECT_EQ(cut.turns.back(), (Cell{19, 12}));
  expectAgreement(planner, grid, 0, {15, 10}, {35, 10});
  EXPECT_NE(planner.component(0, 15, 10), planner.component(0, 35, 10));
  // Lifted: one component again, the way through the gap.
  block(grid, 18, 8, 21, 11, false);
  planner.update(grid.blocked, 18, 8, 21, 11);
  EXPECT_EQ(planner.component(0, 15, 10), planner.component(0, 35, 10));
  expectAgreement(planner, grid, 0, {15, 10}, {35, 10});
}

TEST(PlannerUpdates, ABuildingInTheOpenIsWalkedRoundAndSplitsNothing) {
  ReferenceGrid grid = walledField();
  Planner planner(grid.width, grid.height, grid.blocked);
  block(grid, 8, 6, 13, 13, true);
  planner.update(grid.blocked, 8, 6, 13, 13);
  EXPECT_EQ(planner.splits(), 0);
  for (int k = 0; k < sim::path::SizeClasses; ++k) expectAgreement(planner, grid, k, {3, 10}, {35, 10});
  // Destroyed: the tiles open again for every class.
  block(grid, 8, 6, 13, 13, false);
  planner.update(grid.blocked, 8, 6, 13, 13);
  for (int k = 0; k < sim::path::SizeClasses; ++k) expectAgreement(planner, grid, k, {3, 10}, {35, 10});
}

TEST(PlannerUpdates, AWallClosedAcrossTheMapSplitsItsComponent) {
  ReferenceGrid grid = walledField();
  Planner planner(grid.width, grid.height, grid.blocked);
  block(grid, 20, 8, 20, 11, true);
  planner.update(grid.blocked, 20, 8, 20, 11);
  // Small and medium units went through the gap; a large one never fitted it.
  EXPECT_EQ(planner.splits(), 2);
  EXPECT_NE(planner.component(0, 5, 10), planner.component(0, 35, 10));
  EXPECT_FALSE(planner.find(0, {5, 10}, {35, 10}).reachesGoal);
}

// Buildings placed and lifted at random over trees and walls, each update checked against a
// planner built afresh on the same tiles: the same components and the same shortest paths. The
// larger grid spans many of the planner's 32-tile sectors, so buildings land on their edges and
// corners and cut components that still join a long way round. Buildings standing at set-up and
// lifted later open ways shorter than any the planner measured then.
TEST(PlannerUpdates, LeaveThePlannerAsOneBuiltAfresh) {
  struct Case {
    int width, height, standingAtSetUp;
  };
  for (const Case c : {Case{64, 48, 0}, Case{160, 112, 0}, Case{160, 112, 12}}) {
    const int w = c.width, h = c.height;
    ReferenceGrid grid = generated(5, w, h);
    std::mt19937 random(17);
    std::vector<std::array<int, 4>> standing;
    const auto place = [&] {
      const int x = int(random() % unsigned(w - 8)), y = int(random() % unsigned(h - 6)),
                bw = 2 + int(random() % 7u), bh = 2 + int(random() % 5u);
      standing.push_back({x, y, x + bw - 1, y + bh - 1});
      block(grid, x, y, x + bw - 1, y + bh - 1, true);
    };
    for (int b = 0; b < c.standingAtSetUp; ++b) place();
    Planner planner(w, h, grid.blocked);
    for (int change = 0; change < 40; ++change) {
      if (!standing.empty() && random() % 3 == 0) {
        const std::array<int, 4> b = standing[random() % standing.size()];
        block(grid, b[0], b[1], b[2], b[3], false);
        planner.update(grid.blocked, b[0], b[1], b[2], b[3]);
      } else {
        place();
        const std::array<int, 4> b = standing.back();
        planner.update(grid.blocked, b[0], b[1], b[2], b[3]);
      }
      Planner fresh(w, h, grid.blocked);
      for (int k = 0; k < sim::path::SizeClasses; ++k)
        for (int trial = 0; trial < 20; ++trial) {
          const Cell a{int(random() % unsigned(w)), int(random() % unsigned(h))},
              b{int(random() % unsigned(w)), int(random() % unsigned(h))};
          SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " with " +
                       std::to_string(c.standingAtSetUp) + " at set-up, change " + std::to_string(change) +
                       ", class " + std::to_string(k));
          ASSERT_EQ(planner.open(k, a.x, a.y), grid.open(k, a.x, a.y));
          const bool together = planner.component(k, a.x, a.y) == planner.component(k, b.x, b.y);
          EXPECT_EQ(together, fresh.component(k, a.x, a.y) == fresh.component(k, b.x, b.y));
          if (!grid.open(k, a.x, a.y)) continue;
          const Route got = planner.find(k, a, b), want = fresh.find(k, a, b);
          EXPECT_EQ(got.reachesGoal, want.reachesGoal);
          EXPECT_NEAR(got.length, want.length, 1e-9);
          EXPECT_EQ(got.turns.back(), want.turns.back());
        }
    }
  }
}

// A unit of class k needs 2k + 1 open tiles side by side; a small one cannot squeeze between two
// tiles that touch only at a corner.
TEST(PlannerSizeClasses, PassAGapJustWideEnoughAndNotOneJustTooNarrow) {
  struct Case {
    int k, gap;
    bool passes;
  };
  for (const Case c :
       {Case{0, 1, true}, Case{1, 3, true}, Case{1, 2, false}, Case{2, 5, true}, Case{2, 4, false}}) {
    SCOPED_TRACE("class " + std::to_string(c.k) + ", gap " + std::to_string(c.gap));
    ReferenceGrid grid{30, 30, std::vector<std::uint8_t>(900, 0)};
    block(grid, 0, 15, 29, 15, true);
    block(grid, 12, 15, 12 + c.gap - 1, 15, false);
    Planner planner(grid.width, grid.height, grid.blocked);
    EXPECT_EQ(planner.find(c.k, {15, 4}, {15, 26}).reachesGoal, c.passes);
    expectAgreement(planner, grid, c.k, {15, 4}, {15, 26});
  }
  ReferenceGrid corner{30, 30, std::vector<std::uint8_t>(900, 0)};
  block(corner, 0, 15, 14, 15, true);
  block(corner, 15, 16, 29, 16, true);
  Planner planner(corner.width, corner.height, corner.blocked);
  EXPECT_FALSE(planner.find(0, {15, 4}, {15, 26}).reachesGoal);
  expectAgreement(planner, corner, 0, {15, 4}, {15, 26});
}

TEST(PlannerStart, TooCloseToAWallTheUnitFirstStepsOutToTheNearestTileWhereItFits) {
  ReferenceGrid grid{20, 20, std::vector<std::uint8_t>(400, 0)};
  block(grid, 0, 9, 9, 9, true);
  Planner planner(grid.width, grid.height, grid.blocked);
  // A large unit at (5, 10) overlaps the wall above it; the nearest tile where it fits is (5, 12).
  const Route route = planner.find(2, {5, 10}, {15, 15});
  ASSERT_GE(route.turns.size(), 2u);
  EXPECT_EQ(route.turns[0], (Cell{5, 10}));
  EXPECT_EQ(route.turns[1], (Cell{5, 12}));
  EXPECT_TRUE(route.reachesGoal);
  EXPECT_NEAR(route.length, 2 + vtest::referenceLength(grid, 2, 5, 12, 15, 15), 1e-9);
}

TEST(PlannerStart, RejectsTilesOffTheMapAndGridsOfTheWrongSize) {
  Planner planner(4, 4, std::vector<std::uint8_t>(16, 0));
  EXPECT_THROW(planner.find(0, {-1, 0}, {1, 1}), std::invalid_argument);
  EXPECT_THROW(planner.find(0, {0, 0}, {4, 1}), std::invalid_argument);
  EXPECT_THROW(planner.find(3, {0, 0}, {1, 1}), std::invalid_argument);
  EXPECT_THROW(Planner(4, 5, std::vector<std::uint8_t>(16, 0)), std::invalid_argument);
}

}  // namespace
