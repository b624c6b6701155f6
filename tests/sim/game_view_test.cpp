// The per-player views: handle order, pending orders, fog of war and the
// derived unit queries.

#include "sim/game_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim/engine/engine.h"
#include "tests/support/scenario_builder.h"
#include "tests/support/scenario_harness.h"

namespace {

using BWAPI::Position;
using BWAPI::TilePosition;
using nlohmann::json;
using vtest::unit;
namespace UT = BWAPI::UnitTypes;

std::vector<int> idsOf(const BWAPI::UnitSet& units) {
  std::vector<int> ids;
  for (const BWAPI::Unit* u : units) ids.push_back(u->id());
  return ids;
}

TEST(HandleOrder, FollowsIdsWhateverTheFileOrder) {
  const json units = {unit(70, "Terran Marine", 1, 100, 100),          unit(3, "Terran Marine", 1, 200, 100),
                      unit(12, "Resource Mineral Field", 0, 300, 300), unit(1000, "Terran SCV", 1, 400, 100),
                      unit(5, "Resource Mineral Field", 0, 500, 300),  unit(40, "Terran SCV", 1, 600, 100)};
  vtest::ScenarioSession session(vtest::Scenario(units).stockedTerranAgainstZerg().text());
  EXPECT_EQ(idsOf(session.self()->units()), (std::vector<int>{3, 40, 70, 1000}));
  EXPECT_EQ(idsOf(session.game()->mineralFields()), (std::vector<int>{5, 12}));
  EXPECT_EQ(idsOf(session.game()->visibleUnits()), (std::vector<int>{3, 5, 12, 40, 70, 1000}));
  // Plain pointer comparison, as the bot's own sets do it; handles stay put.
  EXPECT_LT(session.unit(3), session.unit(40));
  EXPECT_LT(session.unit(70), session.unit(1000));
  EXPECT_EQ(session.unit(70), session.unit(70));
  EXPECT_EQ(session.unit(4), nullptr);
}

TEST(HandleOrder, TwoPlayersHaveTheirOwnHandles) {
  vtest::ScenarioSession session(vtest::Scenario(json::array({unit(1, "Terran Marine", 1, 100, 100)}))
                                     .stockedTerranAgainstZerg()
                                     .text());
  sim::GameView other(session.world(), 2);
  ASSERT_NE(other.unit(1), nullptr);
  EXPECT_NE(static_cast<BWAPI::Unit*>(other.unit(1)), session.unit(1));
  EXPECT_EQ(other.unit(1)->owner()->id(), 1);
  EXPECT_EQ(other.self()->id(), 2);
}

TEST(PendingOrders, ShowInTheOwnViewAtOnceAndWaitInTheOrderTheStepAppliesThem) {
  const json units = {unit(1, "Terran Marine", 1, 100, 100, {{"hp", 40}}),
                      unit(2, "Terran Siege Tank Tank Mode", 1, 300, 100),
                      unit(9, "Zerg Zergling", 2, 200, 200)};
  const json fields = {{"orders", {{"accept", "all"}}}};
  vtest::ScenarioSession session(vtest::Scenario(units).stockedTerranAgainstZerg().with(fields).text());
  BWAPI::Unit* marine = session.unit(1);
  ASSERT_TRUE(marine->rightClick(Position(500, 500)));
  ASSERT_TRUE(marine->useTech(BWAPI::TechTypes::Stim_Packs));
  ASSERT_TRUE(marine->attack(session.unit(9)));
  ASSERT_TRUE(session.unit(2)->siege());
  // The owner's queries show the orders: stimmed (10 hit points spent), attacking the Zergling
  // (the attack came after the move), the tank sieging in its old type. Nothing has moved.
  EXPECT_EQ(marine->position(), Position(100, 100));
  EXPECT_EQ(marine->hitPoints(), 30);
  EXPECT_TRUE(marine->isStimmed());
  EXPECT_EQ(marine->order(), BWAPI::Orders::AttackUnit);
  EXPECT_EQ(marine->target(), session.unit(9));
  EXPECT_FALSE(marine->isMoving());
  EXPECT_EQ(session.unit(2)->order(), BWAPI::Orders::Sieging);
  EXPECT_FALSE(session.unit(2)->isSieged());
  // The other player sees none of it.
  sim::GameView zerg(session.world(), 2);
  EXPECT_EQ(zerg.unit(1)->hitPoints(), 40);
  EXPECT_FALSE(zerg.unit(1)->isStimmed());
  EXPECT_EQ(zerg.unit(1)->order(), BWAPI::Orders::PlayerGuard);
  EXPECT_EQ(zerg.unit(2)->order(), BWAPI::Orders::PlayerGuard);

  // Instant commands first, then the others, each in issue order: the move stays, for the attack
  // to override when the step carries both out.
  std::vector<std::string> pending;
  for (const sim::OrderRecord& o : session.world().pendingOrders)
    pending.push_back(std::to_string(o.unit) + " " + o.order);
  EXPECT_EQ(pending, (std::vector<std::string>{"1 useTech", "2 siege", "1 rightClick", "1 attack"}));
  EXPECT_EQ(session.world().orderLog.size(), 4u);
  EXPECT_EQ(session.orders().size(), 4u);
}

TEST(PendingOrders, RefusedOrdersAreLoggedButNotQueued) {
  const json fields = {{"orders", {{"accept", "all"}, {"refuse", {{{"order", "train"}}}}}}};
  vtest::ScenarioSession session(vtest::Scenario(json::array({unit(1, "Terran Barracks", 1, 320, 320)}))
                                     .stockedTerranAgainstZerg()
                                     .with(fields)
                                     .text());
  EXPECT_FALSE(session.unit(1)->train(UT::Terran_Marine));
  ASSERT_EQ(session.world().orderLog.size(), 1u);
  EXPECT_FALSE(session.world().orderLog[0].accepted);
  EXPECT_TRUE(session.world().pendingOrders.empty());
  EXPECT_EQ(session.orders().at(0)["accepted"], false);
}

TEST(Ownership, AnotherPlayersUnitCannotBeOrderedEvenWhenAllIsAccepted) {
  const json units = {unit(1, "Terran Marine", 1, 100, 100), unit(9, "Zerg Zergling", 2, 200, 200)};
  vtest::ScenarioSession session(
      vtest::Scenario(units).stockedTerranAgainstZerg().with({{"orders", {{"accept", "all"}}}}).text());
  EXPECT_FALSE(session.unit(9)->rightClick(Position(300, 300)));
  EXPECT_TRUE(session.unit(1)->rightClick(Position(300, 300)));
  // Aimed outside the 64 x 64 map (2048 pixels).
  EXPECT_FALSE(session.unit(1)->rightClick(Position(2048, 300)));
  EXPECT_FALSE(session.unit(1)->rightClick(Position(-1, 300)));
}

TEST(FogOfWar, EachPlayerSeesItsOwnUnitsAndFinishedOnesOnVisibleTiles) {
  // Player 1 sees tiles 0..15 x 0..15 (pixels 0..511) only.
  const json units = {
      unit(1, "Terran Marine", 1, 100, 100),
      unit(2, "Terran Marine", 1, 1500, 1500),  // own, far in the dark: still its own
      unit(3, "Terran Barracks", 1, 200, 300, {{"completed", false}, {"flags", {"beingConstructed"}}}),
      unit(10, "Zerg Zergling", 2, 300, 100),                               // enemy in sight
      unit(11, "Zerg Zergling", 2, 1200, 1200),                             // enemy in the dark
      unit(12, "Zerg Spawning Pool", 2, 400, 400, {{"completed", false}}),  // unfinished, in sight
      unit(13, "Terran Bunker", 1, 400, 200),
      unit(14, "Terran Marine", 1, 400, 200, {{"loadedIn", 13}}),
      unit(20, "Resource Mineral Field", 0, 64, 400),
      unit(21, "Resource Mineral Field", 0, 1800, 1800),
      unit(22, "Resource Vespene Geyser", 0, 1800, 200),
  };
  const json fields = {{"map", {{"visible", {{0, 0, 15, 15}}}}}};
  vtest::ScenarioSession session(vtest::Scenario(units).stockedTerranAgainstZerg().with(fields).text());
  BWAPI::Game* game = session.game();
  EXPECT_EQ(idsOf(game->visibleUnits()), (std::vector<int>{1, 2, 3, 10, 13, 14, 20}));
  EXPECT_EQ(idsOf(session.self()->units()), (std::vector<int>{1, 2, 3, 13, 14}));
  // Only the resources on tiles in sight: the far field and the geyser are in the dark.
  EXPECT_EQ(idsOf(game->mineralFields()), (std::vector<int>{20}));
  EXPECT_EQ(idsOf(game->geysers()), (std::vector<int>{}));
  EXPECT_EQ(idsOf(game->unitsOnTile(1800 / 32, 1800 / 32)), (std::vector<int>{}));
  EXPECT_FALSE(session.unit(1)->rightClick(session.unit(21)));
  EXPECT_TRUE(session.unit(2)->rightClick(session.unit(20)));
  EXPECT_TRUE(game->isVisible(15, 15));
  EXPECT_FALSE(game->isVisible(16, 15));

  // Player 2 sees the same tiles: its own units anywhere, of player 1 only what is finished,
  // in sight and not inside the Bunker.
  sim::GameView zerg(session.world(), 2);
  EXPECT_EQ(idsOf(zerg.visibleUnits()), (std::vector<int>{1, 10, 11, 12, 13, 20}));
  EXPECT_EQ(idsOf(zerg.player(1)->units()), (std::vector<int>{1, 13}));
  EXPECT_FALSE(zerg.unit(10)->rightClick(zerg.unit(3)));  // cannot target what it cannot see
  EXPECT_FALSE(zerg.unit(10)->rightClick(zerg.unit(2)));
  // Once it sees everything, the far Marine and resources show, still not the unfinished or loaded.
  std::fill(session.world().player(2)->visible.begin(), session.world().player(2)->visible.end(), 1);
  EXPECT_EQ(idsOf(zerg.visibleUnits()), (std::vector<int>{1, 2, 10, 11, 12, 13, 20, 21, 22}));
  EXPECT_EQ(idsOf(zerg.mineralFields()), (std::vector<int>{20, 21}));
  EXPECT_EQ(idsOf(zerg.geysers()), (std::vector<int>{22}));
  EXPECT_TRUE(zerg.unit(10)->rightClick(zerg.unit(2)));

  // The Bunker reports what it holds to its owner.
  EXPECT_EQ(idsOf(session.unit(13)->loadedUnits()), (std::vector<int>{14}));
  EXPECT_EQ(session.unit(14)->transport(), session.unit(13));
}

// A view told that only steps change the world answers every set as a plain view does, frame after
// frame of a fight: units die, Zerglings run into sight, a Marine leaves the Bunker's count.
TEST(FogOfWar, AViewOfAWorldChangedOnlyBySteps) {
  json units = {
      unit(1, "Terran Bunker", 1, 400, 300),
      unit(2, "Terran Marine", 1, 400, 300, {{"loadedIn", 1}}),
      unit(30, "Zerg Hatchery", 2, 1400, 300),
      unit(40, "Resource Mineral Field", 0, 200, 500),
      unit(41, "Resource Mineral Field", 0, 1600, 600),
      unit(42, "Resource Vespene Geyser", 0, 800, 700),
  };
  for (int i = 0; i < 6; ++i) units.push_back(unit(3 + i, "Terran Marine", 1, 480 + 16 * i, 360));
  for (int i = 0; i < 8; ++i) units.push_back(unit(10 + i, "Zerg Zergling", 2, 900 + 20 * i, 330));
  vtest::ScenarioSession session(vtest::Scenario(units).stockedTerranAgainstZerg().mutualEnemies().text());
  sim::World& world = session.world();
  sim::GameView plain[] = {{world, 1}, {world, 2}}, stepped[] = {{world, 1}, {world, 2}};
  for (sim::GameView& view : stepped) view.changesOnlyBySteps(true);
  for (int z = 10; z < 18; ++z) ASSERT_TRUE(plain[1].unit(z)->attack(plain[1].unit(3)));
  const auto sets = [](sim::GameView& view) {
    std::vector<std::vector<int>> all = {idsOf(view.visibleUnits()), idsOf(view.mineralFields()),
                                         idsOf(view.geysers()), idsOf(view.unit(1)->loadedUnits())};
    for (int p = 0; p <= 2; ++p) all.push_back(idsOf(view.player(p)->units()));
    for (int x = 10; x <= 16; ++x) all.push_back(idsOf(view.unitsOnTile(x, 9)));
    all.push_back(idsOf(view.unitsOnTile(43, 9)));
    return all;
  };
  const auto first = sets(plain[1]);
  for (int frame = 0; frame < 400; ++frame) {
    SCOPED_TRACE(frame);
    for (int p = 0; p < 2; ++p) ASSERT_EQ(sets(stepped[p]), sets(plain[p]));
    sim::engine::stepFrame(world);
  }
  EXPECT_NE(sets(plain[1]), first);
}

TEST(FogOfWar, AFieldInTheDarkIsNeverTheNearestUntilItsTileIsSeen) {
  // An idle SCV sends itself to the nearest mineral field it can reach (frame 40, no stock):
  // field 3 is nearer, field 4 farther. With field 3's tile (9, 3) out of sight it takes field 4.
  const json units = {unit(1, "Terran Command Center", 1, 400, 400), unit(2, "Terran SCV", 1, 300, 250),
                      unit(3, "Resource Mineral Field", 0, 300, 100),
                      unit(4, "Resource Mineral Field", 0, 600, 100)};
  const auto nearestTaken = [&](const json& visible) {
    json doc = vtest::Scenario(units)
                   .stockedTerranAgainstZerg()
                   .with({{"run", {{{"event", "frame"}, {"frame", 40}}}}})
                   .doc();
    doc["map"] = {{"visible", visible}};
    doc["players"][0]["minerals"] = 0;
    const vtest::ScenarioOutput out = vtest::runScenario(doc.dump());
    EXPECT_EQ(out.exitCode, 0) << out.error;
    std::vector<int> targets;
    for (const json& o : out.orders)
      if (o.at("unit") == 2 && o.at("order") == "rightClick") targets.push_back(o.at("target"));
    return targets;
  };
  EXPECT_EQ(nearestTaken(json::array({{0, 4, 63, 63}, {10, 0, 63, 3}})), (std::vector<int>{4}));
  EXPECT_EQ(nearestTaken(true), (std::vector<int>{3}));
}

TEST(FogOfWar, AScannerSweepIsSeenByItsCasterOnly) {
  const json units = {
      unit(1, "Spell Scanner Sweep", 1, 300, 300),
      unit(2, "Terran Marine", 1, 340, 300),
      unit(10, "Zerg Zergling", 2, 300, 340),
  };
  vtest::ScenarioSession session(vtest::Scenario(units).stockedTerranAgainstZerg().text());
  EXPECT_EQ(idsOf(session.game()->visibleUnits()), (std::vector<int>{1, 2, 10}));
  sim::GameView zerg(session.world(), 2);
  EXPECT_EQ(idsOf(zerg.visibleUnits()), (std::vector<int>{2, 10}));
  EXPECT_EQ(idsOf(zerg.player(1)->units()), (std::vector<int>{2}));
  EXPECT_EQ(idsOf(zerg.unitsOnTile(300 / 32, 300 / 32)), (std::vector<int>{}));
  EXPECT_FALSE(zerg.unit(10)->rightClick(zerg.unit(1)));  // cannot be aimed at either
}

TEST(FogOfWar, StepEventsReachThosePlayersWhoCouldSeeTheUnit) {
  // Player 2 sees tiles 16..31 x 0..15; every unit here has just died.
  const json units = {
      unit(1, "Spell Scanner Sweep", 1, 600, 300),
      unit(2, "Terran Marine", 1, 640, 300),
      unit(3, "Terran Marine", 1, 1200, 300),
      unit(4, "Terran Barracks", 1, 16 * 32 + 16, 200),  // tiles 14..17: its top-left one unseen
      unit(5, "Terran Barracks", 1, 700, 420, {{"completed", false}}),
  };
  const json fields = {{"map", {{"visible", {{16, 0, 31, 15}}}}}};
  vtest::ScenarioSession session(vtest::Scenario(units).stockedTerranAgainstZerg().with(fields).text());
  sim::World& world = session.world();
  world.player(2)->visible = world.player(1)->visible;
  for (int id = 1; id <= 5; ++id) world.unit(id)->alive = false;
  const struct {
    int unit;
    bool toEnemy;
  } cases[] = {{1, false}, {2, true}, {3, false}, {4, true}, {5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    const sim::WorldEvent died{sim::WorldEvent::Kind::Destroyed, c.unit};
    EXPECT_TRUE(sim::reportedTo(world, 1, died));
    EXPECT_EQ(sim::reportedTo(world, 2, died), c.toEnemy);
  }
}

TEST(MapQueries, OutsideTheMapAnswersFalseOrEmpty) {
  const json fields = {{"map", {{"width", 32}, {"height", 16}, {"unwalkable", {{0, 0, 3, 3}}}}}};
  vtest::ScenarioSession session(vtest::Scenario(json::array({unit(1, "Terran Marine", 1, 16, 16)}))
                                     .stockedTerranAgainstZerg()
                                     .with(fields)
                                     .text());
  BWAPI::Game* game = session.game();
  EXPECT_EQ(game->mapWidth(), 32);
  EXPECT_EQ(game->mapHeight(), 16);
  EXPECT_FALSE(game->isWalkable(3, 3));
  EXPECT_TRUE(game->isWalkable(4, 3));
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {32, 0}, {0, 16}}) {
    EXPECT_FALSE(game->isVisible(x, y));
    EXPECT_FALSE(game->isExplored(x, y));
    EXPECT_TRUE(game->unitsOnTile(x, y).empty());
    EXPECT_FALSE(game->isWalkable(x * 4, y * 4));
  }
  EXPECT_EQ(idsOf(game->unitsOnTile(0, 0)), (std::vector<int>{1}));
}

TEST(UnitQueries, DerivedAsTheGameReportsThem) {
  const json units = {
      unit(1, "Terran Supply Depot", 1, 48 + 10 * 32, 32 + 20 * 32),  // top-left tile (10, 20)
      unit(2, "Terran Marine", 1, 335, 700),
      unit(3, "Terran Siege Tank Siege Mode", 1, 500, 500),
      unit(4, "Terran SCV", 1, 300, 650, {{"buildUnit", 1}, {"flags", {"constructing", "undetected"}}}),
      unit(5, "Zerg Hydralisk", 2, 600, 600, {{"hp", 30}, {"energy", 7}}),
  };
  vtest::ScenarioSession session(vtest::Scenario(units).stockedTerranAgainstZerg().text());
  EXPECT_EQ(session.unit(1)->tilePosition(), TilePosition(10, 20));
  EXPECT_EQ(session.unit(2)->tilePosition(), TilePosition(10, 21));
  EXPECT_DOUBLE_EQ(session.unit(2)->distanceTo(Position(338, 704)), 5.0);
  EXPECT_DOUBLE_EQ(session.unit(2)->distanceTo(session.unit(1)), std::hypot(335 - 368, 700 - 672));
  EXPECT_TRUE(session.unit(3)->isSieged());
  EXPECT_FALSE(session.unit(2)->isSieged());
  // The building names its builder without being told.
  EXPECT_EQ(session.unit(4)->buildUnit(), session.unit(1));
  EXPECT_EQ(session.unit(1)->buildUnit(), session.unit(4));
  EXPECT_FALSE(session.unit(4)->isDetected());
  EXPECT_TRUE(session.unit(2)->isDetected());
  EXPECT_EQ(session.unit(5)->hitPoints(), 30);
  EXPECT_EQ(session.unit(5)->energy(), 7);
  EXPECT_EQ(session.unit(2)->hitPoints(), 40);
  EXPECT_EQ(session.unit(1)->order(), BWAPI::Orders::Nothing);
  EXPECT_TRUE(session.self()->isEnemy(session.unit(5)->owner()));
}

// What a player may not learn through its own interface, each row a way a bot could try: the
// answer it got before these queries followed the real framework (before) and what it gets now.
// Player 1 sees tiles 0..15 x 0..15; player 2's Marine 11 was seen there, then walked into the fog.
// A building of this type at top-left tile.
json building(int id, BWAPI::UnitType type, int owner, TilePosition tile) {
  const Position c = sim::buildingCentre(type, tile);
  return unit(id, std::string(type.name()), owner, c.x, c.y);
}

struct Probe {
  vtest::ScenarioSession session;
  BWAPI::Unit* kept = nullptr;  // Marine 11's handle, taken while it was in sight

  static std::string scenario() {
    const json units = {
        unit(1, "Terran Marine", 1, 100, 100, {{"order", "AttackUnit"}, {"target", 11}}),
        unit(2, "Terran Marine", 1, 150, 100),
        unit(3, "Terran SCV", 1, 100, 200),
        unit(10, "Terran Marine", 2, 300, 100),
        unit(11, "Terran Marine", 2, 350, 150),
        unit(12, "Terran Bunker", 2, 400, 300),
        unit(13, "Terran Marine", 2, 400, 300, {{"loadedIn", 12}}),
        unit(14, "Terran Firebat", 2, 1000, 1000),
        unit(15, "Terran SCV", 2, 200, 300),
        unit(16, "Terran Bunker", 1, 300, 420),
        unit(17, "Terran Marine", 1, 300, 420, {{"loadedIn", 16}}),
        building(18, BWAPI::UnitTypes::Terran_Supply_Depot, 2, {20, 40}),
        building(19, BWAPI::UnitTypes::Zerg_Hatchery, 2, {50, 40}),
    };
    const json enemy = {{"minerals", 777},
                        {"gas", 333},
                        {"supplyUsed", 30},
                        {"supplyTotal", 50},
                        {"upgrades", {{"U-238 Shells", 1}}},
                        {"researched", {"Stim Packs"}}};
    return vtest::Scenario(units)
        .players("Terran", "Terran")
        .self({{"minerals", 500}})
        .opponent(enemy)
        .mutualEnemies()
        .with({{"map", {{"visible", {{0, 0, 15, 15}}}}}})
        .text();
  }

  Probe() : session(scenario()) {
    for (BWAPI::Unit* u : session.game()->visibleUnits())
      if (u->id() == 11) kept = u;
    // It walks into the fog, is hurt there and takes a new order; Marine 2 and the SCV die in sight,
    // and the host hands their handles over for the destroyed events.
    sim::UnitState& marine = *session.world().unit(11);
    marine.position = {1200, 1200};
    marine.hitPoints = 7;
    marine.order = BWAPI::Orders::HoldPosition;
    for (int id : {2, 15}) {
      session.world().unit(id)->alive = false;
      session.unit(id);
    }
  }
};

std::string place(BWAPI::Position p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

// exists, type, owner, position, hit points, order.
std::string described(const BWAPI::Unit* u) {
  if (u == nullptr) return "none";
  return std::string(u->exists() ? "exists " : "absent ") + std::string(u->type().name()) + " of " +
         std::to_string(u->owner()->id()) + " at " + place(u->position()) + " hp " +
         std::to_string(u->hitPoints()) + " " + std::string(u->order().name());
}

std::string accepted(bool yes) { return yes ? "accepted" : "refused"; }

struct Leak {
  const char* name;
  const char* before;  // what the query told before
  std::function<std::string(Probe&)> ask;
  const char* after;
};

void PrintTo(const Leak& leak, std::ostream* out) { *out << leak.name; }

class Inaccessible : public testing::TestWithParam<Leak> {};

TEST_P(Inaccessible, TellsNothing) {
  const Leak& leak = GetParam();
  Probe probe;
  ASSERT_NE(probe.kept, nullptr);
  EXPECT_EQ(leak.ask(probe), leak.after) << "(it told: " << leak.before << ")";
}

const Leak kLeaks[] = {
    {"StockThroughASeenUnitsOwner", "777 333 30/50",
     [](Probe& p) {
       const BWAPI::Player* enemy = p.session.unit(10)->owner();
       return std::to_string(enemy->minerals()) + " " + std::to_string(enemy->gas()) + " " +
              std::to_string(enemy->supplyUsed()) + "/" + std::to_string(enemy->supplyTotal());
     },
     "0 0 0/0"},
    {"UpgradesThroughASeenUnitsOwner", "1 researched 160",
     [](Probe& p) {
       const BWAPI::Player* enemy = p.session.unit(10)->owner();
       return std::to_string(enemy->upgradeLevel(BWAPI::UpgradeTypes::U_238_Shells)) +
              (enemy->hasResearched(BWAPI::TechTypes::Stim_Packs) ? " researched " : " not researched ") +
              std::to_string(enemy->weaponMaxRange(BWAPI::WeaponTypes::Gauss_Rifle));
     },
     "0 not researched 128"},
    {"KeptHandleInTheFog", "exists Terran Marine of 2 at (1200,1200) hp 7 HoldPosition",
     [](Probe& p) { return described(p.kept); }, "absent Terran Marine of 0 at (32000,32064) hp 0 Unknown"},
    {"KeptHandlesOtherQueries", "tile (37,37), distance 1555, completed, detected",
     [](Probe& p) {
       const BWAPI::Unit* u = p.kept;
       return "tile " + place(BWAPI::Position(u->tilePosition().x, u->tilePosition().y)) + ", distance " +
              std::to_string(long(p.session.unit(1)->distanceTo(u))) +
              (u->isCompleted() ? ", completed" : "") + (u->isDetected() ? ", detected" : "");
     },
     "tile (1000,1002), distance 2147483647"},
    {"OwnUnitsTargetInTheFog", "exists Terran Marine of 2 at (1200,1200) hp 7 HoldPosition",
     [](Probe& p) { return described(p.session.unit(1)->target()); }, "none"},
    {"HandlesWalkedInMemoryOrder",
     "1 3 10 11 12 13 14 16 17 18 19 | exists Terran Firebat of 2 at (1000,1000) hp 50 PlayerGuard",
     [](Probe& p) {
       // A walk over the handle array asks each slot as view.unit(id) would give it.
       std::string told;
       for (int id = 1; id <= 19; ++id) {
         const BWAPI::Unit* u = p.session.unit(id);
         if (u != nullptr && u->exists()) told += std::to_string(id) + " ";
       }
       return told + "| " + described(p.session.unit(14));
     },
     "1 3 10 12 16 17 | absent Unknown of 0 at (32000,32064) hp 0 Unknown"},
    {"WhatAnEnemyBunkerHolds", "13 | 17",
     [](Probe& p) {
       const auto ids = [](const BWAPI::UnitSet& set) {
         std::string text;
         for (const BWAPI::Unit* u : set) text += std::to_string(u->id());
         return text;
       };
       return ids(p.session.unit(12)->loadedUnits()) + " | " + ids(p.session.unit(16)->loadedUnits());
     },
     " | 17"},
    // The rules judge a build site on what the player sees, so the answer tells nothing of the fog.
    {"BuildSiteUnderAnUnseenBuilding", "refused",
     [](Probe& p) {
       return accepted(p.session.unit(3)->build({20, 40}, BWAPI::UnitTypes::Terran_Supply_Depot));
     },
     "accepted"},
    {"BuildSiteOnUnseenCreep", "refused",
     [](Probe& p) {
       return accepted(p.session.unit(3)->build({50, 44}, BWAPI::UnitTypes::Terran_Supply_Depot));
     },
     "accepted"},
    {"OwnUnitThatDied", "absent Terran Marine of 1 at (150,100) hp 40 PlayerGuard",
     [](Probe& p) { return described(p.session.unit(2)); },
     "absent Terran Marine of 1 at (32000,32064) hp 0 Unknown"},
    {"EnemyUnitSeenDying", "absent Terran SCV of 2 at (200,300) hp 60 PlayerGuard",
     [](Probe& p) { return described(p.session.unit(15)); },
     "absent Terran SCV of 0 at (32000,32064) hp 0 Unknown"},
};

INSTANTIATE_TEST_SUITE_P(Leaks, Inaccessible, testing::ValuesIn(kLeaks),
                         [](const testing::TestParamInfo<Leak>& test) {
                           return std::string(test.param.name);
                         });

// Accepted on what the player saw, the order meets the building it did not see when the worker gets
// there: nothing is placed and nothing is paid.
TEST(BuildInTheFog, AnUnseenBuildingFailsTheOrderWhereTheWorkerFindsIt) {
  const json units = {unit(3, "Terran SCV", 1, 20 * 32 - 20, 40 * 32 + 16),
                      building(18, BWAPI::UnitTypes::Terran_Supply_Depot, 2, {20, 40})};
  vtest::ScenarioSession session(vtest::Scenario(units)
                                     .players("Terran", "Terran")
                                     .self({{"minerals", 500}})
                                     .mutualEnemies()
                                     .with({{"map", {{"visible", {{0, 0, 15, 15}}}}}})
                                     .text());
  ASSERT_TRUE(session.unit(3)->build({20, 40}, BWAPI::UnitTypes::Terran_Supply_Depot));
  for (int frame = 0; frame < 48; ++frame) sim::engine::stepFrame(session.world());
  int depots = 0;
  for (const sim::UnitState& u : session.world().units)
    depots += u.exists() && u.owner == 1 && u.type == BWAPI::UnitTypes::Terran_Supply_Depot;
  EXPECT_EQ(depots, 0);
  EXPECT_EQ(session.world().player(1)->minerals, 500);
  EXPECT_FALSE(session.unit(3)->isConstructing());
}

TEST(DerivedQueries, GatheringOnTheWayNeedsATargetThePlayerReaches) {
  // SCV 1 near Command Center 2; field 3 at tile (9, 3), Refineries 4 (finished) and 5 (not).
  struct Case {
    const char* name;
    json scv;
    json visible;
    bool minerals, gas;
  };
  const auto scv = [](json fields) { return unit(1, "Terran SCV", 1, 300, 250, fields); };
  const json field = {{"flags", {"gatheringMinerals"}}};
  const json inSight = true, fieldInTheDark = json::array({{0, 4, 63, 63}, {10, 0, 63, 3}});
  const std::vector<Case> cases = {
      {"on the way to a field",
       scv({{"order", "MoveToMinerals"}, {"target", 3}, {"flags", {"gatheringMinerals"}}}), inSight, true,
       false},
      {"on the way to a field in the dark",
       scv({{"order", "MoveToMinerals"}, {"target", 3}, {"flags", {"gatheringMinerals"}}}), fieldInTheDark,
       false, false},
      {"on the way to no field (mined out)",
       scv({{"order", "MoveToMinerals"}, {"flags", {"gatheringMinerals"}}}), inSight, false, false},
      {"mining", scv({{"order", "MiningMinerals"}, {"flags", {"gatheringMinerals"}}}), inSight, true, false},
      {"said to gather, no order given", scv(field), inSight, true, false},
      {"bringing minerals back",
       scv({{"order", "ReturnMinerals"}, {"target", 2}, {"flags", {"gatheringMinerals"}}}), inSight, true,
       false},
      {"on the way to a finished Refinery",
       scv({{"order", "MoveToGas"}, {"target", 4}, {"flags", {"gatheringGas"}}}), inSight, false, true},
      {"on the way to an unfinished Refinery",
       scv({{"order", "MoveToGas"}, {"target", 5}, {"flags", {"gatheringGas"}}}), inSight, false, false},
      {"a mining order but not gathering", scv({{"order", "MiningMinerals"}}), inSight, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json units = {c.scv, unit(2, "Terran Command Center", 1, 400, 400),
                        unit(3, "Resource Mineral Field", 0, 300, 100),
                        unit(4, "Terran Refinery", 1, 800, 300),
                        unit(5, "Terran Refinery", 1, 800, 600, {{"completed", false}})};
    json doc = vtest::Scenario(units).stockedTerranAgainstZerg().doc();
    doc["map"] = {{"visible", c.visible}};
    vtest::ScenarioSession session(doc.dump());
    EXPECT_EQ(session.unit(1)->isGatheringMinerals(), c.minerals);
    EXPECT_EQ(session.unit(1)->isGatheringGas(), c.gas);
  }
}

TEST(DerivedQueries, ABuildingWhoseBuilderDiesIsNoLongerBeingConstructed) {
  const json units = {
      unit(1, "Terran SCV", 1, 300, 300,
           {{"hp", 0}, {"order", "ConstructingBuilding"}, {"buildUnit", 2}, {"flags", {"constructing"}}}),
      unit(2, "Terran Supply Depot", 1, 336, 352,
           {{"completed", false}, {"hp", 100}, {"buildUnit", 1}, {"flags", {"beingConstructed"}}})};
  vtest::ScenarioSession session(vtest::Scenario(units).stockedTerranAgainstZerg().text());
  ASSERT_TRUE(session.unit(2)->isBeingConstructed());
  sim::engine::stepFrame(session.world());
  EXPECT_FALSE(session.unit(1)->exists());
  EXPECT_FALSE(session.unit(2)->isBeingConstructed());
}

}  // namespace
