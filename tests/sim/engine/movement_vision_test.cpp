// Ground paths around terrain and buildings, flyers in straight lines, and
// each player's vision.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "sim/engine/engine_state.h"
#include "sim/engine/movement.h"
#include "sim/engine/routes.h"
#include "tests/support/sim_world.h"

namespace {

using vtest::SimWorld;
namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;

void moveTo(SimWorld& w, int unit, BWAPI::Position p) { w.order(unit, "rightClick").position = p; }

TEST(Movement, GroundUnitsWalkAroundAWallAndNeverOnIt) {
  SimWorld w;
  w.wall(20, 0, 21, 40);  // a wall with its only gap at the bottom (tiles 41..47)
  const int marine = w.add(UT::Terran_Marine, 1, 400, 300);
  const BWAPI::Position goal{900, 300};
  moveTo(w, marine, goal);
  w.step();
  EXPECT_EQ(w.unit(marine).order, O::Move);
  EXPECT_TRUE(w.unit(marine).flags.moving);
  int frames = 1;
  while (w.unit(marine).order == O::Move && frames < 2000) {
    w.step();
    ++frames;
    const BWAPI::Position p = w.unit(marine).position;
    ASSERT_TRUE(w.world.map.isWalkable(p.x / 8, p.y / 8))
        << "at " << p.x << "," << p.y << " frame " << frames;
  }
  EXPECT_EQ(w.unit(marine).position, goal);
  EXPECT_FALSE(w.unit(marine).flags.moving);
  EXPECT_EQ(w.unit(marine).order, O::PlayerGuard);
  // The detour through the gap is far longer than the straight 500 pixels.
  const double straight = 500 / UT::Terran_Marine.topSpeed();
  EXPECT_GT(frames, 2.5 * straight);
}

TEST(Movement, BuildingsBlockAndFlyersGoStraightOverThem) {
  SimWorld w;
  w.wall(20, 0, 21, 41);
  for (int y = 42; y < 48; y += 2) w.addBuilding(UT::Terran_Supply_Depot, 1, 20, y);  // closes the gap
  const int marine = w.add(UT::Terran_Marine, 1, 400, 300);
  const int wraith = w.add(UT::Terran_Wraith, 1, 400, 340);
  moveTo(w, marine, {900, 300});
  moveTo(w, wraith, {900, 340});
  const int flight = w.stepUntil([&] { return w.unit(wraith).order == O::PlayerGuard; });
  EXPECT_NEAR(flight, std::ceil(500 / UT::Terran_Wraith.topSpeed()), 25);  // it accelerates first
  w.step(1500);
  // No way through: the Marine stops at the nearest place it can reach, on its own side.
  EXPECT_LT(w.unit(marine).position.x, 20 * 32);
}

TEST(Movement, ABuildingPlacedAcrossThePathIsWalkedAround) {
  SimWorld w;
  const int marine = w.add(UT::Terran_Marine, 1, 100, 300);
  moveTo(w, marine, {900, 300});
  w.step(10);
  w.addBuilding(UT::Terran_Barracks, 1, 12, 8);  // 384..511 x 256..351, straight across the way
  while (w.unit(marine).order == O::Move && w.world.frame < 1000) {
    w.step();
    const BWAPI::Position p = w.unit(marine).position;
    ASSERT_FALSE(sim::engine::walkBlocked(w.world, p.x / 8, p.y / 8)) << p.x << "," << p.y;
  }
  EXPECT_EQ(w.unit(marine).position, (BWAPI::Position{900, 300}));
}

// A path asked for again from the same place after buildings went up: one far
// off leaves it as it was, one on it makes it go round that one too.
TEST(Movement, APathAskedForAgainHoldsOnlyWhereNoBuildingWentUpOnIt) {
  SimWorld w;
  w.addBuilding(UT::Terran_Barracks, 1, 12, 8);  // 384..511 x 256..351, across the straight way
  const int marine = w.add(UT::Terran_Marine, 1, 100, 300);
  w.step();
  sim::UnitState& m = w.unit(marine);
  const BWAPI::Position goal{900, 300};
  sim::engine::moveToPosition(w.world, m, goal);
  const std::vector<BWAPI::Position> first = m.engine->path;
  ASSERT_GE(first.size(), 2u);
  w.addBuilding(UT::Terran_Supply_Depot, 1, 40, 40);
  sim::engine::moveToPosition(w.world, m, goal);
  EXPECT_EQ(m.engine->path, first);

  const BWAPI::Position corner = first.front();
  w.addBuilding(UT::Terran_Supply_Depot, 1, corner.x / 32 - 1, corner.y / 32 - 1);
  sim::engine::moveToPosition(w.world, m, goal);
  const std::vector<BWAPI::Position> second = m.engine->path;
  EXPECT_NE(second, first);
  EXPECT_EQ(second.back(), goal);
  BWAPI::Position from = m.position;
  for (const BWAPI::Position to : second) {
    const int steps = std::max(1, int(from.getDistance(to)));
    for (int i = 0; i <= steps; ++i) {
      const int x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps;
      ASSERT_FALSE(sim::engine::walkBlocked(w.world, x / 8, y / 8)) << "through " << x << "," << y;
    }
    from = to;
  }
}

// Two points in one walk tile, asked for from one walk tile: each path ends at
// its own point, not at the one planned first.
TEST(Movement, APathEndsAtItsOwnPointWhereAnotherWasPlannedInTheSameTile) {
  SimWorld w;
  w.addBuilding(UT::Terran_Barracks, 1, 12, 8);  // across the straight way
  const int a = w.add(UT::Terran_Marine, 1, 100, 300);
  const int b = w.add(UT::Terran_Marine, 1, 101, 301);
  w.step();
  const BWAPI::Position first{900, 300}, second{903, 301};  // both in walk tile (112, 37)
  sim::engine::moveToPosition(w.world, w.unit(a), first);
  sim::engine::moveToPosition(w.world, w.unit(b), second);
  ASSERT_GE(w.unit(a).engine->path.size(), 2u);
  EXPECT_EQ(w.unit(a).engine->path.back(), first);
  EXPECT_EQ(w.unit(b).engine->path.back(), second);
}

// Searches mark the walk tiles they reach in storage kept from one to the
// next, told apart by a number of their own; hundreds of searches run those
// numbers out and the marks start afresh. A search plans what it plans in a
// world of its own however many came before, even over tiles that only a
// search long before marked.
TEST(Movement, APathPlannedAfterHundredsOfSearchesIsTheOneAFreshWorldPlans) {
  const auto setUp = [](SimWorld& w) {
    w.addBuilding(UT::Terran_Barracks, 1, 12, 8);   // 384..511 x 256..351
    w.addBuilding(UT::Terran_Barracks, 1, 12, 32);  // 384..511 x 1024..1119
    const int a = w.add(UT::Terran_Marine, 1, 100, 300);
    const int b = w.add(UT::Terran_Marine, 1, 100, 1068);
    w.step();
    return std::pair{a, b};
  };
  const BWAPI::Position goal{900, 340};
  SimWorld fresh;
  const int alone = setUp(fresh).first;
  sim::engine::moveToPosition(fresh.world, fresh.unit(alone), goal);
  const std::vector<BWAPI::Position> expected = fresh.unit(alone).engine->path;
  ASSERT_GE(expected.size(), 2u);

  SimWorld busy;
  const auto [a, b] = setUp(busy);
  sim::engine::moveToPosition(busy.world, busy.unit(a), {900, 324});  // over the tiles the last one needs
  // Marine b plans round the lower Barracks only, to 880 points behind it.
  for (int i = 0; i < 880; ++i) {
    sim::engine::moveToPosition(busy.world, busy.unit(b), {520 + 8 * (i % 110), 1040 + 8 * (i / 110)});
    sim::World later = busy.world;
    sim::engine::moveToPosition(later, later.units[std::size_t(a)], goal);
    ASSERT_EQ(later.units[std::size_t(a)].engine->path, expected) << "after " << i + 2 << " searches";
  }
  EXPECT_EQ(busy.world.engine->pathCache.searches, 881);
}

// A wall one walk tile thick across the map's upper part with a gap of
// gapPixels, centred on y = 600; the way round is under its end (y 1280+).
// Whether the unit takes the gap follows from its box: it needs as many open
// walk tiles as its box spans from a tile's centre (Marine, Zergling 17x20,
// 16x16: three tiles; Siege Tank 32x32: five), so 24 and 40 pixels.
struct GapCase {
  BWAPI::UnitType type;
  int gapPixels;
  bool throughTheGap;
};

class PathBySize : public ::testing::TestWithParam<GapCase> {};

TEST_P(PathBySize, AUnitTakesAGapOnlyIfItsBoxFitsAndNeverTouchesTheWall) {
  const GapCase c = GetParam();
  SimWorld w;
  const int gapTiles = c.gapPixels / 8, gapTop = 74;  // walk rows; y = 600 is the gap's middle
  for (int wy = 0; wy < 160; ++wy)
    if (wy < gapTop - gapTiles / 2 || wy >= gapTop - gapTiles / 2 + gapTiles)
      w.world.map.walkable[w.world.map.walkIndex(96, wy)] = 0;
  const int y = (gapTop - gapTiles / 2) * 8 + c.gapPixels / 2;
  const int unit = w.add(c.type, 1, 568, y);
  moveTo(w, unit, {968, y});
  int frames = 0;
  do {
    w.step();
    const sim::engine::Box box = sim::engine::boxOf(w.unit(unit));
    for (int wy = box.top / 8; wy <= box.bottom / 8; ++wy)
      for (int wx = box.left / 8; wx <= box.right / 8; ++wx)
        ASSERT_TRUE(w.world.map.isWalkable(wx, wy)) << "box over the wall at frame " << frames;
  } while (w.unit(unit).order != O::PlayerGuard && ++frames < 4000);
  ASSERT_LT(frames, 4000);
  EXPECT_EQ(w.unit(unit).position, (BWAPI::Position{968, y}));
  const double straight = 400 / c.type.topSpeed();
  if (c.throughTheGap) {
    EXPECT_LT(frames, 1.5 * straight);
  } else {
    EXPECT_GT(frames, 2.5 * straight);
  }
}

INSTANTIATE_TEST_SUITE_P(Movement, PathBySize,
                         ::testing::Values(GapCase{UT::Terran_Siege_Tank_Tank_Mode, 8, false},
                                           GapCase{UT::Terran_Siege_Tank_Tank_Mode, 32, false},
                                           GapCase{UT::Terran_Siege_Tank_Tank_Mode, 40, true},
                                           GapCase{UT::Terran_Marine, 16, false},
                                           GapCase{UT::Terran_Marine, 24, true},
                                           GapCase{UT::Zerg_Zergling, 8, false},
                                           GapCase{UT::Zerg_Zergling, 24, true}));

TEST(Movement, AWorkerReachesAUnitTargetAtItsBox) {
  SimWorld w;
  const int cc = w.addBuilding(UT::Terran_Command_Center, 1, 10, 10);
  const int scv = w.add(UT::Terran_SCV, 1, 100, 700);
  sim::engine::moveToUnit(w.world, w.unit(scv), w.unit(cc));
  int frames = 0;
  // A unit takes one step a frame: the frame moves on between them.
  while (!sim::engine::advance(w.world, w.unit(scv), 6) && ++frames < 1000) ++w.world.frame;
  EXPECT_LT(frames, 1000);
  EXPECT_LE(sim::engine::boxGap(sim::engine::boxOf(w.unit(scv)), sim::engine::boxOf(w.unit(cc))), 6);
}

TEST(Vision, PlayersSeeAroundTheirCompletedUnitsAndRememberWhatTheySaw) {
  SimWorld w;
  w.world.engine->fogOfWar = true;
  const int marine = w.add(UT::Terran_Marine, 1, 400, 400);
  w.add(UT::Terran_Barracks, 1, 1200, 1200, false);  // unfinished: no sight
  w.step();
  const sim::PlayerState& p = w.player(1);
  const int range = UT::Terran_Marine.sightRange() / 32;  // 7 tiles
  EXPECT_TRUE(p.isVisible(w.world.map, 12, 12));
  EXPECT_TRUE(p.isVisible(w.world.map, 12 + range, 12));
  EXPECT_FALSE(p.isVisible(w.world.map, 12 + range + 2, 12));
  EXPECT_FALSE(p.isVisible(w.world.map, 37, 37));
  EXPECT_FALSE(w.player(2).isVisible(w.world.map, 12, 12));
  moveTo(w, marine, {1300, 400});
  ASSERT_GT(w.stepUntil([&] { return w.unit(marine).order == O::PlayerGuard; }), 0);
  EXPECT_FALSE(p.isVisible(w.world.map, 12, 12));
  EXPECT_TRUE(p.isExplored(w.world.map, 12, 12));
  EXPECT_TRUE(p.isVisible(w.world.map, 40, 12));
}

// Sight is kept up to date as units cross tiles; the counts must stay those of
// discs counted afresh around every unit, at the map's edges too.
TEST(Vision, MovingUnitsLeaveTheCountsOfAFreshCount) {
  SimWorld w(40);
  w.world.engine->fogOfWar = true;
  const int units[] = {w.add(UT::Terran_Marine, 1, 20, 20), w.add(UT::Terran_Wraith, 1, 1260, 30),
                       w.add(UT::Terran_Science_Vessel, 1, 600, 1260), w.add(UT::Terran_SCV, 1, 640, 640)};
  moveTo(w, units[0], {1270, 1270});
  moveTo(w, units[1], {10, 1250});
  moveTo(w, units[2], {640, 5});
  moveTo(w, units[3], {100, 700});
  const int size = w.world.map.width;
  for (int frame = 0; frame < 400; ++frame) {
    w.step();
    if (frame % 7 != 0) continue;
    std::vector<int> expected(std::size_t(size) * size, 0);
    for (const int id : units) {
      const sim::UnitState& u = w.unit(id);
      const int cx = u.position.x / 32, cy = u.position.y / 32, range = u.type.sightRange();
      for (int ty = 0; ty < size; ++ty)
        for (int tx = 0; tx < size; ++tx)
          if ((tx - cx) * (tx - cx) * 1024 + (ty - cy) * (ty - cy) * 1024 <= range * range)
            ++expected[std::size_t(ty) * size + tx];
    }
    const auto& counts = w.world.engine->sightCount[1];
    ASSERT_EQ(counts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(counts[i], expected[i]) << "tile " << i % size << "," << i / size << " frame " << frame;
      ASSERT_EQ(w.player(1).visible[i] != 0, expected[i] > 0);
    }
  }
}

TEST(Vision, AnAddOnLeftNeutralStopsGivingItsOldOwnerSight) {
  // The Factory dies and its Machine Shop stands on, ownerless: player 1 sees nothing there after.
  SimWorld w(64);
  w.world.engine->fogOfWar = true;
  const int factory = w.addBuilding(UT::Terran_Factory, 1, 30, 30);
  const int shop = w.addBuilding(UT::Terran_Machine_Shop, 1, 34, 31);
  w.unit(factory).addon = shop;
  w.add(UT::Terran_Marine, 1, 100, 100);  // so player 1 keeps a unit far away
  w.step();
  const sim::PlayerState& p = w.player(1);
  ASSERT_TRUE(p.isVisible(w.world.map, 35, 32));
  w.unit(factory).hitPoints = 0;
  w.step();
  ASSERT_FALSE(w.unit(factory).alive);
  EXPECT_EQ(w.unit(shop).owner, sim::NeutralPlayer);
  EXPECT_FALSE(p.isVisible(w.world.map, 35, 32));
  EXPECT_FALSE(p.isVisible(w.world.map, 40, 32));
  EXPECT_TRUE(p.isExplored(w.world.map, 35, 32));
  w.step();
  EXPECT_FALSE(p.isVisible(w.world.map, 35, 32));
}

}  // namespace
