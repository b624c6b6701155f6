// The channel carries only what its player may read, and the view over the
// bot's replica answers as the host's view over the whole world does.

#include "host/world_channel.h"

#include <BWAPI/GameConstants.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sim/engine/engine_state.h"
#include "sim/game_view.h"
#include "sim/scenario.h"
#include "tests/support/scenario_builder.h"

namespace {

using BWAPI::TilePosition;
using vtest::enemy;
using vtest::neutral;
using vtest::own;
namespace UT = BWAPI::UnitTypes;

// Player 1's channel: a round written from the host's world and applied to the replica.
struct Channel {
  host::WorldSender sender{1};
  host::WorldReplica replica{1};
  std::vector<std::uint8_t> area = std::vector<std::uint8_t>(std::size_t(8) << 20);

  void send(const sim::World& world, const std::vector<host::WorldEventEntry>& events = {}) {
    host::UnitWires wires;
    wires.update(world);
    host::PayloadWriter out(area.data(), area.size());
    sender.write(world, wires, events, out);
    host::PayloadReader in(area.data(), out.size());
    replica.apply(world.frame, in);
  }
  const sim::World& world() { return replica.world(); }
};

// Player 1 has explored every tile and sees those with x below 16 only.
sim::World load(const vtest::UnitList& units, const std::function<void(sim::World&)>& edit = {}) {
  const std::string text = vtest::Scenario(units)
                               .stockedTerranAgainstZerg()
                               .opponent({{"minerals", 500},
                                          {"gas", 300},
                                          {"supplyTotal", 18},
                                          {"supplyUsed", 8},
                                          {"researched", {"Burrowing"}},
                                          {"upgrades", {{"Metabolic Boost", 1}}}})
                               .mutualEnemies()
                               .map({{"visible", {{0, 0, 15, 63}}}, {"explored", true}})
                               .text();
  sim::LoadResult loaded = sim::loadScenario(text, "channel");
  EXPECT_TRUE(loaded.scenario.has_value());
  sim::World world = std::move(loaded.scenario->world);
  // Player 2 sees everything: nothing of that may reach player 1.
  for (sim::PlayerState& p : world.players)
    if (p.id == 2) p.visible = p.explored = std::vector<std::uint8_t>(64 * 64, 1);
  if (edit) edit(world);
  return world;
}

std::vector<int> idsOf(const BWAPI::UnitSet& units) {
  std::vector<int> ids;
  for (const BWAPI::Unit* u : units) ids.push_back(u->id());
  return ids;
}

TEST(WorldChannel, CarriesOnlyWhatItsPlayerMayRead) {
  sim::World world =
      load({own(1, "Terran SCV", 100, 100), enemy(3, "Zerg Zergling", 300, 100),
            enemy(4, "Zerg Zergling", 1500, 1500), enemy(5, "Zerg Overlord", 1500, 300),
            neutral(7, "Resource Mineral Field", 672, 336), neutral(8, "Resource Mineral Field", 200, 400)},
           [](sim::World& w) {
             w.map.creep.assign(64 * 64, 0);
             w.map.creep[w.map.tileIndex(3, 3)] = 1;    // in sight
             w.map.creep[w.map.tileIndex(40, 40)] = 1;  // in the fog
             w.units[3].engine->queue.push_back(UT::Zerg_Zergling);
             w.units[3].flags.carryingMinerals = true;
             w.units[3].target = 4;
           });
  Channel channel;
  channel.send(world);
  const sim::World& replica = channel.world();

  // The enemy's figures and sight stay with the host; race, start and enemies are its Player's.
  const sim::PlayerState& them = *replica.player(2);
  const sim::PlayerState& self = *replica.player(1);
  EXPECT_EQ(them.minerals + them.gas + them.supplyTotal + them.supplyUsed, 0);
  EXPECT_TRUE(them.researched.empty());
  EXPECT_TRUE(them.upgrades.empty());
  EXPECT_EQ(std::count(them.visible.begin(), them.visible.end(), 1), 0);
  EXPECT_EQ(std::count(them.explored.begin(), them.explored.end(), 1), 0);
  EXPECT_EQ(self.explored, world.player(1)->explored);
  EXPECT_EQ(them.race, BWAPI::Races::Zerg);
  EXPECT_EQ(them.enemies, std::set<int>{1});
  EXPECT_EQ(self.minerals, 1000);
  EXPECT_EQ(self.visible, world.player(1)->visible);

  // Units in the fog are not there; a seen one is, without what the view never tells.
  EXPECT_EQ(replica.unit(4), nullptr);
  EXPECT_EQ(replica.unit(5), nullptr);
  ASSERT_NE(replica.unit(3), nullptr);
  EXPECT_EQ(replica.unit(3)->position, BWAPI::Position(300, 100));
  EXPECT_EQ(replica.unit(3)->target, 0);
  EXPECT_TRUE(replica.unit(3)->engine->queue.empty());
  // What a seen unit carries and what is left of a seen resource the view tells.
  EXPECT_TRUE(replica.unit(3)->flags.carryingMinerals);
  EXPECT_GT(replica.unit(8)->resources, 0);
  EXPECT_EQ(replica.unit(8)->resources, world.unit(8)->resources);
  // A resource in the fog, for the town hall rule: its type and place, as no view reports them.
  ASSERT_NE(replica.unit(7), nullptr);
  EXPECT_EQ(replica.unit(7)->type, UT::Resource_Mineral_Field);
  EXPECT_EQ(replica.unit(7)->resources, 0);
  EXPECT_FALSE(replica.unit(7)->completed);
  EXPECT_EQ(replica.map.creep[replica.map.tileIndex(3, 3)], 1);
  EXPECT_EQ(replica.map.creep[replica.map.tileIndex(40, 40)], 0);

  sim::GameView host(world, 1);
  sim::GameView bot(channel.replica.world(), 1);
  EXPECT_EQ(idsOf(bot.visibleUnits()), idsOf(host.visibleUnits()));
  EXPECT_EQ(idsOf(bot.visibleUnits()), (std::vector<int>{1, 3, 8}));
  EXPECT_EQ(bot.unit(3)->target(), nullptr);
  EXPECT_EQ(host.unit(3)->target(), nullptr);
  EXPECT_EQ(bot.unit(8)->resources(), host.unit(8)->resources());
  EXPECT_EQ(bot.unit(3)->isCarryingMinerals(), host.unit(3)->isCarryingMinerals());
}

// A unit seen, then out of reach, then seen dying: the bot's process keeps
// of it only what a kept handle answers, and that answers as the host's.
TEST(WorldChannel, ForgetsAUnitThatGoesOutOfReach) {
  sim::World world = load({own(1, "Terran Marine", 100, 100), enemy(3, "Zerg Zergling", 300, 100)});
  Channel channel;
  channel.send(world);
  sim::GameView host(world, 1);
  sim::GameView bot(channel.replica.world(), 1);
  BWAPI::Unit* seenByHost = *host.visibleUnits().rbegin();
  BWAPI::Unit* seenByBot = *bot.visibleUnits().rbegin();
  ASSERT_EQ(seenByBot->id(), 3);

  const auto expectSame = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(seenByBot->exists(), seenByHost->exists());
    EXPECT_EQ(seenByBot->type(), seenByHost->type());
    EXPECT_EQ(seenByBot->owner()->id(), seenByHost->owner()->id());
    EXPECT_EQ(seenByBot->position(), seenByHost->position());
    EXPECT_EQ(seenByBot->hitPoints(), seenByHost->hitPoints());
    EXPECT_EQ(idsOf(bot.visibleUnits()), idsOf(host.visibleUnits()));
  };

  // Into the fog: the slot keeps the id alone; the handle answers the type it was seen with.
  world.units[3].position = {1500, 1500};
  world.frame = 1;
  channel.send(world);
  ASSERT_NE(channel.world().unit(3), nullptr);
  const sim::UnitState& gone = *channel.world().unit(3);
  EXPECT_FALSE(gone.alive);
  EXPECT_EQ(gone.position, BWAPI::Position(0, 0));
  EXPECT_EQ(gone.hitPoints, 0);
  EXPECT_EQ(gone.owner, sim::NeutralPlayer);
  expectSame("out of reach");
  EXPECT_EQ(seenByBot->type(), UT::Zerg_Zergling);

  // Back in sight, whole again.
  world.units[3].position = {320, 120};
  world.frame = 2;
  channel.send(world);
  EXPECT_EQ(channel.world().unit(3)->position, BWAPI::Position(320, 120));
  expectSame("back in sight");

  // Dying in sight: told as it stood, for its destroyed event, then kept as a kept handle needs.
  world.units[3].alive = false;
  world.frame = 3;
  channel.send(world, {{0, 1, 3}});
  EXPECT_EQ(channel.world().unit(3)->position, BWAPI::Position(320, 120));
  EXPECT_EQ(bot.unit(3), seenByBot);
  expectSame("told of its death");
  world.frame = 4;
  channel.send(world);
  EXPECT_EQ(channel.world().unit(3)->position, BWAPI::Position(0, 0));
  expectSame("after its death");
}

// The order rules read a few things unseen; the bot's process must answer
// every order as the host's view does, and no more is known there.
TEST(WorldChannel, OrdersAreAnsweredAsTheHostAnswersThem) {
  // Factories whose add-on rooms lie in the fog (x 16 and 17): one with an enemy building on
  // it, one with creep, one clear.
  const auto factoryAt = [](int id, int ty) {
    const BWAPI::Position c = sim::buildingCentre(UT::Terran_Factory, {12, ty});
    return own(id, "Terran Factory", c.x, c.y);
  };
  const BWAPI::Position chamber = sim::buildingCentre(UT::Zerg_Evolution_Chamber, {16, 31});
  const BWAPI::Position extractor = sim::buildingCentre(UT::Zerg_Extractor, {40, 20});
  sim::World world =
      load({own(1, "Terran SCV", 100, 100), own(2, "Terran SCV", 120, 100), own(6, "Terran SCV", 140, 100),
            own(9, "Terran SCV", 160, 100), own(13, "Terran Marine", 200, 200),
            enemy(3, "Zerg Zergling", 300, 100), enemy(4, "Zerg Zergling", 1488, 1488),
            neutral(7, "Resource Mineral Field", 672, 336), factoryAt(10, 30), factoryAt(11, 40),
            factoryAt(12, 50), enemy(20, "Zerg Evolution Chamber", chamber.x, chamber.y),
            enemy(21, "Zerg Extractor", extractor.x, extractor.y)},
           [](sim::World& w) {
             w.map.creep.assign(64 * 64, 0);
             w.map.creep[w.map.tileIndex(17, 42)] = 1;
           });
  ASSERT_EQ(BWAPI::GameConstants::addonTile({12, 30}), TilePosition(16, 31));
  Channel channel;
  channel.send(world);
  sim::GameView host(world, 1);
  sim::GameView bot(channel.replica.world(), 1);

  struct Order {
    const char* what;
    std::function<bool(sim::GameView&)> give;
    bool accepted;
  };
  const Order orders[] = {
      {"a town hall by a mineral field in the fog",
       [](sim::GameView& v) {
         return v.unit(1)->build({20, 12}, UT::Terran_Command_Center);
       },
       false},
      {"a town hall by a gas building in the fog",
       [](sim::GameView& v) {
         return v.unit(9)->build({42, 16}, UT::Terran_Command_Center);
       },
       false},
      {"a town hall far from any",
       [](sim::GameView& v) {
         return v.unit(2)->build({40, 2}, UT::Terran_Command_Center);
       },
       true},
      {"a depot on a unit in the fog",
       [](sim::GameView& v) {
         return v.unit(6)->build({46, 46}, UT::Terran_Supply_Depot);
       },
       true},
      {"an add-on onto a building in the fog",
       [](sim::GameView& v) { return v.unit(10)->buildAddon(UT::Terran_Machine_Shop); }, true},
      {"an add-on onto creep in the fog",
       [](sim::GameView& v) { return v.unit(11)->buildAddon(UT::Terran_Machine_Shop); }, false},
      {"an add-on onto clear ground in the fog",
       [](sim::GameView& v) { return v.unit(12)->buildAddon(UT::Terran_Machine_Shop); }, true},
      {"an attack on a unit it sees", [](sim::GameView& v) { return v.unit(13)->attack(v.unit(3)); }, true},
      {"an attack on a unit in the fog", [](sim::GameView& v) { return v.unit(13)->attack(v.unit(4)); },
       false},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.what);
    EXPECT_EQ(order.give(host), order.accepted);
    EXPECT_EQ(order.give(bot), order.accepted);
  }
  // Of the fog only the resources come, as type and place alone.
  EXPECT_EQ(channel.world().unit(20), nullptr);
  EXPECT_EQ(channel.world().unit(4), nullptr);
  // A gas building is told as the geyser it stands on: whose gas is taken is not.
  ASSERT_NE(channel.world().unit(21), nullptr);
  EXPECT_EQ(channel.world().unit(21)->type, UT::Resource_Vespene_Geyser);
  EXPECT_EQ(channel.world().unit(21)->position, extractor);
}

}  // namespace
