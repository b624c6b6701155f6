// Fights stepped frame by frame through the engine.

#include <BWAPI/GameConstants.h>
#include <gtest/gtest.h>

#include <vector>

#include "sim/engine/abilities.h"
#include "sim/engine/combat.h"
#include "sim/engine/outcome.h"
#include "tests/support/sim_world.h"

namespace {

using vtest::SimWorld;
namespace UT = BWAPI::UnitTypes;
using namespace sim::engine;
namespace GC = BWAPI::GameConstants;
namespace TT = BWAPI::TechTypes;

// Frames at which the target lost hit points, and how many each time.
struct HitLog {
  std::vector<int> frames, amounts;
};

HitLog watchHits(SimWorld& w, int target, int frames) {
  HitLog log;
  int last = w.unit(target).hitPoints;
  for (int i = 0; i < frames && w.unit(target).alive; ++i) {
    w.step();
    const int now = w.unit(target).hitPoints;
    if (now < last) {
      log.frames.push_back(w.world.frame);
      log.amounts.push_back(last - now);
    }
    last = now;
  }
  return log;
}

TEST(Weapons, MarineClosesInFiresOnCooldownAndKillsZergling) {
  SimWorld w(SimWorld::openField());
  const int marine = w.place(UT::Terran_Marine, 1, 200, 200);
  const int ling = w.place(UT::Zerg_Zergling, 2, 600, 200);
  w.passive(ling);  // a Zergling fired on would answer; here only the Marine's side is measured
  w.queue(marine, "attack", ling);
  // Zergling out of range (400 px apart) for a 128 px Gauss Rifle: the Marine walks first.
  const HitLog log = watchHits(w, ling, 600);
  ASSERT_GE(log.frames.size(), 2u);
  EXPECT_GT(log.frames.front(), 40);  // 270 px at 4 px a frame
  EXPECT_LE(boxGap(boxOf(w.unit(marine)), boxOf(w.unit(ling))), 128.0);
  // 6 a hit; the last takes what is left (the Zergling regenerates 4/256 a frame meanwhile).
  for (std::size_t i = 0; i + 1 < log.amounts.size(); ++i) EXPECT_EQ(log.amounts[i], 6);
  EXPECT_LE(log.amounts.back(), 6);
  // Cooldown 15 with a jitter of -1..+2 frames.
  for (std::size_t i = 1; i < log.frames.size(); ++i) {
    EXPECT_GE(log.frames[i] - log.frames[i - 1], 14);
    EXPECT_LE(log.frames[i] - log.frames[i - 1], 17);
  }
  EXPECT_FALSE(w.unit(ling).alive);
  EXPECT_TRUE(w.destroyedEvent(ling));
  EXPECT_EQ(killScore(w.world, 1), 25);  // half a Zergling pair's 50 minerals
  w.step();
  EXPECT_EQ(w.unit(marine).order, BWAPI::Orders::PlayerGuard);
}

TEST(Weapons, IdleUnitsTakeOnWhatComesWithinTheirAcquisitionRange) {
  SimWorld w(SimWorld::openField());
  const int marine = w.place(UT::Terran_Marine, 1, 200, 200);
  const int near = w.place(UT::Zerg_Zergling, 2, 290, 200);  // box gap 73 px
  const int far = w.place(UT::Zerg_Zergling, 2, 200, 600);
  w.step(20);
  EXPECT_LT(w.unit(near).hitPoints, 35);
  EXPECT_EQ(w.unit(far).hitPoints, 35);
  // The Marine's seek range is its Gauss Rifle's 128 px: it holds its ground.
  EXPECT_EQ(w.unit(marine).position, (BWAPI::Position{200, 200}));
  // 73 px is inside the Zergling's 96 px seek range: it walks up to its 15 px claws and strikes.
  EXPECT_LE(boxGap(boxOf(w.unit(near)), boxOf(w.unit(marine))), 15.0);
  EXPECT_LT(w.unit(marine).hitPoints, 40);
  EXPECT_EQ(w.unit(far).position, (BWAPI::Position{200, 600}));
}

TEST(Weapons, SiegeTankSplashFallsOffAndSparesNothingNearby) {
  SimWorld w(SimWorld::openField());
  const int tank = w.place(UT::Terran_Siege_Tank_Siege_Mode, 1, 200, 200);
  // Zergling boxes: 8 left, 4 up, 7 right, 11 down. The target at x = 500; others by box distance from its
  // centre.
  const int target = w.place(UT::Zerg_Zergling, 2, 500, 200);
  const int median = w.place(UT::Zerg_Zergling, 2, 528, 200);     // box edge 20 px away: 50 %
  const int outer = w.place(UT::Zerg_Zergling, 2, 543, 200);      // 35 px: 25 %
  const int clear = w.place(UT::Zerg_Zergling, 2, 560, 200);      // 52 px: none
  const int ownMarine = w.place(UT::Terran_Marine, 1, 500, 225);  // 15 px below: 50 %, own side too
  for (int id : {target, median, outer, clear, ownMarine}) w.passive(id);
  w.queue(tank, "attack", target);
  w.step(2);
  EXPECT_FALSE(w.unit(target).alive);            // 35 of 35
  EXPECT_EQ(w.unit(median).hitPoints, 35 - 17);  // 17.5 lost: 17.5 left shows as 18
  EXPECT_EQ(w.unit(outer).hitPoints, 35 - 8);    // 8.75 lost: 26.25 shows as 27
  EXPECT_EQ(w.unit(clear).hitPoints, 35);
  EXPECT_EQ(w.unit(ownMarine).hitPoints, 40 - 17);
}

TEST(Weapons, SiegeModeCannotHitInsideItsMinimumRange) {
  SimWorld w(SimWorld::openField());
  const int tank = w.place(UT::Terran_Siege_Tank_Siege_Mode, 1, 200, 200);
  const int close = w.place(UT::Zerg_Zergling, 2, 250, 200);  // box gap 34 px < 64
  w.passive(close);
  w.queue(tank, "attack", close);
  w.step(40);
  EXPECT_EQ(w.unit(close).hitPoints, 35);
  EXPECT_EQ(w.unit(tank).engine->combat.task, CombatTask::None);
}

TEST(Weapons, MutaliskGlaveWurmBouncesAtAThirdAndANinth) {
  SimWorld w(SimWorld::openField());
  const int muta = w.place(UT::Zerg_Mutalisk, 2, 200, 200);
  const int first = w.place(UT::Terran_Marine, 1, 280, 200);
  const int second = w.place(UT::Terran_Marine, 1, 300, 200);
  const int third = w.place(UT::Terran_Marine, 1, 320, 200);
  const int fourth = w.place(UT::Terran_Marine, 1, 340, 200);
  for (int id : {first, second, third, fourth}) w.passive(id);
  w.queue(muta, "attack", first);
  w.stepUntil([&] { return w.unit(first).hitPoints < 40; }, 20);
  EXPECT_EQ(w.unit(first).hitPoints, 40 - 9);
  EXPECT_EQ(w.unit(second).hitPoints, 40 - 3);
  EXPECT_EQ(w.unit(third).hitPoints, 40 - 1);
  EXPECT_EQ(w.unit(fourth).hitPoints, 40);
}

TEST(Bunker, HoldsFourMarinesThatShootFurtherAndLeaveWhenItDies) {
  SimWorld w(SimWorld::openField());
  const int bunker = w.place(UT::Terran_Bunker, 1, 400, 400);
  std::vector<int> marines;
  for (int i = 0; i < 5; ++i) marines.push_back(w.place(UT::Terran_Marine, 1, 300 + 20 * i, 300));
  for (int id : marines) w.queue(id, "rightClick", bunker);
  w.step(60);
  std::vector<int> inside, outside;
  for (int id : marines) (w.unit(id).loadedIn == bunker ? inside : outside).push_back(id);
  ASSERT_EQ(inside.size(), 4u);  // the last to arrive finds no room
  EXPECT_EQ(loadedSpace(w.world, w.unit(bunker)), 4);
  EXPECT_EQ(w.unit(outside[0]).engine->combat.task, CombatTask::None);
  for (int id : inside) EXPECT_EQ(w.unit(id).position, w.unit(bunker).position);
  // Bunker box right edge at 432: a Zergling 150 px beyond it is past a Marine's 128 but within 128 + 32.
  w.world.units[outside[0]].position = {100, 100};
  const int ling = w.place(UT::Zerg_Zergling, 2, 432 + 150 + 8, 400);
  w.passive(ling);
  w.step(10);
  EXPECT_LT(w.unit(ling).hitPoints, 35 - 6);  // several Marines fired
  // A loaded Marine cannot be hit; the Bunker dies and sets them down alive.
  EXPECT_FALSE(canBeAttackedBy(w.world, w.unit(ling), w.unit(inside[0])));
  w.world.units[bunker].hitPoints = 0;
  w.world.units[bunker].engine->combat.lastAttacker = 2;
  w.step();
  EXPECT_FALSE(w.unit(bunker).alive);
  for (int id : inside) {
    EXPECT_TRUE(w.unit(id).alive);
    EXPECT_EQ(w.unit(id).loadedIn, 0);
  }
  EXPECT_EQ(razingScore(w.world, 2), 100);
  // Its tiles are open ground again.
  EXPECT_FALSE(walkBlocked(w.world, 400 / 8, 400 / 8));
}

TEST(StimPacks, CostTenHitPointsHalveCooldownAndWearOff) {
  SimWorld w(SimWorld::openField());
  w.world.players[1].researched.insert(TT::Stim_Packs);
  const int marine = w.place(UT::Terran_Marine, 1, 200, 200);
  const int weak = w.place(UT::Terran_Marine, 1, 200, 1200);
  w.world.units[weak].hitPoints = 10;
  // A big target that neither moves nor regenerates.
  const int target = w.place(UT::Terran_Supply_Depot, 2, 330, 200);
  w.useTech(marine, TT::Stim_Packs);
  w.useTech(weak, TT::Stim_Packs);
  w.queue(marine, "attack", target);
  w.step();
  EXPECT_EQ(w.unit(marine).hitPoints, 30);
  EXPECT_TRUE(w.unit(marine).flags.stimmed);
  EXPECT_EQ(w.unit(weak).hitPoints, 10);  // below 11: refused
  EXPECT_FALSE(w.unit(weak).flags.stimmed);
  // Gauss Rifle 15 halved to 7, jitter -1..+2.
  const HitLog log = watchHits(w, target, 100);
  ASSERT_GE(log.frames.size(), 5u);
  for (std::size_t i = 1; i < log.frames.size(); ++i) EXPECT_LE(log.frames[i] - log.frames[i - 1], 9);
  w.step(GC::StimDurationFrames);
  EXPECT_FALSE(w.unit(marine).flags.stimmed);
}

TEST(StimPacks, SpeedUpWalkingByHalfUntilTheyWearOff) {
  SimWorld w(SimWorld::openField());
  w.world.players[1].researched.insert(TT::Stim_Packs);
  const int stimmed = w.place(UT::Terran_Marine, 1, 200, 200);
  const int plain = w.place(UT::Terran_Marine, 1, 200, 600);
  w.useTech(stimmed, TT::Stim_Packs);
  for (const int marine : {stimmed, plain}) {
    sim::OrderRecord o;
    o.player = 1;
    o.unit = marine;
    o.order = "rightClick";
    o.position = BWAPI::Position{1900, w.unit(marine).position.y};
    o.accepted = true;
    w.world.queueOrder(o);
  }
  // The Marine starts and stops at once: 4 pixels a frame, 6 while stimmed.
  w.step(20);
  EXPECT_EQ(w.unit(stimmed).position.x, 200 + 20 * 6);
  EXPECT_EQ(w.unit(plain).position.x, 200 + 20 * 4);
  w.step(GC::StimDurationFrames - 20);
  ASSERT_FALSE(w.unit(stimmed).flags.stimmed);
  const int before = w.unit(stimmed).position.x;
  w.step(20);
  EXPECT_EQ(w.unit(stimmed).position.x - before, 20 * 4);
}

TEST(Detection, ScanRevealsACloakedUnitSoItCanBeShot) {
  SimWorld w(SimWorld::openField());
  const int marine = w.place(UT::Terran_Marine, 1, 200, 200);
  const int comsat = w.place(UT::Terran_Comsat_Station, 1, 1000, 1000);
  w.world.units[comsat].energy = 50;
  const int templar = w.place(UT::Protoss_Dark_Templar, 2, 300, 200);
  w.queue(marine, "attack", templar);
  w.step(30);
  EXPECT_TRUE(w.unit(templar).flags.undetected);
  EXPECT_EQ(w.unit(templar).hitPoints, UT::Protoss_Dark_Templar.maxHitPoints());
  EXPECT_EQ(w.unit(templar).shields, UT::Protoss_Dark_Templar.maxShields());

  w.useTech(comsat, TT::Scanner_Sweep, BWAPI::Position{300, 200});
  w.step();
  EXPECT_EQ(w.unit(comsat).energy, 0);
  EXPECT_FALSE(w.unit(templar).flags.undetected);
  w.queue(marine, "attack", templar);
  w.step(40);
  EXPECT_LT(w.unit(templar).shields, UT::Protoss_Dark_Templar.maxShields());
  // The sweep ends; the Templar slips out of sight of detection again.
  w.step(GC::ScannerSweepDurationFrames);
  EXPECT_TRUE(w.unit(templar).flags.undetected);
  // No second sweep without energy.
  EXPECT_FALSE(castScannerSweep(w.world, w.world.units[comsat], {300, 200}));
}

TEST(Detection, ScenarioUndetectedFlagHoldsUntilADetectorComes) {
  SimWorld w(SimWorld::openField());
  const int ling = w.place(UT::Zerg_Zergling, 2, 300, 200);
  w.world.units[ling].flags.undetected = true;
  w.step();
  EXPECT_TRUE(w.unit(ling).flags.undetected);
  w.place(UT::Terran_Missile_Turret, 1, 300, 400);  // sight 352 px
  w.step();
  EXPECT_FALSE(w.unit(ling).flags.undetected);
}

TEST(Medic, HealsTwoHitPointsPerEnergyAndFlagsTheTarget) {
  SimWorld w(SimWorld::openField());
  const int medic = w.place(UT::Terran_Medic, 1, 200, 200);
  w.world.units[medic].energy = 50;
  const int marine = w.place(UT::Terran_Marine, 1, 220, 200);
  w.world.units[marine].hitPoints = 10;
  w.queue(medic, "rightClick", marine);
  w.step(20);
  EXPECT_TRUE(w.unit(marine).flags.beingHealed);
  EXPECT_EQ(w.unit(medic).order, BWAPI::Orders::MedicHeal);
  // 20 frames of 200/256: 25.6 hit points, shown as 26; energy 50 - 20 x (100 - 8)/256 = 42.8.
  EXPECT_EQ(w.unit(marine).hitPoints, 26);
  EXPECT_EQ(w.unit(medic).energy, 42);
  w.step(30);
  EXPECT_EQ(w.unit(marine).hitPoints, 40);
  EXPECT_FALSE(w.unit(marine).flags.beingHealed);
  EXPECT_EQ(w.unit(medic).engine->combat.task, CombatTask::None);
}

TEST(Repair, RestoresAtTheGameRateAndChargesAThirdOfThePrice) {
  SimWorld w(SimWorld::openField());
  const int scv = w.place(UT::Terran_SCV, 1, 200, 200);
  const int tank = w.place(UT::Terran_Siege_Tank_Tank_Mode, 1, 230, 200);
  w.world.units[tank].hitPoints = 75;
  w.queue(scv, "repair", tank);
  w.step(2);
  EXPECT_TRUE(w.unit(scv).flags.repairing);
  // ceil(0.9 x 256 x 150 / 750) = 47/256 per frame: 75 points take 409 frames.
  EXPECT_EQ(GC::repairRate(UT::Terran_Siege_Tank_Tank_Mode), 47);
  w.step(300);
  EXPECT_LT(w.unit(tank).hitPoints, 150);
  w.step(200);
  EXPECT_EQ(w.unit(tank).hitPoints, 150);
  EXPECT_FALSE(w.unit(scv).flags.repairing);
  // Half the hit points for a third of 150 / 100: 25 minerals and 16 gas (16.7, rounded down).
  EXPECT_EQ(w.world.players[1].minerals, 500 - 25);
  EXPECT_EQ(w.world.players[1].gas, 500 - 16);
}

TEST(Regeneration, EnergyShieldsAndZergHitPoints) {
  SimWorld w(SimWorld::openField());
  const int comsat = w.place(UT::Terran_Comsat_Station, 1, 1000, 1000);
  const int zealot = w.place(UT::Protoss_Zealot, 2, 300, 1500);
  w.world.units[zealot].shields = 10;
  const int ling = w.place(UT::Zerg_Zergling, 2, 300, 1800);
  w.world.units[ling].hitPoints = 10;
  w.step(256);
  EXPECT_EQ(w.unit(comsat).energy, 8);    // 8/256 a frame
  EXPECT_EQ(w.unit(zealot).shields, 17);  // 7/256 a frame
  EXPECT_EQ(w.unit(ling).hitPoints, 14);  // 4/256 a frame
}

TEST(Outcome, LastBuildingFrameLimitAndTies) {
  SimWorld w(SimWorld::openField());
  w.place(UT::Terran_Command_Center, 1, 300, 300);
  const int hatchery = w.place(UT::Zerg_Hatchery, 2, 1500, 1500);
  w.place(UT::Zerg_Zergling, 2, 1400, 1400);
  w.step();
  EXPECT_FALSE(decideOutcome(w.world, 1000).decided);

  // At the limit with equal (zero) scores: a draw.
  SimWorld tie(SimWorld::openField());
  tie.place(UT::Terran_Command_Center, 1, 300, 300);
  tie.place(UT::Zerg_Hatchery, 2, 1500, 1500);
  tie.step(10);
  const MatchOutcome drawn = decideOutcome(tie.world, 10);
  EXPECT_TRUE(drawn.decided);
  EXPECT_EQ(drawn.winner, 0);
  EXPECT_EQ(resultFor(drawn, 1), "draw");

  // A higher score wins at the limit.
  SimWorld scored(SimWorld::openField());
  scored.place(UT::Terran_Command_Center, 1, 300, 300);
  scored.place(UT::Zerg_Hatchery, 2, 1500, 1500);
  scored.world.engine->combat.killScore[2] = 50;
  scored.step(10);
  EXPECT_EQ(decideOutcome(scored.world, 10).winner, 2);

  // The Hatchery falls: Zerg has units but no building, and loses at once.
  w.world.units[hatchery].hitPoints = 0;
  w.world.units[hatchery].engine->combat.lastAttacker = 1;
  w.step();
  const MatchOutcome& over = decideOutcome(w.world, 1000);
  EXPECT_TRUE(over.decided);
  EXPECT_EQ(over.winner, 1);
  EXPECT_EQ(resultFor(over, 2), "loss");
  EXPECT_NE(over.reason.find("player 2 lost every building"), std::string::npos);
  EXPECT_EQ(razingScore(w.world, 1), 300);
}

}  // namespace
