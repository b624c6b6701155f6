// Training, supply, research and upgrades, Larvae, Eggs and building morphs.

#include <gtest/gtest.h>

#include "tests/support/scenario_harness.h"
#include "tests/support/sim_world.h"

namespace {

using vtest::SimWorld;
namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;

// True only if a Created event carries this id, so a unit that exists without having been
// announced gives false.
bool created(const SimWorld& w, int id) {
  for (const sim::WorldEvent& e : w.world.events)
    if (e.kind == sim::WorldEvent::Kind::Created && e.unit == id) return true;
  return false;
}

// Supply is in half units: an SCV takes 2 of the 20. The price and the supply are both taken in
// the step that starts the unit, not when it is done.
TEST(Training, TheUnitExistsUnfinishedAtOnceAndStepsOutWhenDone) {
  SimWorld w;
  w.player(1).minerals = 100;
  w.player(1).supplyTotal = 20;
  const int cc = w.addBuilding(UT::Terran_Command_Center, 1, 10, 10);
  w.typed(cc, "train", UT::Terran_SCV);
  w.step();
  const int scv = w.unit(cc).engine->trainee;
  // A trainee of 0 means that nothing is in production, so the id must be checked before it is
  // used to look up the unit.
  ASSERT_NE(scv, 0);
  EXPECT_TRUE(created(w, scv));
  EXPECT_EQ(w.unit(scv).type, UT::Terran_SCV);
  EXPECT_FALSE(w.unit(scv).completed);
  EXPECT_TRUE(w.unit(scv).flags.beingConstructed);
  EXPECT_EQ(w.unit(scv).position, w.unit(cc).position);
  EXPECT_EQ(w.player(1).minerals, 50);
  EXPECT_EQ(w.player(1).supplyUsed, 2);
  EXPECT_TRUE(w.unit(cc).flags.training);
  EXPECT_EQ(w.unit(cc).buildType, UT::Terran_SCV);
  // The step that started the training already counted as its first frame, hence one less than the
  // build time.
  EXPECT_EQ(w.stepUntil([&] { return w.unit(scv).completed; }), UT::Terran_SCV.buildTime() - 1);
  EXPECT_FALSE(w.unit(cc).flags.training);
  EXPECT_EQ(w.unit(scv).order, O::PlayerGuard);
  // Beside the producer, outside its box.
  EXPECT_GT(sim::engine::boxGap(sim::engine::boxOf(w.unit(scv)), sim::engine::boxOf(w.unit(cc))), 0);
  EXPECT_LT(w.unit(scv).position.getDistance(w.unit(cc).position), 100);
}

// Paying and starting are separate steps. The first Barracks pays 50 of the 60 minerals and then
// waits, since 2 used + 2 needed is over the total of 2. The second finds 10 left and drops its
// order.
TEST(Training, WaitsForSupplyAndRechecksTheStockWhenApplied) {
  SimWorld w;
  w.player(1).minerals = 60;
  w.player(1).supplyTotal = 2;
  w.player(1).supplyUsed = 2;
  const int barracks = w.addBuilding(UT::Terran_Barracks, 1, 10, 10);
  const int other = w.addBuilding(UT::Terran_Barracks, 1, 20, 10);
  // Both were accepted on the same 60 minerals: only the first is paid for.
  w.typed(barracks, "train", UT::Terran_Marine);
  w.typed(other, "train", UT::Terran_Marine);
  // Many frames rather than one, to show that waiting neither charges again nor lets the dropped
  // order return.
  w.step(50);
  EXPECT_EQ(w.player(1).minerals, 10);
  EXPECT_EQ(w.unit(barracks).engine->trainee, 0);  // no supply yet
  EXPECT_EQ(w.unit(other).engine->queue.size(), 0u);
  // The total becomes 2 + 16 = 18, so the paid Marine can start in the next step without a new
  // order.
  sim::engine::addSupplyProvided(w.world, 1, 16);
  w.step();
  EXPECT_NE(w.unit(barracks).engine->trainee, 0);
  EXPECT_EQ(w.player(1).supplyUsed, 4);
}

TEST(Supply, ProvidersAddUpToTheCapOf400HalfUnits) {
  SimWorld w;
  sim::engine::addSupplyProvided(w.world, 1, 390);
  sim::engine::addSupplyProvided(w.world, 1, 16);
  EXPECT_EQ(w.player(1).supplyTotal, 400);
  // The sum behind the cap is kept: 390 + 16 = 406 shows as 400, and taking 16 away gives 390.
  // Subtracting from the capped figure would give 384.
  sim::engine::addSupplyProvided(w.world, 1, -16);
  EXPECT_EQ(w.player(1).supplyTotal, 390);
}

TEST(Research, RunsForItsTimeWithTheRemainingTimeCountingDown) {
  SimWorld w;
  w.player(1).minerals = w.player(1).gas = 500;
  const int academy = w.addBuilding(UT::Terran_Academy, 1, 10, 10);
  const int shop = w.addBuilding(UT::Terran_Machine_Shop, 1, 20, 10);
  w.order(academy, "upgrade").upgrade = BWAPI::UpgradeTypes::U_238_Shells;
  w.order(shop, "research").tech = BWAPI::TechTypes::Tank_Siege_Mode;
  w.step();
  const int time = BWAPI::UpgradeTypes::U_238_Shells.upgradeTime(1);
  EXPECT_TRUE(w.unit(academy).flags.upgrading);
  EXPECT_EQ(w.unit(academy).remainingResearchTime, time - 1);
  // Both prices are gone after one step, as each building starts its own work at once.
  EXPECT_EQ(w.player(1).minerals, 500 - 150 - BWAPI::TechTypes::Tank_Siege_Mode.mineralPrice());
  w.step(100);
  EXPECT_EQ(w.unit(academy).remainingResearchTime, time - 101);
  // The level must arrive on the very frame the countdown reaches 0: 1 + 100 frames have passed,
  // so time - 101 remain.
  EXPECT_EQ(w.stepUntil([&] { return w.player(1).upgradeLevel(BWAPI::UpgradeTypes::U_238_Shells) == 1; }),
            time - 101);
  EXPECT_FALSE(w.unit(academy).flags.upgrading);
  EXPECT_EQ(w.unit(academy).remainingResearchTime, 0);
  ASSERT_GT(w.stepUntil([&] { return w.player(1).researched.count(BWAPI::TechTypes::Tank_Siege_Mode) > 0; }),
            0);
}

// Each wait is counted from the Larva before it, so the interval must hold for the second and
// third as well as the first.
TEST(Larvae, OneEvery342FramesUpToThreePerHatchery) {
  SimWorld w;
  w.addBuilding(UT::Zerg_Hatchery, 2, 10, 10);
  EXPECT_EQ(w.stepUntil([&] { return w.countOf(UT::Zerg_Larva, 2) == 1; }), 342);
  EXPECT_EQ(w.stepUntil([&] { return w.countOf(UT::Zerg_Larva, 2) == 2; }), 342);
  EXPECT_EQ(w.stepUntil([&] { return w.countOf(UT::Zerg_Larva, 2) == 3; }), 342);
  // Time for five more Larvae (5 x 342 = 1,710), none of which may appear.
  w.step(2000);
  EXPECT_EQ(w.countOf(UT::Zerg_Larva, 2), 3);
}

// The Larva keeps its id as it turns into the Egg and then into the first Zergling; the second is
// a new unit. The Egg already holds the supply of both, 2 half units, so hatching must leave
// supplyUsed as it was.
TEST(Larvae, AnEggHatchesTwoZerglingsForOneSupplyEach) {
  SimWorld w;
  w.player(2).minerals = 100;
  w.player(2).supplyTotal = 18;
  w.addBuilding(UT::Zerg_Hatchery, 2, 10, 10);
  const int larva = w.add(UT::Zerg_Larva, 2, 384, 420);
  w.typed(larva, "morph", UT::Zerg_Zergling);
  w.step();
  EXPECT_EQ(w.unit(larva).type, UT::Zerg_Egg);
  EXPECT_EQ(w.unit(larva).buildType, UT::Zerg_Zergling);
  EXPECT_TRUE(w.unit(larva).flags.morphing);
  EXPECT_EQ(w.player(2).minerals, 50);
  EXPECT_EQ(w.player(2).supplyUsed, 2);
  EXPECT_EQ(w.stepUntil([&] { return w.unit(larva).type == UT::Zerg_Zergling; }),
            UT::Zerg_Zergling.buildTime() - 1);
  EXPECT_EQ(w.countOf(UT::Zerg_Zergling, 2), 2);
  EXPECT_EQ(w.world.engine->stats[2].produced[UT::Zerg_Zergling], 2);
  EXPECT_EQ(w.player(2).supplyUsed, 2);
}

TEST(Larvae, AnOverlordAddsItsSupplyOnlyOnceHatched) {
  SimWorld w;
  w.player(2).minerals = 100;
  const int hatchery = w.addBuilding(UT::Zerg_Hatchery, 2, 10, 10);
  // The Hatchery's own supply is added by hand, since addBuilding does not credit it; otherwise
  // the total checked below would be 4.
  sim::engine::addSupplyProvided(w.world, 2, 2);
  const int larva = w.add(UT::Zerg_Larva, 2, 384, 420);
  w.unit(larva).engine->producer = hatchery;
  w.typed(larva, "morph", UT::Zerg_Overlord);
  // Ends one frame before hatching, as the step that applies the order counts too. The next step
  // brings the total to 2 + 16 = 18.
  w.step(UT::Zerg_Overlord.buildTime() - 1);
  EXPECT_EQ(w.player(2).supplyTotal, 2);
  w.step();
  EXPECT_EQ(w.unit(larva).type, UT::Zerg_Overlord);
  EXPECT_EQ(w.player(2).supplyTotal, 18);
  EXPECT_EQ(w.player(2).supplyUsed, 0);
}

// Unlike a Larva, the building takes its new type at once and is merely unfinished. Its supply
// must stay at 2 throughout, neither withdrawn during the morph nor added again at the end.
TEST(Morphs, AHatcheryBecomesALairAtOnceAndKeepsMakingLarvae) {
  SimWorld w;
  w.player(2).minerals = w.player(2).gas = 200;
  const int hatchery = w.addBuilding(UT::Zerg_Hatchery, 2, 10, 10);
  sim::engine::addSupplyProvided(w.world, 2, 2);
  w.typed(hatchery, "morph", UT::Zerg_Lair);
  w.step();
  EXPECT_EQ(w.unit(hatchery).type, UT::Zerg_Lair);
  EXPECT_FALSE(w.unit(hatchery).completed);
  EXPECT_TRUE(w.unit(hatchery).flags.morphing);
  EXPECT_EQ(w.player(2).minerals, 50);
  EXPECT_EQ(w.player(2).supplyTotal, 2);
  // 401 frames in all: past the first Larva at 342 and short of the second at 684, so exactly one
  // is due.
  w.step(400);
  EXPECT_EQ(w.countOf(UT::Zerg_Larva, 2), 1);
  EXPECT_EQ(w.stepUntil([&] { return w.unit(hatchery).completed; }), UT::Zerg_Lair.buildTime() - 401);
  EXPECT_EQ(w.player(2).supplyTotal, 2);
}

// No Academy or Defiler Mound is placed: the test relies on these orders being carried out without
// the buildings the tech tree asks for.
TEST(Energy, SpellcastersStartWithFiftyWhenTheyComeIntoTheMatch) {
  // Each way a unit gets finished: trained, built as an add-on, hatched.
  struct Case {
    const char* name;
    BWAPI::UnitType type;
  } cases[] = {
      {"trained", UT::Terran_Medic}, {"add-on", UT::Terran_Comsat_Station}, {"hatched", UT::Zerg_Defiler}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWorld w;
    for (int p : {1, 2}) {
      w.player(p).minerals = w.player(p).gas = 1000;
      sim::engine::addSupplyProvided(w.world, p, 40);
    }
    // Where the new id is found depends on the way: the producer's trainee, the parent's addon, or
    // the Larva's own id, which survives the morph.
    int unit = 0;
    if (c.type == UT::Terran_Medic) {
      const int barracks = w.addBuilding(UT::Terran_Barracks, 1, 10, 10);
      w.typed(barracks, "train", c.type);
      w.step();
      unit = w.unit(barracks).engine->trainee;
    } else if (c.type == UT::Terran_Comsat_Station) {
      const int cc = w.addBuilding(UT::Terran_Command_Center, 1, 10, 10);
      w.typed(cc, "buildAddon", c.type);
      w.step();
      unit = w.unit(cc).addon;
    } else {
      unit = w.add(UT::Zerg_Larva, 2, 384, 420);
      w.typed(unit, "morph", c.type);
      w.step();
    }
    ASSERT_NE(unit, 0);
    EXPECT_EQ(w.unit(unit).energy, 0);  // nothing while in production
    // The type is tested as well because a morphing Larva is an Egg under the same id until it
    // hatches.
    ASSERT_GT(w.stepUntil([&] { return w.unit(unit).completed && w.unit(unit).type == c.type; }), 0);
    EXPECT_EQ(w.unit(unit).energy, 50);
  }
  // Created finished (the engine's own spawns) also with 50; units without energy keep none.
  SimWorld w;
  EXPECT_EQ(w.unit(w.add(UT::Terran_Science_Vessel, 1, 300, 300)).energy, 50);
  EXPECT_EQ(w.unit(w.add(UT::Terran_Marine, 1, 300, 400)).energy, 0);
}

// The starting 50 belongs to units finished or spawned by the engine. A scenario's Medic without
// an energy value must stay at 0 and the Comsat Station at its 7, even after the engine has run a
// frame over them.
TEST(Energy, AScenarioKeepsTheEnergyItGivesWhenStepped) {
  vtest::ScenarioSession session(R"({
    "players": [{"id": 1, "race": "Terran"}, {"id": 2, "race": "Zerg"}],
    "units": [{"id": 1, "type": "Terran Medic", "owner": 1, "x": 300, "y": 300},
              {"id": 2, "type": "Terran Comsat Station", "owner": 1, "x": 600, "y": 300, "energy": 7}],
    "run": [{"event": "step", "frames": 1}]
  })");
  session.runEvents();
  EXPECT_EQ(session.world().unit(1)->energy, 0);
  EXPECT_EQ(session.world().unit(2)->energy, 7);
}

}  // namespace
