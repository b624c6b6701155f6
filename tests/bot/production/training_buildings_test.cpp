/*
 * Gives one production building a stock, some own units and, where its routine takes it, module
 * state, then calls that routine and compares the orders with an exact list. The cases mostly come
 * in pairs on either side of a limit, so a changed price, supply need or unit count shows up as
 * one failing name. Supply is in half-units throughout, so 2 stands for one SCV or Marine. The
 * Comsat tests also check cloakSightings, which the routine itself changes; two of them call it
 * for both stations in one session, where the order of the calls is part of the test.
 */
#include "production/training_buildings.h"

#include <gtest/gtest.h>

#include "core/vantor_ai_module.h"
#include "tests/support/scenario_builder.h"

namespace production {
namespace {

using namespace vtest;

// ---- Command Center ---------------------------------------------------------------------------

struct CommandCenterCase {
  // The tables name the fields they set, and designated initializers must follow the order of
  // declaration here.
  std::string name;
  Stock stock;
  // With 8 fields the two limits are 8 miners for one per field and 14.4 for 1.8 per field, so 14
  // still trains and 15 does not.
  int miners;         // SCVs gathering minerals near it; 8 mineral fields are near
  int gasMiners = 0;  // SCVs gathering gas near it
  bool refinery = false;
  int tanks = 0;
  bool escort = false;  // one SCV on escort duty
  bool academy = false;
  bool training = false;
  bool hasAddon = false;
  // Makes the game turn down buildAddon; the attempt still appears in the order log.
  bool refuseAddon = false;
  // Left out, it means that no order may be issued.
  json expected = json::array();
};

// The cases fix a sequence: an idle center first trains up to one SCV per field, then tries the
// Comsat Station, then trains on toward saturation. With 7 miners the SCV wins although the
// station is affordable; with 8 the station comes first. While an SCV is in training the station
// is ordered even at 7 miners, unless the center already has its addon.
TEST(CommandCenterTest, TrainsAndTakesItsComsatStation) {
  const json trainScv = train(1, "Terran SCV");
  const json comsat = addon(1, "Terran Comsat Station");
  // The saturation limit grows with other work. At 15 miners the mineral line is full, but a
  // refinery with 2 gas workers, or a tank without an escort, still calls for one more SCV; a
  // third gas worker or an escort ends that.
  const std::vector<CommandCenterCase> cases = {
      {.name = "MineralLineFirst",
       .stock = {50, 50, 10, 2},
       .miners = 7,
       .academy = true,
       .expected = json::array({trainScv})},
      {.name = "ComsatOnceLineIsFull",
       .stock = {50, 50, 10, 2},
       .miners = 8,
       .academy = true,
       .expected = json::array({comsat})},
      {.name = "RefusedComsatFallsThrough",
       .stock = {50, 50, 10, 2},
       .miners = 8,
       .academy = true,
       .refuseAddon = true,
       .expected = json::array({comsat, trainScv})},
      {.name = "ComsatWhileTraining",
       .stock = {50, 50, 10, 2},
       .miners = 7,
       .academy = true,
       .training = true,
       .expected = json::array({comsat})},
      {.name = "TrainingWithAddon",
       .stock = {50, 50, 10, 2},
       .miners = 7,
       .academy = true,
       .training = true,
       .hasAddon = true},
      {.name = "UpToOnePointEightPerField",
       .stock = {50, 0, 40, 2},
       .miners = 14,
       .expected = json::array({trainScv})},
      {.name = "SaturatedLine", .stock = {50, 0, 40, 2}, .miners = 15},
      {.name = "ThreePerRefinery",
       .stock = {50, 0, 40, 2},
       .miners = 15,
       .gasMiners = 2,
       .refinery = true,
       .expected = json::array({trainScv})},
      {.name = "RefineryCrewFull", .stock = {50, 0, 40, 2}, .miners = 15, .gasMiners = 3, .refinery = true},
      {.name = "OnePerTankWithoutEscort",
       .stock = {50, 0, 40, 2},
       .miners = 15,
       .tanks = 1,
       .expected = json::array({trainScv})},
      {.name = "TankEscorted", .stock = {50, 0, 40, 2}, .miners = 15, .tanks = 1, .escort = true},
      {.name = "NoFreeSupply", .stock = {50, 0, 10, 10}, .miners = 7},
      // One SCV per field needs free supply; saturation training is stopped only by exactly none.
      {.name = "OverdrawnSupply",
       .stock = {50, 0, 10, 12},
       .miners = 14,
       .expected = json::array({trainScv})},
      {.name = "FortyNineMinerals", .stock = {49, 0, 10, 2}, .miners = 7},
  };
  for (const CommandCenterCase& c : cases) {
    SCOPED_TRACE(c.name);
    json flags = c.training ? json::array({"training"}) : json::array();
    json cc = own(1, "Terran Command Center", 1000, 1000, {{"flags", flags}});
    // The link and the unit with that id, added below, belong together.
    if (c.hasAddon) cc["addon"] = 2;
    json units = json::array({cc});
    if (c.hasAddon) units.push_back(own(2, "Terran Comsat Station", 1100, 1020));
    // Owner 0 makes the fields neutral. They lie within about 361 pixels of the center, so that
    // all 8 count as near it.
    for (int i = 0; i < 8; ++i) units.push_back(unit(10 + i, "Resource Mineral Field", 0, 800 + 20 * i, 700));
    // Each group has its own id range (100, 200, 300, 400), because ids must be unique within a
    // scenario; 15 miners take 100 to 114.
    addRow(units, 100, c.miners, "Terran SCV", 800, 1200, {{"flags", {"gatheringMinerals"}}});
    addRow(units, 200, c.gasMiners, "Terran SCV", 1200, 900, {{"flags", {"gatheringGas"}}});
    if (c.refinery) units.push_back(own(3, "Terran Refinery", 1300, 1000));
    // The tanks stand far from the center, so the demand for escorts does not depend on their
    // being close.
    addRow(units, 300, c.tanks, "Terran Siege Tank Tank Mode", 1800, 1800);
    json module = json::object();
    if (c.escort) {
      // The escort has no gathering flag, so it does not count as a miner and changes only the
      // tank's demand.
      units.push_back(own(400, "Terran SCV", 1800, 1700));
      // JSON object keys are strings, hence the unit id in quotes.
      module["scvStates"] = {{"400", 1}};
    }
    if (c.academy) units.push_back(own(4, "Terran Academy", 400, 400));
    json top = json::object();
    // This sets "orders" anew, so it repeats "accept": "all" to keep every other order accepted
    // while buildAddon is refused.
    if (c.refuseAddon) top["orders"] = {{"accept", "all"}, {"refuse", {{{"order", "buildAddon"}}}}};
    vtest::ScenarioSession session(
        versus("Terran", "Zerg", units).stock(c.stock).module(module).with(top).text());
    controlCommandCenter(session.unit(1), session.module());
    // briefOrders drops the answer, so the refused station looks like an accepted one here; the
    // SCV order after it is what shows the fall-through.
    EXPECT_EQ(briefOrders(session), c.expected);
  }
}

// ---- Barracks ---------------------------------------------------------------------------------

TEST(BarracksTest, FourMarinesPerBunkerAndOneWhileNoEnemyBaseIsKnown) {
  // The cases follow a limit of 4 marines per bunker, plus 1 while no enemy base is known. With
  // one bunker that is 4 or 5, so a fourth marine stops training only once the base is known;
  // without bunkers it is 0 or 1.
  struct Case {
    int marines = 0;
    int bunkers = 0;
    bool enemyBaseKnown = false;
    Stock stock;
    bool trains = false;
  };
  // Exactly one Marine's worth: 50 minerals and 2 free half-units. The last two cases take away
  // one mineral or one half-unit and must not train.
  const Stock enough{50, 0, 10, 8};
  for (const Case c :
       {Case{.marines = 4, .bunkers = 1, .enemyBaseKnown = true, .stock = enough, .trains = false},
        Case{.marines = 4, .bunkers = 1, .stock = enough, .trains = true},
        Case{.marines = 3, .bunkers = 1, .enemyBaseKnown = true, .stock = enough, .trains = true},
        Case{.stock = enough, .trains = true}, Case{.marines = 1, .stock = enough, .trains = false},
        Case{.enemyBaseKnown = true, .stock = enough, .trains = false},
        Case{.stock = {49, 0, 10, 8}, .trains = false}, Case{.stock = {50, 0, 10, 9}, .trains = false}}) {
    // These cases have no name, so the trace is put together from their values.
    SCOPED_TRACE(::testing::Message() << c.marines << " marines, " << c.bunkers << " bunkers, enemy base "
                                      << c.enemyBaseKnown << ", minerals " << c.stock.minerals);
    json units = json::array({own(1, "Terran Barracks", 1000, 1000)});
    addRow(units, 100, c.marines, "Terran Marine", 600, 600);
    addRow(units, 200, c.bunkers, "Terran Bunker", 600, 1400);
    // Leaving the key out stands for an unknown enemy base; one spot is enough to make it known.
    const json module = c.enemyBaseKnown ? json{{"enemyBaseSpots", {{1800, 1800}}}} : json::object();
    vtest::ScenarioSession session(versus("Terran", "Zerg", units).stock(c.stock).module(module).text());
    controlBarracks(session.unit(1), session.module());
    EXPECT_EQ(briefOrders(session), c.trains ? json::array({train(1, "Terran Marine")}) : json::array());
  }
}

// Stock and supply are ample, and with no marines and no known enemy base an idle Barracks would
// train, so the flag alone explains the empty list.
TEST(BarracksTest, TrainingBarracksWaits) {
  vtest::ScenarioSession session(
      versus("Terran", "Zerg",
             json::array({own(1, "Terran Barracks", 1000, 1000, {{"flags", {"training"}}})}))
          .stock({500, 0, 20, 0})
          .text());
  controlBarracks(session.unit(1), session.module());
  EXPECT_EQ(briefOrders(session), json::array());
}

// ---- Factory ----------------------------------------------------------------------------------

enum class Part { None, Underway, Done };

struct FactoryCase {
  std::string name;
  Stock stock;
  // Underway still links the addon to the factory, but the shop is unfinished: no second shop is
  // ordered and nothing is trained.
  Part shop;
  Part armory;
  // Compared with tanks: a Goliath is due only while there are fewer Goliaths than tanks and the
  // Armory is finished.
  int goliaths;
  int tanks;
  json expected;
};

// The shop comes first and nothing is trained without it. Then a Goliath is preferred while
// Goliaths trail the tanks, as with 3 against 4; at 3 against 3 the turn goes to a tank. Without a
// finished Armory the Goliath step is passed over and does not block the tank.
TEST(FactoryTest, MachineShopThenGoliathsMatchedWithTanksThenTanks) {
  const json shop = addon(1, "Terran Machine Shop");
  const json goliath = train(1, "Terran Goliath");
  const json tank = train(1, "Terran Siege Tank Tank Mode");
  const json none = json::array();
  // The tank's conditions change with the number of tanks. With 9 it needs 150 minerals, 100 gas
  // and 4 free half-units (40 - 36). From 10 on it needs 400, 200 and 8 (40 - 32), so 399
  // minerals, 199 gas or 7 half-units give no order. At 20 tanks even 1000 of each gives none.
  const std::vector<FactoryCase> cases = {
      {"TooLittleGasForAnything", {200, 40, 40, 0}, Part::None, Part::None, 0, 0, none},
      {"ShopAndNothingElse", {50, 60, 40, 0}, Part::None, Part::Done, 0, 1, json::array({shop})},
      {"ShopUnderConstruction", {500, 300, 40, 0}, Part::Underway, Part::Done, 0, 1, none},
      {"GoliathPerTank", {500, 300, 40, 0}, Part::Done, Part::Done, 3, 4, json::array({goliath})},
      {"NoGoliathBeyondTanks", {500, 300, 40, 0}, Part::Done, Part::Done, 3, 3, json::array({tank})},
      {"NoGoliathWhileArmoryStarts",
       {500, 300, 40, 0},
       Part::Done,
       Part::Underway,
       0,
       3,
       json::array({tank})},
      {"NoGoliathWithoutArmory", {500, 300, 40, 0}, Part::Done, Part::None, 0, 3, json::array({tank})},
      {"GoliathNeedsFourSupply", {500, 300, 40, 37}, Part::Done, Part::Done, 0, 3, none},
      {"FirstTenTanks", {150, 100, 40, 36}, Part::Done, Part::None, 0, 9, json::array({tank})},
      {"EleventhNeedsReserve", {399, 200, 40, 32}, Part::Done, Part::None, 0, 10, none},
      {"EleventhFromReserve", {400, 200, 40, 32}, Part::Done, Part::None, 0, 10, json::array({tank})},
      {"ReserveNeedsEightSupply", {400, 200, 40, 33}, Part::Done, Part::None, 0, 10, none},
      {"ReserveNeedsTwoHundredGas", {400, 199, 40, 32}, Part::Done, Part::None, 0, 10, none},
      {"NoMoreThanTwenty", {1000, 1000, 400, 0}, Part::Done, Part::None, 0, 20, none},
  };
  for (const FactoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    json factory = own(1, "Terran Factory", 1000, 1000);
    json units = json::array();
    if (c.shop != Part::None) {
      factory["addon"] = 2;
      // An unfinished building needs both the missing completion and the construction flag; a
      // finished one needs no extra fields.
      json state = c.shop == Part::Underway ? json{{"completed", false}, {"flags", {"beingConstructed"}}}
                                            : json::object();
      units.push_back(own(2, "Terran Machine Shop", 1100, 1020, state));
    }
    units.push_back(factory);
    if (c.armory == Part::Done) units.push_back(own(3, "Terran Armory", 300, 1800));
    if (c.armory == Part::Underway) {
      units.push_back(
          own(3, "Terran Armory", 1200, 1200, {{"completed", false}, {"flags", {"beingConstructed"}}}));
    }
    addRow(units, 100, c.goliaths, "Terran Goliath", 200, 200);
    // Half the tanks in each mode: both count.
    addRow(units, 200, c.tanks / 2, "Terran Siege Tank Tank Mode", 200, 300);
    // The remainder goes to siege mode, so an odd count still adds up: 9 tanks are 4 and 5, and a
    // single tank is a sieged one.
    addRow(units, 300, c.tanks - c.tanks / 2, "Terran Siege Tank Siege Mode", 200, 400);
    vtest::ScenarioSession session(versus("Terran", "Zerg", units).stock(c.stock).text());
    // The routine takes only the unit, so these scenarios set no module state.
    controlFactory(session.unit(1));
    EXPECT_EQ(briefOrders(session), c.expected);
  }
}

// ---- Starport ---------------------------------------------------------------------------------

TEST(StarportTest, ControlTowerThenThreeWraithsThenBattlecruisers) {
  // A field left out keeps its default, so a case without .tower describes a Starport that has no
  // addon yet.
  struct Case {
    std::string name;
    Stock stock;
    bool tower = false;
    int wraiths = 0;
    bool physicsLab = false;
    bool training = false;
    json expected;
  };
  const json none = json::array();
  // The Wraith case has no supply at all and still trains, whereas the Battlecruiser needs 8 free
  // half-units: 40 - 32 passes and 40 - 33 does not. The third Wraith is trained with 2 present;
  // with 3 the Battlecruiser's turn comes. TrainingStarportWaits has no tower but the stock for
  // one, so a busy Starport does not order its addon either, unlike a Command Center.
  const std::vector<Case> cases = {
      {.name = "Tower", .stock = {50, 50, 0, 0}, .expected = json::array({addon(1, "Terran Control Tower")})},
      {.name = "WraithNeedsNoSupply",
       .stock = {150, 100, 0, 0},
       .tower = true,
       .wraiths = 2,
       .expected = json::array({train(1, "Terran Wraith")})},
      {.name = "NoWraithWithoutStock", .stock = {150, 99, 40, 0}, .tower = true, .expected = none},
      {.name = "Battlecruiser",
       .stock = {400, 200, 40, 32},
       .tower = true,
       .wraiths = 3,
       .physicsLab = true,
       .expected = json::array({train(1, "Terran Battlecruiser")})},
      {.name = "BattlecruiserNeedsEightSupply",
       .stock = {400, 200, 40, 33},
       .tower = true,
       .wraiths = 3,
       .physicsLab = true,
       .expected = none},
      {.name = "BattlecruiserNeedsPhysicsLab",
       .stock = {400, 200, 40, 32},
       .tower = true,
       .wraiths = 3,
       .expected = none},
      {.name = "TrainingStarportWaits",
       .stock = {400, 200, 40, 0},
       .physicsLab = true,
       .training = true,
       .expected = none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json starport = own(1, "Terran Starport", 1000, 1000,
                        {{"flags", c.training ? json::array({"training"}) : json::array()}});
    json units = json::array();
    if (c.tower) {
      // The link and the tower unit are set together, as the Starport is past its addon step only
      // with a tower.
      starport["addon"] = 2;
      units.push_back(own(2, "Terran Control Tower", 1100, 1020));
    }
    units.push_back(starport);
    // The lab stands alone, without a Science Facility; owning one is enough for the
    // Battlecruiser.
    if (c.physicsLab) units.push_back(own(3, "Terran Physics Lab", 400, 400));
    addRow(units, 100, c.wraiths, "Terran Wraith", 200, 200);
    vtest::ScenarioSession session(versus("Terran", "Zerg", units).stock(c.stock).text());
    controlStarport(session.unit(1));
    EXPECT_EQ(briefOrders(session), c.expected);
  }
}

// ---- Machine Shop -----------------------------------------------------------------------------

TEST(MachineShopTest, SiegeModeFirstThenCharonBoostersWithTwoGoliaths) {
  struct Case {
    std::string name;
    Stock stock;
    bool siegeMode = false;
    int charon = 0;
    int goliaths = 0;
    bool busy = false;
    json expected;
  };
  const json none = json::array();
  // SiegeModeNeedsStock has 150 minerals, 149 gas and two Goliaths. That would pay for Charon
  // Boosters at 100 each, yet nothing is ordered: the shop saves for siege mode instead of
  // skipping ahead.
  const std::vector<Case> cases = {
      {.name = "SiegeModeFirst",
       .stock = {150, 150, 0, 0},
       .goliaths = 2,
       .expected = json::array({order(1, "research", {{"tech", "Tank Siege Mode"}})})},
      {.name = "SiegeModeNeedsStock", .stock = {150, 149, 0, 0}, .goliaths = 2, .expected = none},
      {.name = "CharonAfterSiegeMode",
       .stock = {100, 100, 0, 0},
       .siegeMode = true,
       .goliaths = 2,
       .expected = json::array({order(1, "upgrade", {{"upgrade", "Charon Boosters"}})})},
      {.name = "CharonNeedsTwoGoliaths",
       .stock = {100, 100, 0, 0},
       .siegeMode = true,
       .goliaths = 1,
       .expected = none},
      {.name = "CharonOnce",
       .stock = {500, 500, 0, 0},
       .siegeMode = true,
       .charon = 1,
       .goliaths = 2,
       .expected = none},
      {.name = "BusyShopWaits", .stock = {500, 500, 0, 0}, .goliaths = 2, .busy = true, .expected = none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json shop = own(1, "Terran Machine Shop", 1000, 1000);
    // Remaining research time is what marks the shop as busy; with 500 of each it would otherwise
    // start siege mode.
    if (c.busy) shop["remainingResearchTime"] = 100;
    json units = json::array({shop});
    addRow(units, 100, c.goliaths, "Terran Goliath", 200, 200);
    // Both fields are always present; an empty list and level 0 stand for not yet done.
    json self = {{"researched", c.siegeMode ? json::array({"Tank Siege Mode"}) : json::array()},
                 {"upgrades", {{"Charon Boosters", c.charon}}}};
    vtest::ScenarioSession session(versus("Terran", "Zerg", units).stock(c.stock).self(self).text());
    controlMachineShop(session.unit(1));
    EXPECT_EQ(briefOrders(session), c.expected);
  }
}

// ---- Comsat Station ---------------------------------------------------------------------------

// Two stations, at (400, 400) and (1600, 400); sightings near the second and one far away.
struct ComsatFixture {
  vtest::ScenarioSession session;
  // The first station always has 50 energy, so only the second one's charge differs between the
  // tests.
  explicit ComsatFixture(int secondEnergy)
      : session(versus("Terran", "Zerg",
                       json::array({own(1, "Terran Comsat Station", 400, 400, {{"energy", 50}}),
                                    own(2, "Terran Comsat Station", 1600, 400, {{"energy", secondEnergy}})}))
                    .stock({})
                    .module({{"cloakSightings", {{1500, 500, 0}, {1700, 600, 0}, {200, 1900, 0}}}})
                    .text()) {}
  json sightings() {
    json out = json::array();
    // The frame is left out, so the tests compare positions alone.
    for (const auto& [spot, frame] : session.module().cloakSightings) {
      out.push_back({spot.x, spot.y});
    }
    return out;
  }
};

// From (400, 400) the nearest sighting is (1500, 500), 1104.5 pixels away; the second station is
// only 141.4 from it. The first station therefore passes although it has the energy.
TEST(ComsatStationTest, OnlyTheChargedStationNearestTheSightingScans) {
  ComsatFixture f(50);
  // The first station's nearest sighting is (1500, 500), which the second is nearer to.
  controlComsatStation(f.session.unit(1), f.session.module());
  // Calling the first station before the second matters: the sighting is still recorded at this
  // point, so the empty list shows that it held back and did not merely come too late.
  EXPECT_EQ(briefOrders(f.session), json::array());
  controlComsatStation(f.session.unit(2), f.session.module());
  EXPECT_EQ(briefOrders(f.session),
            json::array({order(2, "useTech", {{"tech", "Scanner Sweep"}, {"position", {1500, 500}}})}));
  // (1700, 600) is 223.6 pixels from the scanned spot and goes with it.
  EXPECT_EQ(f.sightings(), json::parse("[[200, 1900]]"));
}

// With 49 energy the second station cannot scan, so it no longer counts as the nearer one and the
// first scans the same spot from 1104.5 pixels away.
TEST(ComsatStationTest, UnchargedStationLeavesTheScanToAnother) {
  ComsatFixture f(49);
  // Called first, the uncharged station must leave the sighting in place, or the other would have
  // nothing to scan.
  controlComsatStation(f.session.unit(2), f.session.module());
  EXPECT_EQ(briefOrders(f.session), json::array());
  controlComsatStation(f.session.unit(1), f.session.module());
  EXPECT_EQ(briefOrders(f.session),
            json::array({order(1, "useTech", {{"tech", "Scanner Sweep"}, {"position", {1500, 500}}})}));
  // (200, 1900) is about 1910 pixels from the scanned spot and stays recorded for a later scan.
  EXPECT_EQ(f.sightings(), json::parse("[[200, 1900]]"));
}

TEST(ComsatStationTest, RecordsAndScansUndetectedEnemiesWithin640Pixels) {
  struct Case {
    int energy = 0;
    int distance = 0;
    bool undetected = false;
    bool scans = false;
  };
  // The limit is exclusive: 639 pixels scans and 640 does not. The other two cases are well within
  // range and fail on detection or on energy alone.
  for (const Case c : {Case{.energy = 50, .distance = 639, .undetected = true, .scans = true},
                       Case{.energy = 50, .distance = 640, .undetected = true, .scans = false},
                       Case{.energy = 50, .distance = 300, .scans = false},
                       Case{.energy = 49, .distance = 300, .undetected = true, .scans = false}}) {
    SCOPED_TRACE(::testing::Message() << "energy " << c.energy << ", distance " << c.distance);
    json flags = c.undetected ? json::array({"undetected"}) : json::array();
    // The Lurker lies due east at the same height, so its x offset is the distance. The stock is
    // empty, as a scan costs only energy.
    vtest::ScenarioSession session(
        versus("Terran", "Zerg",
               json::array({own(1, "Terran Comsat Station", 400, 400, {{"energy", c.energy}}),
                            unit(2, "Zerg Lurker", 2, 400 + c.distance, 400, {{"flags", flags}})}))
            .stock({})
            .text());
    controlComsatStation(session.unit(1), session.module());
    const json scan = order(1, "useTech", {{"tech", "Scanner Sweep"}, {"position", {400 + c.distance, 400}}});
    EXPECT_EQ(briefOrders(session), c.scans ? json::array({scan}) : json::array());
    // A scan forgets the sighting it was made for; without one nothing is recorded.
    EXPECT_TRUE(session.module().cloakSightings.empty());
  }
}

}  // namespace
}  // namespace production
