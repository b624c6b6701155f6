// Order legality in "rules" mode: one row per rule that can refuse, next to a
// row where the same order passes.

#include "sim/rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/scenario_builder.h"
#include "tests/support/scenario_harness.h"

namespace {

using BWAPI::Position;
using BWAPI::TilePosition;
using nlohmann::json;
using vtest::unit;
namespace UT = BWAPI::UnitTypes;
namespace TT = BWAPI::TechTypes;
namespace GT = BWAPI::UpgradeTypes;

using Order = std::function<bool(vtest::ScenarioSession&)>;

struct RuleCase {
  const char* name;
  json units;
  json self;  // fields of player 1 merged over the fixture's
  Order order;
  bool accepted;
};

// A building of this type at top-left tile (tx, ty).
json building(int id, BWAPI::UnitType type, int owner, int tx, int ty, const json& extra = json::object()) {
  const Position c = sim::buildingCentre(type, {tx, ty});
  return unit(id, std::string(type.name()), owner, c.x, c.y, extra);
}
json own(int id, BWAPI::UnitType type, int tx, int ty, const json& extra = json::object()) {
  return building(id, type, 1, tx, ty, extra);
}
json at(int id, const char* type, int x, int y, const json& extra = json::object()) {
  return unit(id, type, 1, x, y, extra);
}
json units(std::initializer_list<json> list) {
  json array = json::array();
  for (const json& unit : list) array.push_back(unit);
  return array;
}

Order train(int unit, BWAPI::UnitType type) {
  return [=](vtest::ScenarioSession& s) { return s.unit(unit)->train(type); };
}
Order build(int unit, BWAPI::UnitType type, int tx, int ty) {
  return [=](vtest::ScenarioSession& s) { return s.unit(unit)->build({tx, ty}, type); };
}
Order morph(int unit, BWAPI::UnitType type) {
  return [=](vtest::ScenarioSession& s) { return s.unit(unit)->morph(type); };
}

void runCases(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::ScenarioSession session(vtest::Scenario(c.units).stockedTerranAgainstZerg().self(c.self).text());
    // Judged against the state the order was given in: once accepted, its
    // effect shows (the money spent) and the same order may no longer pass.
    const sim::World before = session.world();
    EXPECT_EQ(c.order(session), c.accepted);
    if (!session.world().orderLog.empty()) {
      const sim::OrderRecord& o = session.world().orderLog.back();
      const std::string_view reason = sim::refusalReason(before, o);
      EXPECT_EQ(reason.empty(), c.accepted) << reason;
    }
  }
}

TEST(Rules, Train) {
  const json rax = own(1, UT::Terran_Barracks, 10, 10);
  const json factory = own(1, UT::Terran_Factory, 10, 10, {{"addon", 2}});
  const json shop = own(2, UT::Terran_Machine_Shop, 14, 11);
  runCases({
      {"Marine", units({rax}), {{"minerals", 50}, {"supplyTotal", 2}}, train(1, UT::Terran_Marine), true},
      {"49 minerals", units({rax}), {{"minerals", 49}}, train(1, UT::Terran_Marine), false},
      {"supply just enough",
       units({rax}),
       {{"supplyTotal", 20}, {"supplyUsed", 18}},
       train(1, UT::Terran_Marine),
       true},
      {"supply short",
       units({rax}),
       {{"supplyTotal", 20}, {"supplyUsed", 19}},
       train(1, UT::Terran_Marine),
       false},
      {"supply above the cap counts as 400",
       units({rax}),
       {{"supplyTotal", 420}, {"supplyUsed", 399}},
       train(1, UT::Terran_Marine),
       false},
      {"unfinished Barracks",
       units({own(1, UT::Terran_Barracks, 10, 10, {{"completed", false}})}),
       {},
       train(1, UT::Terran_Marine),
       false},
      {"wrong producer", units({rax}), {}, train(1, UT::Terran_SCV), false},
      {"Medic needs an Academy", units({rax}), {}, train(1, UT::Terran_Medic), false},
      {"Medic with an Academy",
       units({rax, own(3, UT::Terran_Academy, 20, 20)}),
       {},
       train(1, UT::Terran_Medic),
       true},
      {"tank needs its own Machine Shop",
       units({own(1, UT::Terran_Factory, 10, 10), own(5, UT::Terran_Factory, 10, 20, {{"addon", 2}}),
              own(2, UT::Terran_Machine_Shop, 14, 21)}),
       {},
       train(1, UT::Terran_Siege_Tank_Tank_Mode),
       false},
      {"tank with its Machine Shop",
       units({factory, shop}),
       {},
       train(1, UT::Terran_Siege_Tank_Tank_Mode),
       true},
      {"another player's Barracks",
       units({building(1, UT::Terran_Barracks, 2, 10, 10)}),
       {},
       train(1, UT::Terran_Marine),
       false},
      {"Larva trains nothing", units({at(1, "Zerg Larva", 100, 100)}), {}, train(1, UT::Zerg_Drone), false},
  });
}

TEST(Rules, BuildSites) {
  const json scv = at(1, "Terran SCV", 300, 300);
  const json cc = own(2, UT::Terran_Command_Center, 10, 10);
  const json geyser = building(5, UT::Resource_Vespene_Geyser, 0, 30, 30);
  const json hatch = own(6, UT::Zerg_Hatchery, 40, 40);
  const json drone = at(1, "Zerg Drone", 1300, 1300);
  const json probe = at(1, "Protoss Probe", 600, 600);
  const json pylon = unit(7, "Protoss Pylon", 1, 800, 800);
  const json nexus = own(8, UT::Protoss_Nexus, 2, 40);
  runCases({
      {"Supply Depot on open ground", units({scv}), {}, build(1, UT::Terran_Supply_Depot, 20, 20), true},
      {"the builder itself may stand there", units({scv}), {}, build(1, UT::Terran_Supply_Depot, 9, 9), true},
      {"another unit on the site",
       units({scv, at(3, "Terran Marine", 20 * 32 + 40, 20 * 32 + 10)}),
       {},
       build(1, UT::Terran_Supply_Depot, 20, 20),
       false},
      // The depot's box at tile 20, 20 spans pixels 650..726 x 650..698; a Marine's is 8 left, 9 up.
      {"a unit on a site's corner tile, clear of the building's box",
       units({scv, at(3, "Terran Marine", 641, 641)}),
       {},
       build(1, UT::Terran_Supply_Depot, 20, 20),
       true},
      {"a unit whose box touches the building's box",
       units({scv, at(3, "Terran Marine", 642, 641)}),
       {},
       build(1, UT::Terran_Supply_Depot, 20, 20),
       false},
      {"not enough minerals",
       units({scv}),
       {{"minerals", 99}},
       build(1, UT::Terran_Supply_Depot, 20, 20),
       false},
      {"footprint past the map edge", units({scv}), {}, build(1, UT::Terran_Supply_Depot, 62, 20), false},
      {"tile outside the map", units({scv}), {}, build(1, UT::Terran_Supply_Depot, -1, 20), false},
      {"Barracks needs a Command Center", units({scv}), {}, build(1, UT::Terran_Barracks, 20, 20), false},
      {"Barracks with a Command Center", units({scv, cc}), {}, build(1, UT::Terran_Barracks, 20, 20), true},
      {"a Marine builds nothing",
       units({at(1, "Terran Marine", 300, 300)}),
       {},
       build(1, UT::Terran_Supply_Depot, 20, 20),
       false},
      {"Refinery on the geyser", units({scv, geyser}), {}, build(1, UT::Terran_Refinery, 30, 30), true},
      {"Refinery one tile off", units({scv, geyser}), {}, build(1, UT::Terran_Refinery, 31, 30), false},
      {"Refinery on a taken geyser",
       units({scv, geyser, own(8, UT::Terran_Refinery, 30, 30)}),
       {},
       build(1, UT::Terran_Refinery, 30, 30),
       false},
      {"Command Center too close to minerals",
       units({scv, building(5, UT::Resource_Mineral_Field, 0, 26, 20)}),
       {},
       build(1, UT::Terran_Command_Center, 20, 20),
       false},
      {"Command Center too close to a geyser under a Refinery",
       units({scv, own(5, UT::Terran_Refinery, 26, 20)}),
       {},
       build(1, UT::Terran_Command_Center, 20, 20),
       false},
      {"Command Center at the minimum distance",
       units({scv, building(5, UT::Resource_Mineral_Field, 0, 27, 20)}),
       {},
       build(1, UT::Terran_Command_Center, 20, 20),
       true},
      {"Spawning Pool on creep", units({drone, hatch}), {}, build(1, UT::Zerg_Spawning_Pool, 45, 40), true},
      {"Spawning Pool off creep", units({drone, hatch}), {}, build(1, UT::Zerg_Spawning_Pool, 10, 50), false},
      {"Hatchery off creep", units({drone}), {}, build(1, UT::Zerg_Hatchery, 10, 50), true},
      {"Terran building on creep", units({scv, hatch}), {}, build(1, UT::Terran_Supply_Depot, 45, 40), false},
      {"Gateway in Pylon power",
       units({probe, pylon, nexus}),
       {},
       build(1, UT::Protoss_Gateway, 26, 24),
       true},
      {"Gateway out of power",
       units({probe, pylon, nexus}),
       {},
       build(1, UT::Protoss_Gateway, 36, 24),
       false},
      {"Gateway beside an unfinished Pylon",
       units({probe, unit(7, "Protoss Pylon", 1, 800, 800, {{"completed", false}}), nexus}),
       {},
       build(1, UT::Protoss_Gateway, 26, 24),
       false},
  });
}

TEST(Rules, AddonsResearchUpgrades) {
  const json factory = own(1, UT::Terran_Factory, 10, 10);
  const json academy = own(1, UT::Terran_Academy, 10, 10);
  const json bay = own(1, UT::Terran_Engineering_Bay, 10, 10);
  const auto addon = [](BWAPI::UnitType type) {
    return [=](vtest::ScenarioSession& s) { return s.unit(1)->buildAddon(type); };
  };
  const auto research = [](BWAPI::TechType tech) {
    return [=](vtest::ScenarioSession& s) { return s.unit(1)->research(tech); };
  };
  const auto upgrade = [](BWAPI::UpgradeType up) {
    return [=](vtest::ScenarioSession& s) { return s.unit(1)->upgrade(up); };
  };
  runCases({
      {"Machine Shop", units({factory}), {}, addon(UT::Terran_Machine_Shop), true},
      {"second add-on",
       units({own(1, UT::Terran_Factory, 10, 10, {{"addon", 2}}), own(2, UT::Terran_Machine_Shop, 14, 11)}),
       {},
       addon(UT::Terran_Machine_Shop),
       false},
      {"a building in the add-on's room",
       units({factory, own(3, UT::Terran_Supply_Depot, 15, 12)}),
       {},
       addon(UT::Terran_Machine_Shop),
       false},
      {"a Marine in the room is pushed aside",
       units({factory, at(3, "Terran Marine", 15 * 32, 12 * 32)}),
       {},
       addon(UT::Terran_Machine_Shop),
       true},
      // The Factory's box at tile 10, 10 begins at pixel 328; a Zergling's reaches 7 right of its centre.
      {"a unit against the building's box",
       units({factory, unit(3, "Zerg Zergling", 2, 321, 368)}),
       {},
       addon(UT::Terran_Machine_Shop),
       false},
      {"a unit clear of the building's box",
       units({factory, unit(3, "Zerg Zergling", 2, 320, 368)}),
       {},
       addon(UT::Terran_Machine_Shop),
       true},
      {"Supply Depot takes no add-on",
       units({own(1, UT::Terran_Supply_Depot, 10, 10)}),
       {},
       addon(UT::Terran_Machine_Shop),
       false},
      {"Stim Packs", units({academy}), {}, research(TT::Stim_Packs), true},
      {"already researched",
       units({academy}),
       {{"researched", {"Stim Packs"}}},
       research(TT::Stim_Packs),
       false},
      {"researching elsewhere",
       units({academy,
              own(2, UT::Terran_Academy, 20, 20, {{"tech", "Stim Packs"}, {"flags", {"researching"}}})}),
       {},
       research(TT::Stim_Packs),
       false},
      {"needs no research",
       units({own(1, UT::Terran_Comsat_Station, 10, 10)}),
       {},
       research(TT::Scanner_Sweep),
       false},
      {"not enough gas", units({academy}), {{"gas", 99}}, research(TT::Stim_Packs), false},
      {"Infantry Weapons 1", units({bay}), {}, upgrade(GT::Terran_Infantry_Weapons), true},
      {"level 2 needs a Science Facility",
       units({bay}),
       {{"upgrades", {{"Terran Infantry Weapons", 1}}}},
       upgrade(GT::Terran_Infantry_Weapons),
       false},
      {"at the last level",
       units({bay, own(5, UT::Terran_Science_Facility, 20, 20)}),
       {{"upgrades", {{"Terran Infantry Weapons", 3}}}},
       upgrade(GT::Terran_Infantry_Weapons),
       false},
  });
}

TEST(Rules, ModesAndMorphs) {
  const json tank = at(1, "Terran Siege Tank Tank Mode", 300, 300);
  const json sieged = at(1, "Terran Siege Tank Siege Mode", 300, 300);
  const json rax = own(1, UT::Terran_Barracks, 10, 10);
  const json larva = at(1, "Zerg Larva", 300, 300);
  const json pool = own(5, UT::Zerg_Spawning_Pool, 40, 40);
  const auto siege = [](vtest::ScenarioSession& s) { return s.unit(1)->siege(); };
  const auto unsiege = [](vtest::ScenarioSession& s) { return s.unit(1)->unsiege(); };
  const auto lift = [](vtest::ScenarioSession& s) { return s.unit(1)->lift(); };
  runCases({
      {"siege with the tech", units({tank}), {{"researched", {"Tank Siege Mode"}}}, siege, true},
      {"siege without the tech", units({tank}), {}, siege, false},
      {"siege when sieged", units({sieged}), {{"researched", {"Tank Siege Mode"}}}, siege, false},
      {"unsiege", units({sieged}), {}, unsiege, true},
      {"unsiege in tank mode", units({tank}), {}, unsiege, false},
      {"lift Barracks", units({rax}), {}, lift, true},
      {"lift when lifted",
       units({own(1, UT::Terran_Barracks, 10, 10, {{"flags", {"lifted"}}})}),
       {},
       lift,
       false},
      {"lift while lifting off",
       units({own(1, UT::Terran_Barracks, 10, 10, {{"order", "BuildingLiftOff"}})}),
       {},
       lift,
       false},
      {"lift a Supply Depot", units({own(1, UT::Terran_Supply_Depot, 10, 10)}), {}, lift, false},
      {"Larva to Drone", units({larva}), {}, morph(1, UT::Zerg_Drone), true},
      {"Larva to Zergling needs a Spawning Pool", units({larva}), {}, morph(1, UT::Zerg_Zergling), false},
      {"Larva to Zergling", units({larva, pool}), {}, morph(1, UT::Zerg_Zergling), true},
      {"two Zerglings need 2 supply",
       units({larva, pool}),
       {{"supplyTotal", 10}, {"supplyUsed", 9}},
       morph(1, UT::Zerg_Zergling),
       false},
      {"Larva to a building", units({larva, pool}), {}, morph(1, UT::Zerg_Creep_Colony), false},
      {"Hatchery to Lair",
       units({own(1, UT::Zerg_Hatchery, 10, 10), pool}),
       {},
       morph(1, UT::Zerg_Lair),
       true},
      {"Lair needs a Spawning Pool",
       units({own(1, UT::Zerg_Hatchery, 10, 10)}),
       {},
       morph(1, UT::Zerg_Lair),
       false},
      {"Sunken Colony",
       units({own(1, UT::Zerg_Creep_Colony, 10, 10), pool}),
       {},
       morph(1, UT::Zerg_Sunken_Colony),
       true},
      {"Spore Colony needs an Evolution Chamber",
       units({own(1, UT::Zerg_Creep_Colony, 10, 10), pool}),
       {},
       morph(1, UT::Zerg_Spore_Colony),
       false},
      {"a Drone does not morph into a building",
       units({at(1, "Zerg Drone", 300, 300), pool}),
       {},
       morph(1, UT::Zerg_Creep_Colony),
       false},
      {"a morphing Hatchery still counts as one",
       units({at(1, "Zerg Drone", 300, 300),
              own(6, UT::Zerg_Lair, 40, 40, {{"completed", false}, {"flags", {"morphing"}}})}),
       {},
       build(1, UT::Zerg_Spawning_Pool, 45, 40),
       true},
  });
}

TEST(Rules, UnitTargetsAndAbilities) {
  const json marine = at(1, "Terran Marine", 300, 300);
  const json zergling = unit(9, "Zerg Zergling", 2, 400, 300);
  const json siege = at(1, "Terran Siege Tank Siege Mode", 1000, 1000);
  const auto ling = [](int x) { return unit(9, "Zerg Zergling", 2, x, 1000); };
  const auto attack = [](int target) {
    return [=](vtest::ScenarioSession& s) { return s.unit(1)->attack(s.unit(target)); };
  };
  const auto stim = [](vtest::ScenarioSession& s) { return s.unit(1)->useTech(TT::Stim_Packs); };
  const auto scan = [](int x) {
    return [=](vtest::ScenarioSession& s) { return s.unit(1)->useTech(TT::Scanner_Sweep, Position(x, 500)); };
  };
  const auto repair = [](vtest::ScenarioSession& s) { return s.unit(1)->repair(s.unit(2)); };
  const auto cancel = [](vtest::ScenarioSession& s) { return s.unit(1)->cancelConstruction(); };
  const auto move = [](vtest::ScenarioSession& s) { return s.unit(1)->rightClick(Position(500, 500)); };
  const auto gather = [](vtest::ScenarioSession& s) { return s.unit(1)->rightClick(s.unit(3)); };
  const json comsat = own(1, UT::Terran_Comsat_Station, 10, 10, {{"energy", 50}});
  const json scv = at(1, "Terran SCV", 300, 300);
  runCases({
      {"Marine attacks a Zergling", units({marine, zergling}), {}, attack(9), true},
      {"Zergling cannot hit a Wraith",
       units({unit(1, "Zerg Zergling", 1, 300, 300), at(9, "Terran Wraith", 350, 300)}),
       {},
       attack(9),
       false},
      {"Medic cannot attack", units({at(1, "Terran Medic", 300, 300), zergling}), {}, attack(9), false},
      {"SCV right-clicks a Marine still in training",
       units(
           {scv, at(3, "Terran Marine", 400, 300, {{"completed", false}, {"flags", {"beingConstructed"}}})}),
       {},
       gather,
       false},
      {"SCV right-clicks an unfinished Supply Depot",
       units({scv, own(3, UT::Terran_Supply_Depot, 12, 9, {{"completed", false}, {"hp", 100}})}),
       {},
       gather,
       true},
      // A sieged tank at (1000, 1000) has its box 16 pixels left of its centre, a Zergling 7 right of
      // its own: a Zergling at x 912 is at the cannon's least range, 64 pixels; at 592 at its 384.
      {"sieged tank, target at its least range", units({siege, ling(912)}), {}, attack(9), false},
      {"sieged tank, target just past its least range", units({siege, ling(911)}), {}, attack(9), true},
      {"sieged tank, target at its reach", units({siege, ling(592)}), {}, attack(9), true},
      {"sieged tank, target beyond its reach", units({siege, ling(591)}), {}, attack(9), false},
      {"a tank that can move goes after a target out of reach",
       units({at(1, "Terran Siege Tank Tank Mode", 1000, 1000), ling(912)}),
       {},
       attack(9),
       true},
      {"no target",
       units({marine}),
       {},
       [](vtest::ScenarioSession& s) { return s.unit(1)->attack(nullptr); },
       false},
      {"stim", units({marine}), {{"researched", {"Stim Packs"}}}, stim, true},
      {"stim not researched", units({marine}), {}, stim, false},
      {"stim at 10 hp",
       units({at(1, "Terran Marine", 300, 300, {{"hp", 10}})}),
       {{"researched", {"Stim Packs"}}},
       stim,
       false},
      {"scan with 50 energy", units({comsat}), {}, scan(500), true},
      {"scan with 49 energy",
       units({own(1, UT::Terran_Comsat_Station, 10, 10, {{"energy", 49}})}),
       {},
       scan(500),
       false},
      {"scan outside the map", units({comsat}), {}, scan(2100), false},
      {"repair a damaged Barracks",
       units({scv, own(2, UT::Terran_Barracks, 20, 20, {{"hp", 500}})}),
       {},
       repair,
       true},
      {"repair a whole Barracks", units({scv, own(2, UT::Terran_Barracks, 20, 20)}), {}, repair, false},
      {"repair a Marine", units({scv, at(2, "Terran Marine", 330, 300, {{"hp", 10}})}), {}, repair, false},
      {"cancel an unfinished building",
       units({own(1, UT::Terran_Barracks, 10, 10, {{"completed", false}})}),
       {},
       cancel,
       true},
      {"cancel a finished building", units({own(1, UT::Terran_Barracks, 10, 10)}), {}, cancel, false},
      {"a sieged tank cannot move",
       units({at(1, "Terran Siege Tank Siege Mode", 300, 300)}),
       {},
       move,
       false},
      {"a Barracks sets its rally point", units({own(1, UT::Terran_Barracks, 10, 10)}), {}, move, true},
      {"SCV to a mineral field",
       units({scv, building(3, UT::Resource_Mineral_Field, 0, 20, 5)}),
       {},
       gather,
       true},
      {"a Marine inside a Bunker",
       units({at(1, "Terran Marine", 300, 300, {{"loadedIn", 4}}), own(4, UT::Terran_Bunker, 9, 9)}),
       {},
       move,
       false},
  });
}

TEST(Rules, UnbuildableGround) {
  // Build tiles 4..5 x 4 unbuildable; walk tiles 40..43 x 40 (build tile 10, 10) unwalkable.
  const json fields = {{"map", {{"unbuildable", {{4, 4, 5, 4}}}, {"unwalkable", {{40, 40, 43, 40}}}}}};
  vtest::ScenarioSession s(vtest::Scenario(json::array({at(1, "Terran SCV", 300, 300)}))
                               .stockedTerranAgainstZerg()
                               .with(fields)
                               .text());
  EXPECT_FALSE(s.unit(1)->build({3, 3}, UT::Terran_Supply_Depot));
  EXPECT_FALSE(s.unit(1)->build({8, 9}, UT::Terran_Supply_Depot));
  EXPECT_TRUE(s.unit(1)->build({3, 5}, UT::Terran_Supply_Depot));
  EXPECT_TRUE(s.unit(1)->build({11, 9}, UT::Terran_Supply_Depot));
}

TEST(Rules, BuildingsGoOnExploredGroundOnly) {
  // Player 1 has explored (and sees) build tiles x 0..20 alone; a geyser's site is the geyser's.
  const json fields = {{"map", {{"explored", {{0, 0, 20, 63}}}, {"visible", {{0, 0, 20, 63}}}}}};
  vtest::ScenarioSession s(vtest::Scenario(json::array({at(1, "Terran SCV", 300, 300),
                                                        building(5, UT::Resource_Vespene_Geyser, 0, 20, 30)}))
                               .stockedTerranAgainstZerg()
                               .with(fields)
                               .text());
  EXPECT_TRUE(s.unit(1)->build({18, 5}, UT::Terran_Supply_Depot));
  EXPECT_FALSE(s.unit(1)->build({19, 5}, UT::Terran_Supply_Depot));  // its third column is unexplored
  EXPECT_EQ(sim::refusalReason(s.world(), s.world().orderLog.back()), "site not explored");
  EXPECT_TRUE(s.unit(1)->build({20, 30}, UT::Terran_Refinery));
}

TEST(Rules, RefuseMatchersWinInBothModes) {
  const json units = {at(1, "Terran SCV", 300, 300), at(2, "Terran SCV", 340, 300)};
  for (const char* mode : {"rules", "all"}) {
    SCOPED_TRACE(mode);
    json doc =
        vtest::Scenario(units)
            .stockedTerranAgainstZerg()
            .with(
                {{"orders",
                  {{"accept", mode}, {"refuse", {{{"order", "build"}, {"tile", {20, 20}}}, {{"unit", 2}}}}}}})
            .doc();
    vtest::ScenarioSession s(doc.dump());
    EXPECT_FALSE(s.unit(1)->build({20, 20}, UT::Terran_Supply_Depot));
    EXPECT_TRUE(s.unit(1)->build({24, 20}, UT::Terran_Supply_Depot));
    EXPECT_FALSE(s.unit(2)->rightClick(Position(600, 600)));
    // "all" accepts what the rules would refuse.
    EXPECT_EQ(s.unit(1)->build({20, 24}, UT::Terran_Barracks), std::string(mode) == "all");
  }
}

}  // namespace
