// Reading scenario files: defaults, every kind of fault, and the module
// content going in and coming back out.

#include "sim/scenario.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scenario_builder.h"
#include "tests/support/scenario_harness.h"

namespace {

using nlohmann::json;
using vtest::unit;
namespace UT = BWAPI::UnitTypes;

// Only units and run are given, so the map size, players, stock and visibility read back below
// come from the loader's defaults, as do the unit's hit points and order.
const char* const Minimal =
    R"({"units": [{"id": 1, "type": "Terran SCV", "owner": 1, "x": 40, "y": 50}], "run": []})";

TEST(ScenarioDefaults, AMinimalFileGetsTheDocumentedGame) {
  const sim::LoadResult loaded = sim::loadScenario(Minimal, "min.json");
  // Stops the test before loaded.scenario is dereferenced on the next line. The message after <<
  // is evaluated only on failure, so loaded.error is not read when it is empty.
  ASSERT_FALSE(loaded.error) << loaded.error->message();
  const sim::Scenario& s = *loaded.scenario;
  const sim::World& w = s.world;
  EXPECT_EQ(w.map.width, 64);
  EXPECT_EQ(w.map.height, 64);
  EXPECT_EQ(w.frame, 0);
  EXPECT_FALSE(w.replay);
  EXPECT_EQ(s.self, 1);
  // An assertion rather than an expectation, since players[0] is indexed next and the ids 1 and 2
  // are looked up through dereferenced results.
  ASSERT_EQ(w.players.size(), 3u);  // the neutral player first
  EXPECT_EQ(w.players[0].id, 0);
  const sim::PlayerState& p1 = *w.player(1);
  EXPECT_EQ(p1.race, BWAPI::Races::Terran);
  EXPECT_EQ(w.player(2)->race, BWAPI::Races::Zerg);
  EXPECT_EQ(p1.minerals, 50);
  EXPECT_EQ(p1.gas, 0);
  EXPECT_EQ(p1.supplyTotal, 0);
  // Enmity has to be set on both sides: 1 lists 2 and 2 lists 1, while the neutral player lists
  // nobody.
  EXPECT_EQ(p1.enemies, (std::set<int>{2}));
  EXPECT_EQ(w.player(2)->enemies, (std::set<int>{1}));
  EXPECT_TRUE(w.player(0)->enemies.empty());
  // Tile (63, 63) is the last one of a 64 x 64 map and (0, 0) the first, so these two checks touch
  // both ends of the explored and visible grids.
  EXPECT_TRUE(p1.isExplored(w.map, 63, 63));
  EXPECT_TRUE(p1.isVisible(w.map, 0, 0));
  EXPECT_EQ(w.orderPolicy.accept, sim::OrderPolicy::Accept::Rules);
  const sim::UnitState& scv = *w.unit(1);
  EXPECT_EQ(scv.hitPoints, 60);
  EXPECT_EQ(scv.energy, 0);
  EXPECT_TRUE(scv.completed);
  EXPECT_EQ(scv.order, BWAPI::Orders::PlayerGuard);
  EXPECT_EQ(scv.buildType, UT::None);
}

TEST(ScenarioDefaults, IdleOrdersByKindOfUnit) {
  // One unit for each branch of the idle order choice. Units 3 and 4 are both unfinished
  // buildings, yet the Terran one idles as IncompleteBuilding and the Zerg one as
  // IncompleteMorphing, so the choice depends on race as well as on completion.
  const json units = {unit(1, "Zerg Larva", 2, 100, 100),
                      unit(2, "Terran Barracks", 1, 300, 300),
                      unit(3, "Terran Barracks", 1, 600, 300, {{"completed", false}}),
                      unit(4, "Zerg Spawning Pool", 2, 900, 300, {{"completed", false}}),
                      unit(5, "Terran Medic", 1, 100, 600),
                      unit(6, "Resource Mineral Field", 0, 500, 600)};
  const sim::LoadResult loaded =
      sim::loadScenario(vtest::Scenario(units).stockedTerranAgainstZerg().text(), "f");
  ASSERT_FALSE(loaded.error) << loaded.error->message();
  const sim::World& w = loaded.scenario->world;
  EXPECT_EQ(w.unit(1)->order, BWAPI::Orders::Larva);
  EXPECT_EQ(w.unit(2)->order, BWAPI::Orders::Nothing);
  EXPECT_EQ(w.unit(3)->order, BWAPI::Orders::IncompleteBuilding);
  EXPECT_EQ(w.unit(4)->order, BWAPI::Orders::IncompleteMorphing);
  EXPECT_EQ(w.unit(5)->order, BWAPI::Orders::Medic);
  EXPECT_EQ(w.unit(6)->order, BWAPI::Orders::Nothing);
  // No amount is passed for the mineral field above, so 1500 is what a field gets when the
  // scenario is silent.
  EXPECT_EQ(w.unit(6)->resources, 1500);
}

struct FaultCase {
  const char* name;
  // A null document marks the one case whose input is not JSON at all; the loop then sends a fixed
  // broken text instead of a dump.
  json doc;
  // Left empty only for that broken text, where just the start of the message is compared.
  std::string expected;  // the whole stderr line
};

// One marine on top of the stocked two-player setup, with extra laid over its fields. The fault
// cases rely on extra replacing a field already given, such as type, x or id, as well as adding
// new ones.
json withUnit(const json& extra) {
  // json::array states that this is a list of one. Plain braces around a single json value can be
  // taken as a copy of that value instead.
  return vtest::Scenario(json::array({unit(1, "Terran Marine", 1, 100, 100, extra)}))
      .stockedTerranAgainstZerg()
      .doc();
}

// Error lines are compared whole, so the path, the quoted value and the printed range are all part
// of the loader's contract. A change of wording there has to be made here too.
TEST(ScenarioFaults, EachFaultIsOneLineWithItsPathAndExitTwo) {
  const json marine = unit(1, "Terran Marine", 1, 100, 100);
  // Built complete and then stripped of one key, so the missing units is the only fault. The error
  // path is plain $ because an absent key has no place of its own in the document.
  json noUnits = vtest::Scenario().stockedTerranAgainstZerg().doc();
  noUnits.erase("units");
  json badModule = withUnit({});
  // The document holds only unit 1, so id 7 is well formed but refers to nothing. The marineStates
  // case below fails earlier, as "one" is no number at all.
  badModule["module"] = {{"scvStates", {{"7", 0}}}};
  json moduleKey = withUnit({});
  moduleKey["module"] = {{"marineStates", {{"one", 0}}}};
  json moduleUnknown = withUnit({});
  moduleUnknown["module"] = {{"ownBases", json::array()}};

  // Paths use .name for plain keys and a quoted bracket for others, such as ["7"] or a key with a
  // tab in it; list positions count from 0, so the bad second flag is flags[1]. Limits are tried
  // just past the edge where that matters: 64 tiles of 32 pixels make 2048 the first x outside. In
  // the last case 2147483000 + 600 gives 2147483600, the frame event stays there, and 48 more
  // would make 2147483648, one past the largest int, so the third event is blamed.
  const FaultCase cases[] = {
      {"bad JSON", nullptr, ""},
      {"unknown top-level key", vtest::Scenario().stockedTerranAgainstZerg().with({{"seed", 1}}).doc(),
       "<stdin>: $.seed: unknown key \"seed\""},
      {"unknown unit key", withUnit({{"speed", 3}}), "<stdin>: $.units[0].speed: unknown key \"speed\""},
      {"missing units", noUnits, "<stdin>: $: missing key \"units\""},
      {"unknown type", withUnit({{"type", "Terran Marin"}}),
       "<stdin>: $.units[0].type: unknown unit type \"Terran Marin\""},
      {"newline in a name", withUnit({{"type", "Terran\nMarine"}}),
       "<stdin>: $.units[0].type: unknown unit type \"Terran\\nMarine\""},
      {"newline in a key", vtest::Scenario().stockedTerranAgainstZerg().with({{"a\tb\nc", 1}}).doc(),
       "<stdin>: $[\"a\\tb\\nc\"]: unknown key \"a\\tb\\nc\""},
      {"unknown order", withUnit({{"order", "Dance"}}), "<stdin>: $.units[0].order: unknown order \"Dance\""},
      {"unknown flag", withUnit({{"flags", {"moving", "flying"}}}),
       "<stdin>: $.units[0].flags[1]: unknown flag \"flying\""},
      {"unknown race", vtest::Scenario(json::array({marine})).stockedTerranAgainstZerg().with({{"players", {{{"id", 1}, {"race", "Elf"}}}}}).doc(),
       "<stdin>: $.players[0].race: unknown race \"Elf\""},
      {"unknown tech",
       vtest::Scenario().stockedTerranAgainstZerg().with({{"players", {{{"id", 1}, {"researched", {"Stim Pack"}}}}}}).doc(),
       "<stdin>: $.players[0].researched[0]: unknown tech \"Stim Pack\""},
      {"unknown upgrade",
       vtest::Scenario().stockedTerranAgainstZerg().with({{"players", {{{"id", 1}, {"upgrades", {{"Shells", 1}}}}}}}).doc(),
       "<stdin>: $.players[0].upgrades.Shells: unknown upgrade \"Shells\""},
      {"duplicate id", vtest::Scenario(json::array({marine, unit(1, "Terran SCV", 1, 200, 200)})).stockedTerranAgainstZerg().doc(),
       "<stdin>: $.units[1].id: duplicate unit id 1"},
      {"dangling target", withUnit({{"target", 9}}), "<stdin>: $.units[0].target: no unit 9"},
      {"dangling loadedIn", withUnit({{"loadedIn", 42}}), "<stdin>: $.units[0].loadedIn: no unit 42"},
      {"dangling owner", withUnit({{"owner", 5}}), "<stdin>: $.units[0].owner: no player 5"},
      {"dangling event unit",
       vtest::Scenario(json::array({marine})).stockedTerranAgainstZerg().with({{"run", {{{"event", "gameStarted"}}, {{"event", "unitCreated"}, {"unit", 3}}}}}).doc(),
       "<stdin>: $.run[1].unit: no unit 3"},
      {"dangling module unit", badModule, "<stdin>: $.module.scvStates[\"7\"]: no unit 7"},
      {"module key not an id", moduleKey, "<stdin>: $.module.marineStates.one: key \"one\" is not a unit id"},
      {"unknown module member", moduleUnknown, "<stdin>: $.module.ownBases: unknown key \"ownBases\""},
      {"wrong value type", withUnit({{"x", "100"}}),
       "<stdin>: $.units[0].x: expected an integer, found a string"},
      {"fraction", withUnit({{"hp", 20.5}}),
       "<stdin>: $.units[0].hp: expected an integer, found a fractional number"},
      {"id out of range", withUnit({{"id", 50001}}),
       "<stdin>: $.units[0].id: value 50001 out of range [1, 50000]"},
      {"hit points over the type's", withUnit({{"hp", 2147483647}}),
       "<stdin>: $.units[0].hp: value 2147483647 out of range [0, 40]"},
      {"shields near the edge of int", withUnit({{"shields", 2147483647}}),
       "<stdin>: $.units[0].shields: value 2147483647 out of range [0, 10000]"},
      {"supply past the cap", vtest::Scenario().stockedTerranAgainstZerg().with({{"players", {{{"id", 1}, {"supplyUsed", 2147483647}}}}}).doc(),
       "<stdin>: $.players[0].supplyUsed: value 2147483647 out of range [0, 800]"},
      {"stock near the edge of int", vtest::Scenario().stockedTerranAgainstZerg().with({{"players", {{{"id", 1}, {"minerals", 2147483647}}}}}).doc(),
       "<stdin>: $.players[0].minerals: value 2147483647 out of range [0, 100000000]"},
      {"steps of hours", vtest::Scenario().stockedTerranAgainstZerg().with({{"run", json::array({{{"event", "step"}, {"frames", 1000000}}})}}).doc(),
       "<stdin>: $.run[0]: steps total more than 864000 frames"},
      {"a sighting off every map",
       [] {
         // A lambda lets this table entry be built in statements, because the module content is
         // assigned after the unit document exists.
         json doc = withUnit({});
         // The LL suffix makes the literal 64 bits wide, since 2147483648 does not fit an int
         // before the minus is applied. The error names the sighting as a whole, not the
         // coordinate that is off.
         doc["module"] = {{"cloakSightings", {{-2147483648LL, 0, 5}}}};
         return doc;
       }(),
       "<stdin>: $.module.cloakSightings[0]: spot outside [0, 8191]"},
      {"outside the map", withUnit({{"x", 2048}}),
       "<stdin>: $.units[0].x: value 2048 out of range [0, 2047]"},
      {"unknown event", vtest::Scenario().stockedTerranAgainstZerg().with({{"run", {{{"event", "tick"}}}}}).doc(),
       "<stdin>: $.run[0].event: unknown event \"tick\""},
      {"unknown accept mode", vtest::Scenario().stockedTerranAgainstZerg().with({{"orders", {{"accept", "some"}}}}).doc(),
       "<stdin>: $.orders.accept: unknown accept mode \"some\" (rules or all)"},
      {"unknown order in a matcher",
       vtest::Scenario().stockedTerranAgainstZerg().with({{"orders", {{"refuse", {{{"order", "fly"}}}}}}}).doc(),
       "<stdin>: $.orders.refuse[0].order: unknown order \"fly\""},
      {"self not a player", vtest::Scenario().stockedTerranAgainstZerg().with({{"self", 4}}).doc(), "<stdin>: $.self: no player 4"},
      {"step past the last frame",
       vtest::Scenario().stockedTerranAgainstZerg().with({{"frame", 2147483000},
                                   {"run",
                                    {{{"event", "step"}, {"frames", 600}},
                                     {{"event", "frame"}, {"frame", 2147483600}},
                                     {{"event", "step"}, {"frames", 48}}}}}).doc(),
       "<stdin>: $.run[2]: steps past the last frame number 2147483647"},
  };
  for (const FaultCase& c : cases) {
    // Adds the case name to any failure inside the loop, as all cases share the same checks.
    SCOPED_TRACE(c.name);
    // A json value can only dump valid text, so the broken input is written by hand. Its stray
    // closing brace is the 12th character, which is the column checked below.
    const std::string text = c.doc.is_null() ? std::string(R"({"units": [}, "run": []})") : c.doc.dump();
    const vtest::ScenarioOutput out = vtest::runScenario(text);
    EXPECT_EQ(out.exitCode, 2);
    // A faulty scenario must print no output lines, not even for events that come before the bad
    // one.
    EXPECT_TRUE(out.lines.empty());
    // Names and keys from the input are quoted in the message, so a newline inside one must come
    // out as an escape or the error would take two lines.
    EXPECT_EQ(out.error.find('\n'), std::string::npos) << out.error;
    if (c.expected.empty()) {
      // rfind with start 0 can only match at the beginning, which makes this a prefix test. The
      // rest of the text after the column is left open.
      EXPECT_EQ(out.error.rfind("<stdin>: $: bad JSON: parse error at line 1, column 12", 0), 0u)
          << out.error;
    } else {
      EXPECT_EQ(out.error, c.expected);
    }
  }
}

// Joins times copies of text; zero or a negative count gives an empty string. It spells out the
// long index path of the nesting case.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Texts no JSON value can be written as: each still gives one line, exit 2.
TEST(ScenarioFaults, HugeNumbersDeepNestingAndControlCharactersInKeys) {
  // 5000 levels go far past the limit of 64. Counting the document as level 1 and players as level
  // 2, the 63 indexes in the expected path lead to level 65, the first one too deep.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // Inputs are raw text here because 1e400 is beyond the range of a double and so could not be
  // held in a json value and dumped. In the last entry the doubled backslash puts a JSON escape
  // into the text, which the parser turns into a real newline in the key.
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"a number past a double", R"({"frame": 1e400, "units": [], "run": []})",
       "<stdin>: $.frame: number 1e400 is too large"},
      {"deep under players", R"({"units": [], "run": [], "players": )" + deep + "}",
       "<stdin>: $.players" + repeated("[0]", 63) + ": nested deeper than 64 levels"},
      {"a newline in a key", "{\"un\\nits\": [], \"run\": []}",
       "<stdin>: $[\"un\\nits\"]: unknown key \"un\\nits\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vtest::ScenarioOutput out = vtest::runScenario(c.text);
    EXPECT_EQ(out.exitCode, 2);
    EXPECT_TRUE(out.lines.empty());
    EXPECT_EQ(out.error.find('\n'), std::string::npos) << out.error;
    EXPECT_EQ(out.error, c.expected);
  }
}

TEST(ScenarioFaults, SessionThrowsTheSameLine) {
  try {
    // The session loads in its constructor, so the fault surfaces as an exception here. The
    // message is the same kind of line as above, with <scenario> as the source name in place of
    // <stdin>.
    vtest::ScenarioSession session(withUnit({{"type", "Zerg Queen Bee"}}).dump());
    // Reached only if the constructor returned normally; without it a scenario that loads by
    // mistake would pass the test unnoticed.
    FAIL() << "loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "<scenario>: $.units[0].type: unknown unit type \"Zerg Queen Bee\"");
  }
}

TEST(ModuleContent, ComesBackUnchangedWhenNoEventTouchesIt) {
  // Each of the eight members has content, so one that is dropped or mixed up with another on the
  // way in or out changes the comparison.
  const json module = {
      {"resourceSpots", {{100, 200}, {100, 300}, {1500, 40}}},
      {"ownBaseSpots", {{320, 320}}},
      {"enemyBaseSpots", {{1800, 1800}, {1800, 1900}}},
      {"reachedCells", {{50, 50}, {50, 100}}},
      {"frontierCells", {{100, 50}}},
      {"scvStates", {{"2", 1}, {"10", 0}}},
      {"marineStates", {{"3", 0}}},
      {"cloakSightings", {{600, 600, 120}, {700, 100, 80}}},
  };
  // Ids 2, 3 and 10 are the keys used in scvStates and marineStates. They must exist as units, or
  // loading fails with a dangling module unit.
  const json units = {unit(2, "Terran SCV", 1, 100, 100), unit(3, "Terran Marine", 1, 200, 100),
                      unit(10, "Terran SCV", 1, 300, 100)};
  json doc = vtest::Scenario(units).stockedTerranAgainstZerg().doc();
  doc["module"] = module;
  // The frame event at frame 3 is not a multiple of 8: the bot does nothing.
  doc["run"] = {{{"event", "frame"}, {"frame", 3}}};
  const vtest::ScenarioOutput out = vtest::runScenario(doc.dump());
  ASSERT_EQ(out.exitCode, 0) << out.error;
  EXPECT_TRUE(out.orders.empty());
  // Object keys compare without regard to order, so "2" and "10" may be printed either way round,
  // but lists must keep their order.
  EXPECT_EQ(out.module, module);
  // Guards the back() call below, which is undefined on an empty vector.
  ASSERT_FALSE(out.lines.empty());
  EXPECT_TRUE(out.lines.back().contains("module"));

  // Without content every member is printed, empty.
  const vtest::ScenarioOutput empty =
      vtest::runScenario(vtest::Scenario(units)
                             .stockedTerranAgainstZerg()
                             .with({{"run", {{{"event", "frame"}, {"frame", 3}}}}})
                             .text());
  ASSERT_EQ(empty.exitCode, 0) << empty.error;
  // Absent content is still printed as eight members, the state maps as {} and the lists as [], so
  // a reader of the output need not test for missing keys.
  EXPECT_EQ(empty.module.size(), 8u);
  EXPECT_EQ(empty.module["scvStates"], json::object());
  EXPECT_EQ(empty.module["cloakSightings"], json::array());
}

TEST(OutputLines, FieldsInTheDocumentedOrderAndSpacing) {
  // Only the fields set here appear in the line: target, tech, upgrade and position are left out
  // rather than printed as null.
  sim::OrderRecord build;
  build.frame = 40;
  build.unit = 1;
  build.order = "build";
  build.type = UT::Terran_Supply_Depot;
  build.tile = BWAPI::TilePosition(34, 37);
  build.accepted = true;
  EXPECT_EQ(
      sim::orderLine(build),
      R"({"frame": 40, "unit": 1, "order": "build", "type": "Terran Supply Depot", "tile": [34, 37], "accepted": true})");
  sim::OrderRecord scan;
  scan.frame = 8;
  scan.unit = 4;
  scan.order = "useTech";
  scan.tech = BWAPI::TechTypes::Scanner_Sweep;
  scan.position = BWAPI::Position(100, 200);
  EXPECT_EQ(
      sim::orderLine(scan),
      R"({"frame": 8, "unit": 4, "order": "useTech", "tech": "Scanner Sweep", "position": [100, 200], "accepted": false})");
  // Neither frame nor accepted is set, yet both are printed, as 0 and false. They belong to the
  // fixed part of the line, unlike the optional fields.
  sim::OrderRecord siege;
  siege.unit = 2;
  siege.order = "siege";
  EXPECT_EQ(sim::orderLine(siege), R"({"frame": 0, "unit": 2, "order": "siege", "accepted": false})");
  sim::OrderRecord attack;
  attack.frame = 3;
  attack.unit = 5;
  attack.order = "attack";
  attack.target = 9;
  attack.accepted = true;
  EXPECT_EQ(sim::orderLine(attack),
            R"({"frame": 3, "unit": 5, "order": "attack", "target": 9, "accepted": true})");
  sim::OrderRecord upgrade;
  upgrade.unit = 6;
  upgrade.order = "upgrade";
  upgrade.upgrade = BWAPI::UpgradeTypes::Terran_Infantry_Weapons;
  EXPECT_EQ(
      sim::orderLine(upgrade),
      R"({"frame": 0, "unit": 6, "order": "upgrade", "upgrade": "Terran Infantry Weapons", "accepted": false})");
  // Text that needs escaping is escaped as JSON, and negative figures keep their sign.
  sim::OrderRecord odd;
  // The string holds a real quote and a real newline. The raw literal expected below shows them as
  // two characters each, which keeps the record on one line.
  odd.order = "a\"b\n";
  odd.position = BWAPI::Position(-4, 7);
  EXPECT_EQ(sim::orderLine(odd),
            R"({"frame": 0, "unit": 0, "order": "a\"b\n", "position": [-4, 7], "accepted": false})");
  EXPECT_EQ(sim::printLine(16, "say \"hi\""), R"({"frame": 16, "print": "say \"hi\""})");
}

TEST(ScenarioRun, StepsSimulateFramesAndCallTheFrameEventOnEach) {
  // Starting at frame 5, a step of 3 ends at frame 8, and the frame event that follows gives no
  // number and leaves the count there.
  json doc = vtest::Scenario(json::array({unit(1, "Terran Marine", 1, 100, 100)}))
                 .stockedTerranAgainstZerg()
                 .with({{"frame", 5}, {"run", {{{"event", "step"}, {"frames", 3}}, {{"event", "frame"}}}}})
                 .doc();
  vtest::ScenarioSession session(doc.dump());
  // The order is given before any event runs, so it waits in pendingOrders until the first
  // simulated frame takes it up.
  ASSERT_TRUE(session.unit(1)->rightClick(BWAPI::Position(400, 100)));
  session.runEvents();
  EXPECT_EQ(session.world().frame, 8);
  EXPECT_TRUE(session.world().pendingOrders.empty());
  // Only the direction is checked, from x 100 towards 400, so the test does not depend on the
  // exact speed or acceleration.
  EXPECT_GT(session.unit(1)->position().x, 100);
}

TEST(ScenarioRun, AUnitInProductionIsReportedToItsOwnerOnly) {
  json doc = vtest::Scenario(json::array({unit(1, "Terran Command Center", 1, 320, 304)}))
                 .stockedTerranAgainstZerg()
                 .with({{"orders", {{"accept", "all"}}}, {"run", {{{"event", "step"}, {"frames", 2}}}}})
                 .doc();
  vtest::ScenarioSession session(doc.dump());
  ASSERT_TRUE(session.unit(1)->train(UT::Terran_SCV));
  session.runEvents();
  // The id of the new unit is not known in advance, so it is found by type. The scenario starts
  // with a Command Center alone, which leaves the trained SCV as the only match.
  BWAPI::Unit* scv = nullptr;
  for (BWAPI::Unit* u : session.self()->units())
    if (u->type() == UT::Terran_SCV) scv = u;
  ASSERT_NE(scv, nullptr);
  EXPECT_FALSE(scv->isCompleted());
  EXPECT_TRUE(scv->isBeingConstructed());
  // The bot heard of it (its unitCreated keeps SCVs in scvStates); the enemy does not see it.
  EXPECT_EQ(session.module().scvStates.count(scv), 1u);
  // A view built for player 2 over the same world, to ask what the other side can see of the unit.
  sim::GameView enemy(session.world(), 2);
  EXPECT_FALSE(enemy.canSee(*session.world().unit(scv->id())));
  // Not yet the owner's to command, whatever the accept mode: it would walk out of the building.
  const BWAPI::Position before = scv->position();
  EXPECT_FALSE(scv->rightClick(BWAPI::Position(600, 600)));
  EXPECT_FALSE(scv->attack(session.unit(1)));
  session.runEvents();
  EXPECT_EQ(session.world().unit(scv->id())->position, before);
}

}  // namespace
