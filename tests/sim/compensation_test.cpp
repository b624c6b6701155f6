// Latency compensation: what an accepted order changes at once in its own
// player's queries, what the world reports once stepped, and what nobody else
// sees in between.

#include "sim/compensation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/engine/engine.h"
#include "sim/engine/engine_state.h"
#include "sim/engine/match_setup.h"
#include "sim/game_view.h"
#include "sim/maps/map_format.h"
#include "tests/support/scenario_builder.h"
#include "tests/support/scenario_harness.h"

namespace {

using BWAPI::Position;
using nlohmann::json;
using vtest::unit;
namespace UT = BWAPI::UnitTypes;
namespace TT = BWAPI::TechTypes;

// Every query the compensation may change, on one line.
std::string report(const BWAPI::Unit* u) {
  // Parts that are null, zero or false are left out, so a missing word is a check too: "Terran
  // Comsat Station Nothing hp 500" also says that the energy is down to 0. The whole line is
  // compared as text, so a change in wording or order here means changing the expected strings
  // below.
  std::ostringstream out;
  out << u->type().name() << " " << u->order().name();
  if (u->target() != nullptr) out << " ->" << u->target()->id();
  if (u->buildType() != UT::None) out << " build " << u->buildType().name();
  if (u->buildUnit() != nullptr) out << " buildUnit " << u->buildUnit()->id();
  out << " hp " << u->hitPoints();
  if (u->energy() > 0) out << " energy " << u->energy();
  // Covers both research and upgrades: the upgrade row expects its 1500 frames in this same part.
  if (u->remainingResearchTime() > 0) out << " time " << u->remainingResearchTime();
  // Kept apart from the morphing flag because the two can differ: the Egg reads "unfinished
  // morphing" right after the order but only "morphing" once stepped.
  if (!u->isCompleted()) out << " unfinished";
  // The order of these pairs fixes the order of the words in the output, as in "gatheringMinerals
  // moving". A new flag also shows up in the rows where it is true.
  const std::pair<bool, const char*> flags[] = {{u->isGatheringMinerals(), "gatheringMinerals"},
                                                {u->isGatheringGas(), "gatheringGas"},
                                                {u->isMoving(), "moving"},
                                                {u->isConstructing(), "constructing"},
                                                {u->isTraining(), "training"},
                                                {u->isMorphing(), "morphing"},
                                                {u->isResearching(), "researching"},
                                                {u->isUpgrading(), "upgrading"},
                                                {u->isRepairing(), "repairing"},
                                                {u->isStimmed(), "stimmed"}};
  for (const auto& [on, name] : flags)
    if (on) out << " " << name;
  return out.str();
}

// Supply is in the game's doubled units, so one Marine or SCV takes it from 10 to 12. Only the
// used supply is shown, not the total.
std::string stock(const BWAPI::Player* p) {
  return "minerals " + std::to_string(p->minerals()) + " gas " + std::to_string(p->gas()) + " supply " +
         std::to_string(p->supplyUsed());
}

// Terran player 1 and Zerg player 2 on the fixture's open map, both seeing everything.
json world(const json& p1 = json::object(), const json& p2 = json::object()) {
  // The rows and tests below name units by these ids, so they must stay put; 14 to 19 are unused.
  // Unit 13 is the SCV at work on Barracks 12, tied to it by buildUnit, while Barracks 4 is
  // unfinished with nobody on it. The Marine (5) and the Zergling (6) stand 100 pixels apart.
  const json units = {
      unit(1, "Terran SCV", 1, 300, 300),
      unit(2, "Resource Mineral Field", 0, 300, 200),
      unit(3, "Terran Refinery", 1, 700, 200),
      unit(4, "Terran Barracks", 1, 1000, 300, {{"completed", false}}),
      unit(5, "Terran Marine", 1, 400, 400),
      unit(6, "Zerg Zergling", 2, 500, 400),
      unit(7, "Terran Barracks", 1, 200, 816),
      unit(8, "Terran Command Center", 1, 592, 816),
      unit(9, "Terran Academy", 1, 1008, 816),
      unit(10, "Terran Siege Tank Tank Mode", 1, 400, 1000, {{"hp", 100}}),
      unit(11, "Terran Comsat Station", 1, 1400, 816, {{"energy", 50}}),
      unit(12, "Terran Barracks", 1, 1500, 300, {{"completed", false}, {"flags", {"beingConstructed"}}}),
      unit(13, "Terran SCV", 1, 1500, 368,
           {{"buildUnit", 12}, {"order", "ConstructingBuilding"}, {"flags", {"constructing"}}}),
      unit(20, "Zerg Hatchery", 2, 1008, 1616),
      unit(21, "Zerg Larva", 2, 1008, 1690),
      unit(22, "Zerg Spawning Pool", 2, 1400, 1616),
  };
  json doc = vtest::Scenario(units).stockedTerranAgainstZerg().doc();
  // Stim Packs and Tank Siege Mode are known from the start, so the siege and Stim Packs rows have
  // their tech.
  doc["players"][0].update({{"supplyUsed", 10}, {"researched", {"Stim Packs", "Tank Siege Mode"}}});
  // Applied after the defaults so that the caller's values win. A key is replaced whole, not
  // merged: an empty "researched" list takes away both techs, which the research row needs before
  // it can order Stim Packs.
  doc["players"][0].update(p1);
  // Player 2 needs its own stock for the two morph rows: from 2 supply used, a Drone brings it to
  // 4, well under the 18 available.
  doc["players"][1].update({{"minerals", 1000}, {"gas", 1000}, {"supplyTotal", 18}, {"supplyUsed", 2}});
  doc["players"][1].update(p2);
  return doc;
}

// One order with the reports expected before and after the engine runs it. Both expected lists
// hold one line per id in shown plus a last line for the stock, so they are one longer than shown.
struct OrderRow {
  const char* name;
  int self;  // the ordering player
  // Takes the view as an argument because each row runs in a world built just for it. It returns
  // whether the order was accepted.
  std::function<bool(sim::GameView&)> order;
  std::vector<int> shown;            // units reported, then the stock
  std::vector<std::string> now;      // in the same event
  std::vector<std::string> stepped;  // after one step
  // Last and defaulted, so that only a row needing different player 1 data has to give it.
  json p1 = json::object();
};

// A dead unit is reported as "gone" without asking the view about it. The ids must exist in the
// world, since the pointer is used unchecked. The last line is the stock of the view's own player,
// so the same call on the opponent's view reports the opponent's money.
std::vector<std::string> reportAll(sim::GameView& view, const std::vector<int>& ids) {
  std::vector<std::string> out;
  for (const int id : ids) out.push_back(view.world().unit(id)->alive ? report(view.unit(id)) : "gone");
  out.push_back(stock(view.self()));
  return out;
}

// Player 1's stock when an order has cost nothing so far, whether it is free or is paid for later.
const std::string Full = "minerals 1000 gas 1000 supply 10";

// Each row's orders go to a fresh world in one event: what its own view shows at once and after
// one step, and that the other player's view of every unit is untouched.
void checkRows(const std::vector<OrderRow>& rows) {
  for (const OrderRow& row : rows) {
    SCOPED_TRACE(row.name);
    vtest::ScenarioSession session(world(row.p1).dump());
    session.world().orderPolicy.accept = sim::OrderPolicy::Accept::Rules;
    sim::World& w = session.world();
    sim::GameView own(w, row.self), other(w, 3 - row.self);
    std::vector<int> all;
    for (int id = 1; id < int(w.units.size()); ++id)
      if (w.unit(id) != nullptr) all.push_back(id);
    const std::vector<std::string> otherBefore = reportAll(other, all);

    ASSERT_TRUE(row.order(own));
    EXPECT_EQ(reportAll(own, row.shown), row.now);
    EXPECT_EQ(reportAll(other, all), otherBefore);

    sim::engine::stepFrame(w);
    EXPECT_EQ(reportAll(own, row.shown), row.stepped);
  }
}

TEST(Compensation, EachAcceptedOrderShowsAtOnceInItsOwnViewOnly) {
  const std::vector<OrderRow> rows = {
      {"right-click a mineral field",
       1,
       [](sim::GameView& v) { return v.unit(1)->rightClick(v.unit(2)); },
       {1},
       {"Terran SCV MoveToMinerals ->2 hp 60 gatheringMinerals moving", "minerals 1000 gas 1000 supply 10"},
       {"Terran SCV MoveToMinerals ->2 hp 60 gatheringMinerals moving", "minerals 1000 gas 1000 supply 10"}},
      {"right-click an own Refinery",
       1,
       [](sim::GameView& v) { return v.unit(1)->rightClick(v.unit(3)); },
       {1},
       {"Terran SCV MoveToGas ->3 hp 60 gatheringGas moving", Full},
       {"Terran SCV MoveToGas ->3 hp 60 gatheringGas moving", Full}},
      // The building reports its builder at once; in the world only once the SCV gets there.
      {"right-click an own unfinished building",
       1,
       [](sim::GameView& v) { return v.unit(1)->rightClick(v.unit(4)); },
       {1, 4},
       {"Terran SCV ConstructingBuilding ->4 build Terran Barracks hp 60 constructing",
        "Terran Barracks IncompleteBuilding buildUnit 1 hp 1000 unfinished", Full},
       {"Terran SCV ConstructingBuilding ->4 build Terran Barracks hp 60 moving constructing",
        "Terran Barracks IncompleteBuilding hp 1000 unfinished", Full}},
      // The Zergling is 100 pixels away, within the Marine's range: it fires where it stands.
      {"right-click an enemy",
       1,
       [](sim::GameView& v) { return v.unit(5)->rightClick(v.unit(6)); },
       {5},
       {"Terran Marine AttackUnit ->6 hp 40", Full},
       {"Terran Marine AttackUnit ->6 hp 40", Full}},
      {"right-click an own unit",
       1,
       [](sim::GameView& v) { return v.unit(5)->rightClick(v.unit(10)); },
       {5},
       {"Terran Marine Follow ->10 hp 40", Full},
       {"Terran Marine Follow ->10 hp 40 moving", Full}},
      {"right-click a position",
       1,
       [](sim::GameView& v) { return v.unit(5)->rightClick(Position(600, 600)); },
       {5},
       {"Terran Marine Move hp 40 moving", Full},
       {"Terran Marine Move hp 40 moving", Full}},
      {"attack",
       1,
       [](sim::GameView& v) { return v.unit(5)->attack(v.unit(6)); },
       {5},
       {"Terran Marine AttackUnit ->6 hp 40", Full},
       {"Terran Marine AttackUnit ->6 hp 40", Full}},
      // Paid for when it is placed.
      {"build",
       1,
       [](sim::GameView& v) {
         return v.unit(1)->build({20, 2}, UT::Terran_Supply_Depot);
       },
       {1},
       {"Terran SCV PlaceBuilding build Terran Supply Depot hp 60 constructing", Full},
       {"Terran SCV PlaceBuilding build Terran Supply Depot hp 60 moving constructing", Full}},
      {"build an add-on",
       1,
       [](sim::GameView& v) { return v.unit(8)->buildAddon(UT::Terran_Comsat_Station); },
       {8},
       {"Terran Command Center BuildAddon build Terran Comsat Station hp 1500 constructing",
        "minerals 950 gas 950 supply 10"},
       {"Terran Command Center BuildAddon build Terran Comsat Station hp 1500 constructing",
        "minerals 950 gas 950 supply 10"}},
      {"train",
       1,
       [](sim::GameView& v) { return v.unit(7)->train(UT::Terran_Marine); },
       {7},
       {"Terran Barracks Nothing hp 1000 training", "minerals 950 gas 1000 supply 12"},
       {"Terran Barracks Train build Terran Marine hp 1000 training", "minerals 950 gas 1000 supply 12"}},
      {"morph a Larva",
       2,
       [](sim::GameView& v) { return v.unit(21)->morph(UT::Zerg_Drone); },
       {21},
       {"Zerg Egg ZergUnitMorph build Zerg Drone hp 25 unfinished morphing",
        "minerals 950 gas 1000 supply 4"},
       {"Zerg Egg ZergUnitMorph build Zerg Drone hp 200 morphing", "minerals 950 gas 1000 supply 4"}},
      {"morph a building",
       2,
       [](sim::GameView& v) { return v.unit(20)->morph(UT::Zerg_Lair); },
       {20},
       {"Zerg Lair ZergBuildingMorph build Zerg Lair hp 1250 unfinished morphing",
        "minerals 850 gas 900 supply 2"},
       {"Zerg Lair ZergBuildingMorph build Zerg Lair hp 1250 unfinished morphing",
        "minerals 850 gas 900 supply 2"}},
      {"research",
       1,
       [](sim::GameView& v) { return v.unit(9)->research(TT::Stim_Packs); },
       {9},
       {"Terran Academy ResearchTech hp 600 time 1200 researching", "minerals 900 gas 900 supply 10"},
       {"Terran Academy ResearchTech hp 600 time 1199 researching", "minerals 900 gas 900 supply 10"},
       {{"researched", json::array()}}},
      {"upgrade",
       1,
       [](sim::GameView& v) { return v.unit(9)->upgrade(BWAPI::UpgradeTypes::U_238_Shells); },
       {9},
       {"Terran Academy Upgrade hp 600 time 1500 upgrading", "minerals 850 gas 850 supply 10"},
       {"Terran Academy Upgrade hp 600 time 1499 upgrading", "minerals 850 gas 850 supply 10"}},
      {"repair",
       1,
       [](sim::GameView& v) { return v.unit(1)->repair(v.unit(10)); },
       {1},
       {"Terran SCV Repair ->10 hp 60 repairing", Full},
       {"Terran SCV Repair ->10 hp 60 moving repairing", Full}},
      // The type changes only when the transition ends.
      {"siege",
       1,
       [](sim::GameView& v) { return v.unit(10)->siege(); },
       {10},
       {"Terran Siege Tank Tank Mode Sieging hp 100", Full},
       {"Terran Siege Tank Tank Mode Sieging hp 100", Full}},
      {"lift off",
       1,
       [](sim::GameView& v) { return v.unit(7)->lift(); },
       {7},
       {"Terran Barracks BuildingLiftOff hp 1000", Full},
       {"Terran Barracks LiftingOff hp 1000", Full}},
      // 75 % of 150 minerals back; the SCV stops constructing; the building goes with the step.
      {"cancel construction",
       1,
       [](sim::GameView& v) { return v.unit(12)->cancelConstruction(); },
       {12, 13},
       {"Terran Barracks IncompleteBuilding hp 1000 unfinished", "Terran SCV PlayerGuard hp 60",
        "minerals 1112 gas 1000 supply 10"},
       {"gone", "Terran SCV PlayerGuard hp 60", "minerals 1112 gas 1000 supply 10"}},
      {"Stim Packs",
       1,
       [](sim::GameView& v) { return v.unit(5)->useTech(TT::Stim_Packs); },
       {5},
       {"Terran Marine PlayerGuard hp 30 stimmed", Full},
       {"Terran Marine PlayerGuard hp 30 stimmed", Full}},
      // Its energy is spent when the sweep is cast.
      {"Scanner Sweep",
       1,
       [](sim::GameView& v) { return v.unit(11)->useTech(TT::Scanner_Sweep, Position(900, 900)); },
       {11},
       {"Terran Comsat Station CastScannerSweep hp 500 energy 50", Full},
       {"Terran Comsat Station Nothing hp 500", Full}},
  };
  checkRows(rows);
}

// Eight workers mining side by side near a finished gas building, in one frame event (frame 40,
// the pass that runs worker routines), with no stock so that nothing is built.
vtest::ScenarioOutput gasCrew(const char* race, const char* worker, const char* hall, const char* gas) {
  json units = {unit(1, hall, 1, 400, 700), unit(2, gas, 1, 700, 300)};
  for (int i = 0; i < 8; ++i) {
    units.push_back(
        unit(3 + i, worker, 1, 400 + 20 * i, 450,
             {{"order", "MiningMinerals"}, {"target", 11 + i}, {"flags", {"gatheringMinerals"}}}));
    units.push_back(unit(11 + i, "Resource Mineral Field", 0, 300 + 32 * i, 300));
  }
  json doc = vtest::Scenario(units)
                 .stockedTerranAgainstZerg()
                 .with({{"run", {{{"event", "frame"}, {"frame", 40}}}}})
                 .doc();
  doc["players"][0].update({{"race", race}, {"minerals", 0}, {"gas", 0}});
  doc["players"][1]["race"] = "Protoss";
  return vtest::runScenario(doc.dump());
}

// Returns the units in the order in which they were sent, so comparing with a list checks the
// sequence too. An order without a target counts as target 0, which matches no unit.
std::vector<int> sentTo(const vtest::ScenarioOutput& out, int target) {
  std::vector<int> units;
  for (const json& o : out.orders)
    if (o.at("order") == "rightClick" && o.value("target", 0) == target) units.push_back(o.at("unit"));
  return units;
}

TEST(Compensation, AGasCrewFormsInOneFrame) {
  // Each SCV joins while fewer than three other SCVs within 640 gather gas, and the ones sent
  // before it in the same event count: the first three go, the other five keep mining.
  const vtest::ScenarioOutput scvs =
      gasCrew("Terran", "Terran SCV", "Terran Command Center", "Terran Refinery");
  // Checked first, since a failed run would otherwise show up only as a puzzling list of orders.
  ASSERT_EQ(scvs.exitCode, 0) << scvs.error;
  // SCV 3 counts no others on gas, SCV 4 one and SCV 5 two, so they go; SCV 6 counts three and
  // stays. If pending orders did not count, all eight would see none and go.
  EXPECT_EQ(sentTo(scvs, 2), (std::vector<int>{3, 4, 5}));

  // A Drone goes while at least six other Drones within 640 mine and at most three gather gas.
  // Drone 3 sees seven others mining, Drone 4 six (3 now gathers gas), Drone 5 only five.
  const vtest::ScenarioOutput drones = gasCrew("Zerg", "Zerg Drone", "Zerg Hatchery", "Zerg Extractor");
  ASSERT_EQ(drones.exitCode, 0) << drones.error;
  // The list stops at Drone 4 because of the mining count, not the gas limit: Drone 5 sees only
  // two others on gas.
  EXPECT_EQ(sentTo(drones, 2), (std::vector<int>{3, 4}));
}

TEST(Compensation, MoneySpentByOneOrderIsGoneForTheNext) {
  const json units = {unit(1, "Terran Barracks", 1, 200, 200), unit(2, "Terran Barracks", 1, 200, 400),
                      unit(3, "Terran Command Center", 1, 600, 600)};
  json doc = vtest::Scenario(units).stockedTerranAgainstZerg().doc();
  // Exactly the price of one Marine, so the second order can fail only if the first has already
  // been deducted.
  doc["players"][0].update({{"minerals", 50}, {"supplyUsed", 10}});
  vtest::ScenarioSession session(doc.dump());
  // Both orders are given before any step, so the refusal rests on the pending order alone.
  EXPECT_TRUE(session.unit(1)->train(UT::Terran_Marine));
  EXPECT_FALSE(session.unit(2)->train(UT::Terran_Marine));  // the game refuses it: no minerals left
  EXPECT_EQ(stock(session.self()), "minerals 0 gas 1000 supply 12");
  EXPECT_FALSE(session.unit(2)->isTraining());
  // The engine now takes the real payment. The stock must read the same as before: the forecast
  // deduction gives way to the real one and is not added to it.
  sim::engine::stepFrame(session.world());
  EXPECT_TRUE(session.unit(1)->isTraining());
  EXPECT_FALSE(session.unit(2)->isTraining());
  EXPECT_EQ(stock(session.self()), "minerals 0 gas 1000 supply 12");
}

TEST(Compensation, ARefusedOrderChangesNothing) {
  // 40 minerals is less than the 50 that a Marine or a Comsat Station costs, while the SCV's and
  // the Marine's refusals below do not depend on money.
  vtest::ScenarioSession session(world({{"minerals", 40}}).dump());
  // reportAll needs the view type, so the session's game object has to be a GameView for this cast
  // to hold.
  sim::GameView& view = *static_cast<sim::GameView*>(session.game());
  // The units that are given orders below; each must report the same afterwards.
  const std::vector<int> ids = {1, 5, 7, 8, 9};
  const std::vector<std::string> before = reportAll(view, ids);
  EXPECT_FALSE(session.unit(7)->train(UT::Terran_Marine));               // 40 minerals
  EXPECT_FALSE(session.unit(8)->buildAddon(UT::Terran_Comsat_Station));  // 40 minerals
  EXPECT_FALSE(session.unit(1)->rightClick(Position(5000, 100)));        // off the map
  EXPECT_FALSE(session.unit(9)->research(TT::Stim_Packs));               // researched already
  EXPECT_FALSE(session.unit(5)->repair(session.unit(10)));               // not an SCV
  EXPECT_EQ(reportAll(view, ids), before);
  // Unchanged reports are not enough: a refused order left in the queue would still reach the
  // engine at the next step.
  EXPECT_TRUE(session.world().pendingOrders.empty());
}

// Every accepted order is carried out, in the order issued: the view shows each one's effect on
// top of the last, and the step does what they did together.
TEST(Compensation, OrdersInOneEventStack) {
  const auto all = [](std::initializer_list<bool> accepted) {
    return std::all_of(accepted.begin(), accepted.end(), [](bool a) { return a; });
  };
  const std::vector<OrderRow> rows = {
      // Both paid for and both queued; supply is taken as each Marine starts.
      {"two trains to one building",
       1,
       [&](sim::GameView& v) {
         return all({v.unit(7)->train(UT::Terran_Marine), v.unit(7)->train(UT::Terran_Marine)});
       },
       {7},
       {"Terran Barracks Nothing hp 1000 training", "minerals 900 gas 1000 supply 14"},
       {"Terran Barracks Train build Terran Marine hp 1000 training", "minerals 900 gas 1000 supply 12"}},
      // The Zergling stands within the Marine's range: it fires from where it is.
      {"move then attack",
       1,
       [&](sim::GameView& v) {
         return all({v.unit(5)->rightClick(Position(600, 600)), v.unit(5)->attack(v.unit(6))});
       },
       {5},
       {"Terran Marine AttackUnit ->6 hp 40", Full},
       {"Terran Marine AttackUnit ->6 hp 40", Full}},
      {"attack then move",
       1,
       [&](sim::GameView& v) {
         return all({v.unit(5)->attack(v.unit(6)), v.unit(5)->rightClick(Position(600, 600))});
       },
       {5},
       {"Terran Marine Move hp 40 moving", Full},
       {"Terran Marine Move hp 40 moving", Full}},
      // An instant command stays whatever follows it.
      {"stim, move, attack",
       1,
       [&](sim::GameView& v) {
         return all({v.unit(5)->useTech(TT::Stim_Packs), v.unit(5)->rightClick(Position(600, 600)),
                     v.unit(5)->attack(v.unit(6))});
       },
       {5},
       {"Terran Marine AttackUnit ->6 hp 30 stimmed", Full},
       {"Terran Marine AttackUnit ->6 hp 30 stimmed", Full}},
      {"gather then build",
       1,
       [&](sim::GameView& v) {
         return all({v.unit(1)->rightClick(v.unit(2)), v.unit(1)->build({20, 2}, UT::Terran_Supply_Depot)});
       },
       {1},
       {"Terran SCV PlaceBuilding build Terran Supply Depot hp 60 constructing", Full},
       {"Terran SCV PlaceBuilding build Terran Supply Depot hp 60 moving constructing", Full}},
  };
  checkRows(rows);
}

// The queued entries count against the building's queue of five, in the view and in the world.
TEST(Compensation, StackedTrainsFillTheQueue) {
  vtest::ScenarioSession session(world().dump());
  std::vector<bool> accepted;
  for (int i = 0; i < 6; ++i) accepted.push_back(session.unit(7)->train(UT::Terran_Marine));
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, true, true, false}));
  EXPECT_EQ(stock(session.self()), "minerals 750 gas 1000 supply 20");
  sim::engine::stepFrame(session.world());
  const sim::UnitState& barracks = *session.world().unit(7);
  EXPECT_EQ(barracks.engine->queue.size() + (barracks.engine->trainee != 0 ? 1 : 0), 5u);
  EXPECT_EQ(stock(session.self()), "minerals 750 gas 1000 supply 12");
}

TEST(Compensation, AnOrderTheEngineCannotCarryOutIsDroppedAndTheViewReverts) {
  // Accepted whatever the rules say, with 20 minerals: the view shows it paid for; the engine
  // cannot pay, so nothing is trained and the view reads the world again.
  vtest::ScenarioSession session(world({{"minerals", 20}}).dump());
  // Lets the order past the price check, which is the only way to get a pending order that the
  // engine will then fail to carry out.
  session.world().orderPolicy.accept = sim::OrderPolicy::Accept::All;
  ASSERT_TRUE(session.unit(7)->train(UT::Terran_Marine));
  EXPECT_TRUE(session.unit(7)->isTraining());
  // 20 - 50 = -30: the view subtracts the price without stopping at zero.
  EXPECT_EQ(stock(session.self()), "minerals -30 gas 1000 supply 12");
  sim::engine::stepFrame(session.world());
  EXPECT_FALSE(session.unit(7)->isTraining());
  // Minerals and supply both go back to the starting figures, so the dropped order leaves nothing
  // behind.
  EXPECT_EQ(stock(session.self()), "minerals 20 gas 1000 supply 10");
}

TEST(Compensation, MatchesShowOrdersTheSameWay) {
  const sim::maps::MapLoad map = sim::maps::loadMap("Twin Plateaus");
  ASSERT_TRUE(map.map);
  sim::World w = sim::engine::newMatchWorld(*map.map, {BWAPI::Races::Terran, BWAPI::Races::Zerg}, 1);
  sim::GameView terran(w, 1), zerg(w, 2);
  BWAPI::Unit* hall = nullptr;
  std::vector<BWAPI::Unit*> scvs;
  for (BWAPI::Unit* u : terran.self()->units()) {
    if (u->type() == UT::Terran_Command_Center) hall = u;
    if (u->type() == UT::Terran_SCV) scvs.push_back(u);
  }
  ASSERT_NE(hall, nullptr);
  ASSERT_EQ(scvs.size(), 4u);
  BWAPI::Unit* field = nullptr;
  for (BWAPI::Unit* f : terran.mineralFields())
    if (field == nullptr || scvs[0]->distanceTo(f) < scvs[0]->distanceTo(field)) field = f;
  ASSERT_NE(field, nullptr);

  EXPECT_TRUE(scvs[0]->rightClick(field));
  EXPECT_TRUE(hall->train(UT::Terran_SCV));
  EXPECT_FALSE(hall->train(UT::Terran_SCV));  // 50 minerals at the start: one SCV
  EXPECT_EQ(report(scvs[0]),
            "Terran SCV MoveToMinerals ->" + std::to_string(field->id()) + " hp 60 gatheringMinerals moving");
  EXPECT_TRUE(hall->isTraining());
  EXPECT_EQ(stock(terran.self()), "minerals 0 gas 0 supply 10");
  // The other player is told nothing of player 1's stock, and the SCV, in its fog, does not exist
  // for it: as before the orders.
  EXPECT_EQ(stock(zerg.player(1)), "minerals 0 gas 0 supply 0");
  EXPECT_EQ(report(zerg.unit(scvs[0]->id())), "Unknown Unknown hp 0 unfinished");

  sim::engine::stepFrame(w);
  EXPECT_EQ(report(scvs[0]),
            "Terran SCV MoveToMinerals ->" + std::to_string(field->id()) + " hp 60 gatheringMinerals moving");
  EXPECT_TRUE(hall->isTraining());
  EXPECT_EQ(stock(terran.self()), "minerals 0 gas 0 supply 10");
  EXPECT_EQ(stock(zerg.player(1)), "minerals 0 gas 0 supply 0");
}
}  // namespace
