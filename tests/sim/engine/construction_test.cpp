// Terran construction (walk, place, pay, build while attended), add-ons,
// Zerg Drones turning into buildings on creep, and cancelling.

#include "sim/engine/construction.h"

#include <gtest/gtest.h>

#include "tests/support/sim_world.h"

namespace {

using vtest::SimWorld;
namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;

int unitOfType(SimWorld& w, BWAPI::UnitType type) {
  for (const sim::UnitState& u : w.world.units)
    if (u.exists() && u.type == type) return u.id;
  return 0;
}

TEST(TerranConstruction, WalksPlacesPaysAndBuildsOverTheBuildTime) {
  SimWorld w;
  w.player(1).minerals = 150;
  const int scv = w.add(UT::Terran_SCV, 1, 150, 150);
  w.build(scv, UT::Terran_Supply_Depot, 20, 20);
  w.step();
  // On the way: constructing, nothing placed, nothing paid.
  EXPECT_EQ(w.unit(scv).order, O::PlaceBuilding);
  EXPECT_TRUE(w.unit(scv).flags.constructing);
  EXPECT_EQ(w.player(1).minerals, 150);
  ASSERT_GT(w.stepUntil([&] { return unitOfType(w, UT::Terran_Supply_Depot) != 0; }), 20);
  const int depot = unitOfType(w, UT::Terran_Supply_Depot);
  EXPECT_EQ(w.player(1).minerals, 50);
  EXPECT_FALSE(w.unit(depot).completed);
  EXPECT_TRUE(w.unit(depot).flags.beingConstructed);
  EXPECT_EQ(w.unit(depot).hitPoints, UT::Terran_Supply_Depot.maxHitPoints() / 10);
  EXPECT_EQ(w.unit(scv).order, O::ConstructingBuilding);
  EXPECT_EQ(w.unit(scv).buildUnit, depot);
  EXPECT_EQ(w.unit(depot).buildUnit, scv);
  EXPECT_EQ(sim::tilePositionOf(w.unit(depot)), (BWAPI::TilePosition{20, 20}));

  const int half = UT::Terran_Supply_Depot.buildTime() / 2;
  w.step(half);
  const int midway = w.unit(depot).hitPoints;
  EXPECT_GT(midway, UT::Terran_Supply_Depot.maxHitPoints() / 2);
  EXPECT_LT(midway, UT::Terran_Supply_Depot.maxHitPoints());
  EXPECT_EQ(w.stepUntil([&] { return w.unit(depot).completed; }), UT::Terran_Supply_Depot.buildTime() - half);
  EXPECT_EQ(w.unit(depot).hitPoints, UT::Terran_Supply_Depot.maxHitPoints());
  EXPECT_EQ(w.player(1).supplyTotal, 16);
  EXPECT_EQ(w.unit(scv).order, O::PlayerGuard);
  EXPECT_FALSE(w.unit(scv).flags.constructing);
}

TEST(TerranConstruction, AnAbandonedBuildingWaitsUntilAnScvTakesItUp) {
  SimWorld w;
  w.player(1).minerals = 100;
  const int scv = w.add(UT::Terran_SCV, 1, 600, 600);
  const int helper = w.add(UT::Terran_SCV, 1, 200, 200);
  w.build(scv, UT::Terran_Supply_Depot, 20, 20);
  ASSERT_GT(w.stepUntil([&] { return unitOfType(w, UT::Terran_Supply_Depot) != 0; }), 0);
  const int depot = unitOfType(w, UT::Terran_Supply_Depot);
  w.step(100);
  w.order(scv, "rightClick").position = BWAPI::Position{900, 900};
  w.step();
  EXPECT_FALSE(w.unit(depot).flags.beingConstructed);
  const int hp = w.unit(depot).hitPoints;
  w.step(200);
  EXPECT_EQ(w.unit(depot).hitPoints, hp);
  EXPECT_FALSE(w.unit(depot).completed);
  w.rightClick(helper, depot);
  ASSERT_GT(w.stepUntil([&] { return w.unit(depot).flags.beingConstructed; }), 0);
  EXPECT_EQ(w.unit(helper).order, O::ConstructingBuilding);
  // The 100 frames done before still count.
  EXPECT_EQ(w.stepUntil([&] { return w.unit(depot).completed; }), UT::Terran_Supply_Depot.buildTime() - 101);
}

TEST(TerranConstruction, CancellingRefundsThreeQuartersAndFreesTheScv) {
  SimWorld w;
  w.player(1).minerals = 100;
  const int scv = w.add(UT::Terran_SCV, 1, 600, 600);
  w.build(scv, UT::Terran_Supply_Depot, 20, 20);
  ASSERT_GT(w.stepUntil([&] { return unitOfType(w, UT::Terran_Supply_Depot) != 0; }), 0);
  const int depot = unitOfType(w, UT::Terran_Supply_Depot);
  w.world.events.clear();
  w.order(depot, "cancelConstruction");
  w.step();
  EXPECT_FALSE(w.unit(depot).exists());
  EXPECT_EQ(w.player(1).minerals, 75);
  EXPECT_EQ(w.unit(scv).order, O::PlayerGuard);
  ASSERT_EQ(w.world.events.size(), 1u);
  EXPECT_EQ(w.world.events[0].kind, sim::WorldEvent::Kind::Destroyed);
  // Its footprint no longer blocks a new one.
  w.player(1).minerals = 100;
  w.build(scv, UT::Terran_Supply_Depot, 20, 20);
  ASSERT_GT(w.stepUntil([&] { return unitOfType(w, UT::Terran_Supply_Depot) != 0; }), 0);
}

TEST(TerranConstruction, ASiteTakenOrUnaffordableOnArrivalCostsNothing) {
  SimWorld w;
  w.player(1).minerals = 100;
  const int scv = w.add(UT::Terran_SCV, 1, 100, 100);
  w.build(scv, UT::Terran_Supply_Depot, 30, 30);
  w.step();
  w.addBuilding(UT::Terran_Barracks, 1, 29, 29);
  ASSERT_GT(w.stepUntil([&] { return w.unit(scv).order == O::PlayerGuard; }), 0);
  EXPECT_EQ(w.player(1).minerals, 100);
  EXPECT_EQ(unitOfType(w, UT::Terran_Supply_Depot), 0);

  w.build(scv, UT::Terran_Supply_Depot, 10, 10);
  w.step();
  w.player(1).minerals = 99;
  ASSERT_GT(w.stepUntil([&] { return w.unit(scv).order == O::PlayerGuard; }), 0);
  EXPECT_EQ(unitOfType(w, UT::Terran_Supply_Depot), 0);
}

TEST(TerranConstruction, AnAddOnGrowsBesideItsParent) {
  SimWorld w;
  w.player(1).minerals = w.player(1).gas = 100;
  const int factory = w.addBuilding(UT::Terran_Factory, 1, 10, 10);
  w.typed(factory, "buildAddon", UT::Terran_Machine_Shop);
  w.step();
  const int shop = w.unit(factory).addon;
  ASSERT_NE(shop, 0);
  EXPECT_EQ(w.unit(shop).type, UT::Terran_Machine_Shop);
  EXPECT_EQ(sim::tilePositionOf(w.unit(shop)), (BWAPI::TilePosition{14, 11}));
  EXPECT_EQ(w.player(1).minerals, 100 - UT::Terran_Machine_Shop.mineralPrice());
  EXPECT_TRUE(w.unit(factory).flags.constructing);
  EXPECT_EQ(w.unit(factory).order, O::BuildAddon);
  EXPECT_EQ(w.stepUntil([&] { return w.unit(shop).completed; }), UT::Terran_Machine_Shop.buildTime() - 1);
  EXPECT_FALSE(w.unit(factory).flags.constructing);
  EXPECT_EQ(w.unit(factory).order, O::Nothing);
}

TEST(TerranConstruction, ARefineryCoversItsGeyserAndCancellingBringsItBack) {
  SimWorld w;
  w.player(1).minerals = 100;
  const int geyser = w.addBuilding(UT::Resource_Vespene_Geyser, 0, 20, 20);
  w.unit(geyser).resources = 4000;
  const int scv = w.add(UT::Terran_SCV, 1, 500, 500);
  // Anywhere but on the geyser is refused.
  EXPECT_FALSE(sim::engine::siteIsLegal(w.world, UT::Terran_Refinery, {21, 20}, scv));
  w.build(scv, UT::Terran_Refinery, 20, 20);
  ASSERT_GT(w.stepUntil([&] { return unitOfType(w, UT::Terran_Refinery) != 0; }), 0);
  const int refinery = unitOfType(w, UT::Terran_Refinery);
  EXPECT_FALSE(w.unit(geyser).exists());  // out of the game's geyser set
  EXPECT_EQ(w.unit(refinery).resources, 4000);
  EXPECT_EQ(w.unit(refinery).position, w.unit(geyser).position);
  w.step(10);
  w.order(refinery, "cancelConstruction");
  w.step();
  EXPECT_FALSE(w.unit(refinery).exists());
  ASSERT_TRUE(w.unit(geyser).exists());
  EXPECT_EQ(w.unit(geyser).resources, 4000);
  EXPECT_TRUE(sim::engine::walkBlocked(w.world, 20 * 4, 20 * 4));
}

TEST(ZergConstruction, TheDroneBecomesTheBuildingOnCreepOnly) {
  SimWorld w;
  w.player(2).minerals = 400;
  w.player(2).supplyUsed = 2;
  const int hatchery = w.addBuilding(UT::Zerg_Hatchery, 2, 10, 10);
  sim::engine::spreadCreep(w.world, w.unit(hatchery));
  const int drone = w.add(UT::Zerg_Drone, 2, 300, 450);

  // Off creep (far from the Hatchery): refused on arrival, nothing spent.
  w.build(drone, UT::Zerg_Spawning_Pool, 36, 36);
  ASSERT_GT(w.stepUntil([&] { return w.unit(drone).order == O::PlayerGuard; }), 0);
  EXPECT_EQ(w.unit(drone).type, UT::Zerg_Drone);
  EXPECT_EQ(w.player(2).minerals, 400);

  ASSERT_TRUE(w.world.map.hasCreep(16, 10));
  w.build(drone, UT::Zerg_Spawning_Pool, 16, 10);
  ASSERT_GT(w.stepUntil([&] { return w.unit(drone).type == UT::Zerg_Spawning_Pool; }), 0);
  const sim::UnitState& pool = w.unit(drone);
  EXPECT_FALSE(pool.completed);
  EXPECT_TRUE(pool.flags.morphing);
  EXPECT_EQ(pool.buildType, UT::Zerg_Spawning_Pool);
  EXPECT_EQ(sim::tilePositionOf(pool), (BWAPI::TilePosition{16, 10}));
  EXPECT_EQ(w.player(2).minerals, 400 - UT::Zerg_Spawning_Pool.mineralPrice());
  EXPECT_EQ(w.player(2).supplyUsed, 0);
  EXPECT_EQ(w.countOf(UT::Zerg_Drone, 2), 0);
  EXPECT_EQ(w.stepUntil([&] { return w.unit(drone).completed; }), UT::Zerg_Spawning_Pool.buildTime());
}

TEST(ZergConstruction, TerranBuildingsMayNotStandOnCreep) {
  SimWorld w;
  w.player(1).minerals = 100;
  const int hatchery = w.addBuilding(UT::Zerg_Hatchery, 2, 10, 10);
  sim::engine::spreadCreep(w.world, w.unit(hatchery));
  EXPECT_FALSE(sim::engine::siteIsLegal(w.world, UT::Terran_Supply_Depot, {16, 10}, 0));
  EXPECT_TRUE(sim::engine::siteIsLegal(w.world, UT::Terran_Supply_Depot, {30, 30}, 0));
}

TEST(ProtossConstruction, AProbeStartsTheWarpAndWalksOffAndPowerComesFromPylons) {
  SimWorld w;
  w.world.players.push_back(w.player(2));
  sim::PlayerState& protoss = w.world.players.back();
  protoss.id = 3;
  protoss.race = BWAPI::Races::Protoss;
  protoss.minerals = 1000;
  const int probe = w.add(UT::Protoss_Probe, 3, 300, 300);
  w.build(probe, UT::Protoss_Pylon, 10, 10);
  ASSERT_GT(w.stepUntil([&] { return unitOfType(w, UT::Protoss_Pylon) != 0; }), 0);
  const int pylon = unitOfType(w, UT::Protoss_Pylon);
  EXPECT_EQ(w.unit(pylon).order, O::IncompleteWarping);
  EXPECT_EQ(w.unit(probe).order, O::PlayerGuard);
  EXPECT_FALSE(w.unit(probe).flags.constructing);

  // No finished Pylon yet: a Gateway in its future field is refused on arrival.
  w.build(probe, UT::Protoss_Gateway, 14, 10);
  ASSERT_GT(w.stepUntil([&] { return w.unit(probe).order == O::PlayerGuard; }), 0);
  EXPECT_EQ(unitOfType(w, UT::Protoss_Gateway), 0);
  ASSERT_GT(w.stepUntil([&] { return w.unit(pylon).completed; }), 0);
  EXPECT_FALSE(sim::engine::siteIsLegal(w.world, UT::Protoss_Gateway, {30, 30}, probe));
  w.build(probe, UT::Protoss_Gateway, 14, 10);
  ASSERT_GT(w.stepUntil([&] { return unitOfType(w, UT::Protoss_Gateway) != 0; }), 0);
  const int gateway = unitOfType(w, UT::Protoss_Gateway);
  EXPECT_EQ(w.stepUntil([&] { return w.unit(gateway).completed; }, 5000), UT::Protoss_Gateway.buildTime());
  EXPECT_FALSE(w.unit(gateway).flags.unpowered);

  // Without its Pylon the Gateway stops working.
  sim::engine::removeUnit(w.world, w.unit(pylon), sim::engine::Removal::Destroyed);
  w.typed(gateway, "train", UT::Protoss_Zealot);
  w.step(2000);
  EXPECT_TRUE(w.unit(gateway).flags.unpowered);
  EXPECT_EQ(w.unit(gateway).engine->trainee, 0);
  EXPECT_EQ(w.unit(gateway).engine->queue.size(), 1u);
}

}  // namespace
