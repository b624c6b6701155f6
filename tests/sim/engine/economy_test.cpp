// The gather cycle: timing, one worker per resource, trips, depletion, gas.

#include <gtest/gtest.h>

#include "tests/support/sim_world.h"

namespace {

using vtest::SimWorld;
namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;

// A Command Center at tile (10, 10) with mineral fields three tiles to its left.
struct MiningBase : SimWorld {
  int cc = addBuilding(UT::Terran_Command_Center, 1, 10, 10);
  int field = addMinerals(5, 11, 1500);
};

TEST(Gathering, MinesEightPerTripWithTheGamesOrders) {
  MiningBase w;
  const int scv = w.add(UT::Terran_SCV, 1, 330, 440);
  w.rightClick(scv, w.field);
  w.step();
  EXPECT_EQ(w.unit(scv).order, O::MoveToMinerals);
  EXPECT_TRUE(w.unit(scv).flags.gatheringMinerals);
  ASSERT_GT(w.stepUntil([&] { return w.unit(scv).order == O::MiningMinerals; }), 0);
  // Mining takes the game's 80 frames, then the load goes home.
  EXPECT_EQ(w.stepUntil([&] { return w.unit(scv).order == O::ReturnMinerals; }), 80);
  EXPECT_TRUE(w.unit(scv).flags.carryingMinerals);
  EXPECT_EQ(w.unit(w.field).resources, 1492);
  EXPECT_EQ(w.player(1).minerals, 0);
  ASSERT_GT(w.stepUntil([&] { return w.unit(scv).order == O::MoveToMinerals; }), 0);
  EXPECT_EQ(w.player(1).minerals, 8);
  EXPECT_FALSE(w.unit(scv).flags.carryingMinerals);
  EXPECT_TRUE(w.unit(scv).flags.gatheringMinerals);
  EXPECT_EQ(w.world.engine->stats[1].mineralsGathered, 8);
}

TEST(Gathering, OneWorkerAtATimeOnAField) {
  MiningBase w;
  const int a = w.add(UT::Terran_SCV, 1, 330, 440);
  const int b = w.add(UT::Terran_SCV, 1, 330, 444);
  w.rightClick(a, w.field);
  w.rightClick(b, w.field);
  bool waited = false;
  for (int frame = 0; frame < 800; ++frame) {
    w.step();
    const bool aMines = w.unit(a).order == O::MiningMinerals, bMines = w.unit(b).order == O::MiningMinerals;
    ASSERT_FALSE(aMines && bMines) << "frame " << frame;
    waited = waited || w.unit(b).order == O::WaitForMinerals || w.unit(a).order == O::WaitForMinerals;
  }
  EXPECT_TRUE(waited);
  EXPECT_GT(w.player(1).minerals, 16);
}

TEST(Gathering, AWorkerFindingItsFieldTakenMovesToAFreeOneNearby) {
  MiningBase w;
  const int other = w.addMinerals(5, 13, 1500);
  const int a = w.add(UT::Terran_SCV, 1, 330, 440);
  const int b = w.add(UT::Terran_SCV, 1, 330, 444);
  w.rightClick(a, w.field);
  w.step();
  w.rightClick(b, w.field);
  ASSERT_GT(w.stepUntil([&] { return w.unit(b).order == O::MiningMinerals; }), 0);
  EXPECT_EQ(w.unit(b).target, other);
  EXPECT_EQ(w.unit(a).target, w.field);
}

// The game's worker stands about half a second (12 frames) after mining, but
// the field is free for the next one at once.
TEST(Gathering, AfterMiningTheWorkerStandsAMomentButFreesTheFieldAtOnce) {
  MiningBase w;
  const int scv = w.add(UT::Terran_SCV, 1, 330, 440);
  w.rightClick(scv, w.field);
  ASSERT_GT(w.stepUntil([&] { return w.unit(scv).order == O::ReturnMinerals; }), 0);
  EXPECT_EQ(w.unit(w.field).engine->harvester, 0);
  const BWAPI::Position minedAt = w.unit(scv).position;
  w.step(12);
  EXPECT_EQ(w.unit(scv).position, minedAt);
  w.step(12);
  EXPECT_NE(w.unit(scv).position, minedAt);
}

TEST(Gathering, AWorkerSettingOffWhileItsFieldIsMinedHeadsForAFreeOne) {
  MiningBase w;
  const int other = w.addMinerals(5, 13, 1500);
  const int miner = w.add(UT::Terran_SCV, 1, 240, 368);
  const int carrier = w.add(UT::Terran_SCV, 1, 330, 424);
  w.unit(carrier).engine->carried = 8;
  w.unit(carrier).flags.carryingMinerals = true;
  w.rightClick(miner, w.field);
  ASSERT_GT(w.stepUntil([&] { return w.unit(miner).order == O::MiningMinerals; }), 0);
  w.rightClick(carrier, w.field);
  ASSERT_GT(w.stepUntil([&] { return w.unit(carrier).order == O::MoveToMinerals; }), 0);
  EXPECT_EQ(w.unit(miner).order, O::MiningMinerals);
  EXPECT_EQ(w.player(1).minerals, 8);
  EXPECT_EQ(w.unit(carrier).target, other);
}

TEST(Gathering, AMinedOutFieldDisappearsAndTheWorkerTakesTheNextOne) {
  MiningBase w;
  w.unit(w.field).resources = 10;
  const int next = w.addMinerals(5, 14, 1500);
  const int scv = w.add(UT::Terran_SCV, 1, 330, 440);
  w.rightClick(scv, w.field);
  ASSERT_GT(w.stepUntil([&] { return !w.unit(w.field).exists(); }, 3000), 0);
  bool announced = false;
  for (const sim::WorldEvent& e : w.world.events)
    announced = announced || (e.kind == sim::WorldEvent::Kind::Destroyed && e.unit == w.field);
  EXPECT_TRUE(announced);
  // The last trip carried what was left: 8, then 2.
  ASSERT_GT(w.stepUntil([&] { return w.player(1).minerals == 10; }, 1000), 0);
  ASSERT_GT(w.stepUntil([&] { return w.unit(scv).order == O::MiningMinerals; }, 1000), 0);
  EXPECT_EQ(w.unit(scv).target, next);
}

TEST(Gathering, GasTripsAreEightThenTwoOnceTheGeyserIsDry) {
  struct Case {
    int left, perTrip;
  };
  for (const Case c : {Case{5000, 8}, Case{0, 2}}) {
    MiningBase w;
    const int refinery = w.addBuilding(UT::Terran_Refinery, 1, 10, 4);
    w.unit(refinery).resources = c.left;
    const int scv = w.add(UT::Terran_SCV, 1, 400, 300);
    w.rightClick(scv, refinery);
    w.step();
    EXPECT_EQ(w.unit(scv).order, O::MoveToGas);
    EXPECT_TRUE(w.unit(scv).flags.gatheringGas);
    ASSERT_GT(w.stepUntil([&] { return w.unit(scv).order == O::HarvestGas; }), 0);
    EXPECT_EQ(w.stepUntil([&] { return w.unit(scv).order == O::ReturnGas; }), 37);
    EXPECT_TRUE(w.unit(scv).flags.carryingGas);
    ASSERT_GT(w.stepUntil([&] { return w.player(1).gas > 0; }), 0);
    EXPECT_EQ(w.player(1).gas, c.perTrip) << "geyser left " << c.left;
    EXPECT_EQ(w.unit(refinery).resources, std::max(0, c.left - 8));
  }
}

TEST(Gathering, ANewOrderEndsTheCycleButKeepsTheLoad) {
  MiningBase w;
  const int scv = w.add(UT::Terran_SCV, 1, 330, 440);
  w.rightClick(scv, w.field);
  ASSERT_GT(w.stepUntil([&] { return w.unit(scv).order == O::ReturnMinerals; }), 0);
  w.order(scv, "rightClick").position = BWAPI::Position{600, 600};
  w.step();
  EXPECT_EQ(w.unit(scv).order, O::Move);
  EXPECT_FALSE(w.unit(scv).flags.gatheringMinerals);
  EXPECT_TRUE(w.unit(scv).flags.carryingMinerals);
  // The field is free again for others.
  EXPECT_EQ(w.unit(w.field).engine->assigned, 0);
  // Right-clicking the depot delivers the load.
  w.rightClick(scv, w.cc);
  ASSERT_GT(w.stepUntil([&] { return w.player(1).minerals == 8; }), 0);
}

}  // namespace
