// The seat's server over small hand-made views: what a module reads of the
// game block through the release's client library (this binary's Broodwar),
// as the framework's own server fills it. The example module is the one served.

#include <BWAPI.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "seat/server.h"

namespace {

using namespace BWAPI;

// Our ids as the real framework's own, so that a view can be written in the real names.
std::vector<seat::TypeName> sameTypes() {
  std::vector<seat::TypeName> names;
  for (int id = 0; id < UnitTypes::Enum::MAX; ++id) names.push_back({"unit", id, UnitType(id).getName()});
  for (int id = 0; id < TechTypes::Enum::MAX; ++id) names.push_back({"tech", id, TechType(id).getName()});
  for (int id = 0; id < UpgradeTypes::Enum::MAX; ++id)
    names.push_back({"upgrade", id, UpgradeType(id).getName()});
  for (int id = 0; id < Orders::Enum::MAX; ++id) names.push_back({"order", id, Order(id).getName()});
  for (int id = 0; id < Races::Enum::MAX; ++id) names.push_back({"race", id, Race(id).getName()});
  return names;
}

// 4 x 2 build tiles; walk columns 6 and 7 are a wall from top to bottom, so that the ground is two
// pieces, and build tile 1 holds both the left piece and the wall.
seat::MapState wallMap() {
  seat::MapState map;
  map.width = 4;
  map.height = 2;
  map.walkable.assign(16 * 8, 1);
  for (int y = 0; y < 8; ++y)
    map.walkable[std::size_t(y * 16 + 6)] = map.walkable[std::size_t(y * 16 + 7)] = 0;
  map.buildable.assign(8, 1);
  map.startLocations = {{0, 0}, {3, 0}};
  return map;
}

seat::UnitState unit(int id, UnitType type, int owner, int x, int y) {
  seat::UnitState u;
  u.id = id;
  u.type = type;
  u.owner = owner;
  u.x = x;
  u.y = y;
  u.hitPoints = type.maxHitPoints();
  u.order = Orders::PlayerGuard;
  return u;
}

seat::ViewState view(Race race, std::vector<seat::UnitState> units) {
  seat::ViewState v;
  v.self = 1;
  seat::PlayerState neutral, self, enemy;
  self.id = 1;
  self.race = race;
  self.enemies = {2};
  enemy.id = 2;
  enemy.race = Races::Zerg;
  enemy.enemies = {1};
  v.players = {neutral, self, enemy};
  v.units = std::move(units);
  v.visible.assign(8, 1);
  v.explored.assign(8, 1);
  v.creep.assign(8, 0);
  return v;
}

std::unique_ptr<seat::Server> serve(const seat::ViewState& first) {
  std::string error;
  std::unique_ptr<seat::Server> server = seat::Server::load(VANTOR_EXAMPLE_MODULE, sameTypes(), error);
  EXPECT_TRUE(server) << error;
  std::vector<seat::Command> ignored;
  if (server) server->start(wallMap(), first, ignored);
  return server;
}

// The next frame: the view as the player sees it then, and the units our host reported dead.
void step(seat::Server& server, seat::ViewState v, int frame, const std::vector<int>& destroyed = {}) {
  v.frame = frame;
  std::vector<seat::Command> ignored;
  server.frame(v, {}, destroyed, ignored);
}

// Events of the given kinds, as (kind, real unit index).
using Told = std::vector<std::pair<EventType::Enum, int>>;

// This frame's events of the given kinds.
Told events(std::initializer_list<EventType::Enum> kinds) {
  Told out;
  for (const Event& e : Broodwar->getEvents())
    for (const EventType::Enum kind : kinds)
      if (e.getType() == kind) out.emplace_back(kind, e.getUnit() ? e.getUnit()->getID() : -1);
  return out;
}

TEST(SeatServer, RegionsArePiecesOfGroundAndPathsStayOnOne) {
  const auto server = serve(view(Races::Terran, {}));
  ASSERT_TRUE(server);
  EXPECT_EQ(Broodwar->getAllRegions().size(), 3u);
  struct Row {
    Position from, to;
    bool path;
  };
  for (const Row& row : {Row{{4, 4}, {44, 60}, true},     // across the left piece
                         Row{{4, 4}, {120, 60}, false},   // over the wall
                         Row{{70, 10}, {124, 4}, true},   // across the right piece
                         Row{{4, 4}, {52, 4}, false}}) {  // into the wall, in a tile the wall splits
    SCOPED_TRACE(std::to_string(row.from.x) + "," + std::to_string(row.from.y) + " to " +
                 std::to_string(row.to.x) + "," + std::to_string(row.to.y));
    EXPECT_EQ(Broodwar->hasPath(row.from, row.to), row.path);
  }
  const Region wall = Broodwar->getRegionAt(52, 4), left = Broodwar->getRegionAt(36, 4);
  ASSERT_TRUE(wall && left);
  EXPECT_NE(wall, left);  // one build tile, two regions
  EXPECT_FALSE(wall->isAccessible());
  EXPECT_TRUE(left->isAccessible());
  EXPECT_EQ(Broodwar->getRegionAt(left->getCenter()), left);
  EXPECT_EQ(left->getBoundsRight(), 47);
  EXPECT_EQ(left->getNeighbors().size(), 1u);
}

TEST(SeatServer, CountsGroupsAndKeepsWhatIsInsideAnotherPlayersUnits) {
  seat::UnitState unfinished = unit(2, UnitTypes::Terran_SCV, 1, 30, 20);
  unfinished.completed = false;
  seat::UnitState loaded = unit(4, UnitTypes::Terran_Marine, 1, 80, 40);
  loaded.transport = 5;
  seat::UnitState vessel = unit(6, UnitTypes::Terran_Science_Vessel, 1, 90, 20);
  vessel.energy = 50;
  seat::UnitState queen = unit(7, UnitTypes::Zerg_Queen, 2, 110, 20);
  queen.energy = 75;
  seat::UnitState hatchery = unit(8, UnitTypes::Zerg_Hatchery, 2, 110, 40);
  hatchery.researching = true;
  hatchery.order = Orders::ResearchTech;
  hatchery.remainingResearchTime = 100;
  const auto server =
      serve(view(Races::Terran, {unit(1, UnitTypes::Terran_SCV, 1, 20, 20), unfinished,
                                 unit(3, UnitTypes::Terran_Command_Center, 1, 64, 48), loaded,
                                 unit(5, UnitTypes::Terran_Bunker, 1, 80, 40), vessel, queen, hatchery}));
  ASSERT_TRUE(server);
  const Player self = Broodwar->self();
  struct Row {
    UnitType type;
    int all, visible, completed;
  };
  for (const Row& row :
       {Row{UnitTypes::AllUnits, 6, 5, 5}, Row{UnitTypes::Men, 4, 3, 3}, Row{UnitTypes::Buildings, 2, 2, 2},
        Row{UnitTypes::Factories, 1, 1, 1}, Row{UnitTypes::Terran_Marine, 1, 0, 1}}) {
    SCOPED_TRACE(row.type.getName());
    EXPECT_EQ(self->allUnitCount(row.type), row.all);
    EXPECT_EQ(self->visibleUnitCount(row.type), row.visible);
    EXPECT_EQ(self->completedUnitCount(row.type), row.completed);
  }
  EXPECT_EQ(Broodwar->getUnit(5)->getEnergy(), 50);
  EXPECT_EQ(Broodwar->getUnit(6)->getEnergy(), 0);
  EXPECT_TRUE(Broodwar->getUnit(7)->isResearching());
  EXPECT_EQ(Broodwar->getUnit(7)->getRemainingResearchTime(), 0);
}

TEST(SeatServer, AUnitOutOfReachIsUnknownAndADeadOneKeepsItsLastState) {
  const auto server = serve(view(Races::Terran, {unit(1, UnitTypes::Terran_SCV, 1, 20, 20),
                                                 unit(2, UnitTypes::Zerg_Zergling, 2, 100, 20),
                                                 unit(3, UnitTypes::Zerg_Drone, 2, 110, 40)}));
  ASSERT_TRUE(server);
  step(*server, view(Races::Terran, {unit(1, UnitTypes::Terran_SCV, 1, 20, 20)}), 1, {3});
  const Unit gone = Broodwar->getUnit(1), dead = Broodwar->getUnit(2);
  EXPECT_FALSE(gone->exists());
  EXPECT_EQ(gone->getType(), UnitTypes::Unknown);
  EXPECT_TRUE(gone->getPlayer()->isNeutral());
  EXPECT_EQ(gone->getPosition(), Positions::Unknown);
  EXPECT_FALSE(dead->exists());
  EXPECT_EQ(dead->getType(), UnitTypes::Zerg_Drone);
  EXPECT_EQ(dead->getPosition(), Position(110, 40));
  namespace E = EventType;
  const Told told = {
      {E::UnitHide, 1}, {E::UnitEvade, 1}, {E::UnitHide, 2}, {E::UnitEvade, 2}, {E::UnitDestroy, 2}};
  EXPECT_EQ(events({E::UnitHide, E::UnitEvade, E::UnitDestroy}), told);
}

// An enemy Hatchery that became a Lair out of sight is told discovered and morphed when it is seen
// again, and completes the frame after.
TEST(SeatServer, AUnitThatMorphedOutOfSightIsToldSoWhenSeenAgain) {
  const seat::UnitState hatchery = unit(2, UnitTypes::Zerg_Hatchery, 2, 100, 40),
                        lair = unit(2, UnitTypes::Zerg_Lair, 2, 100, 40);
  const auto server = serve(view(Races::Terran, {hatchery}));
  ASSERT_TRUE(server);
  namespace E = EventType;
  const Told none, back = {{E::UnitDiscover, 1}, {E::UnitMorph, 1}}, complete = {{E::UnitComplete, 1}};
  const struct {
    std::vector<seat::UnitState> units;
    const Told& told;
  } frames[] = {{{}, none}, {{lair}, back}, {{lair}, complete}};
  int frame = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(++frame));
    step(*server, view(Races::Terran, f.units), frame);
    EXPECT_EQ(events({E::UnitDiscover, E::UnitMorph, E::UnitComplete}), f.told);
  }
}

// A field's amount as it is mined, and as last seen once out of reach; what each worker carries;
// a field being mined is being gathered, one a worker carries from is not.
TEST(SeatServer, ResourcesAndCargo) {
  seat::UnitState field = unit(1, UnitTypes::Resource_Mineral_Field, 0, 40, 20),
                  miner = unit(2, UnitTypes::Terran_SCV, 1, 20, 20),
                  gasMiner = unit(3, UnitTypes::Terran_SCV, 1, 20, 40);
  field.resources = 1500;
  seat::UnitState idleField = unit(4, UnitTypes::Resource_Mineral_Field, 0, 60, 40);
  miner.carryingMinerals = true;
  miner.order = Orders::MiningMinerals;
  miner.orderTarget = 1;
  gasMiner.carryingGas = true;
  gasMiner.order = Orders::ReturnGas;
  gasMiner.target = 4;
  const auto server = serve(view(Races::Terran, {field, miner, gasMiner, idleField}));
  ASSERT_TRUE(server);
  EXPECT_TRUE(Broodwar->getUnit(0)->isBeingGathered());
  EXPECT_FALSE(Broodwar->getUnit(3)->isBeingGathered());
  EXPECT_TRUE(Broodwar->getUnit(1)->isCarryingMinerals());
  EXPECT_FALSE(Broodwar->getUnit(1)->isCarryingGas());
  EXPECT_TRUE(Broodwar->getUnit(2)->isCarryingGas());
  EXPECT_FALSE(Broodwar->getUnit(2)->isCarryingMinerals());
  int frame = 0;
  for (const auto& [resources, inReach] : {std::pair{1500, true}, {1492, true}, {1492, false}}) {
    SCOPED_TRACE("frame " + std::to_string(++frame));
    field.resources = inReach ? resources : 0;
    step(*server, view(Races::Terran, inReach ? std::vector{field, miner} : std::vector{miner}), frame);
    EXPECT_EQ(Broodwar->getUnit(0)->getResources(), resources);
    EXPECT_EQ(Broodwar->getUnit(0)->getInitialResources(), 1500);
    EXPECT_EQ(Broodwar->getUnit(0)->exists(), inReach);
  }
}

// The client library tells healing from hit points risen since the last frame; the block makes
// them rise where our view tells the heal, and only there.
TEST(SeatServer, HealingIsWhatTheViewTells) {
  seat::UnitState marine = unit(1, UnitTypes::Terran_Marine, 1, 20, 20);
  marine.hitPoints = 30;
  const auto server = serve(view(Races::Terran, {marine}));
  ASSERT_TRUE(server);
  int frame = 0;
  for (const auto& [hitPoints, healed] : {std::pair{35, true}, {35, true}, {40, false}, {20, false}}) {
    SCOPED_TRACE("frame " + std::to_string(++frame));
    marine.hitPoints = hitPoints;
    marine.beingHealed = healed;
    step(*server, view(Races::Terran, {marine}), frame);
    EXPECT_EQ(Broodwar->getUnit(0)->isBeingHealed(), healed);
  }
}

// A Larva that hatches a Drone: the Drone completes the frame after it is born, and the Egg not at all.
TEST(SeatServer, AMorphedUnitCompletesAfterItsMorph) {
  const auto server = serve(view(Races::Zerg, {unit(1, UnitTypes::Zerg_Larva, 1, 20, 20)}));
  ASSERT_TRUE(server);
  namespace E = EventType;
  EXPECT_EQ(events({E::UnitComplete, E::UnitMorph}), (Told{{E::UnitComplete, 0}}));
  seat::UnitState egg = unit(1, UnitTypes::Zerg_Egg, 1, 20, 20),
                  drone = unit(1, UnitTypes::Zerg_Drone, 1, 20, 20);
  egg.morphing = true;  // our host's Egg reads finished: the server takes what morphs for unfinished
  const Told morph = {{E::UnitMorph, 0}}, complete = {{E::UnitComplete, 0}}, none;
  const struct {
    seat::UnitState state;
    const Told& told;
  } frames[] = {{egg, morph}, {egg, none}, {drone, morph}, {drone, complete}, {drone, none}};
  int frame = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(++frame));
    step(*server, view(Races::Zerg, {f.state}), frame);
    EXPECT_EQ(events({E::UnitComplete, E::UnitMorph}), f.told);
    EXPECT_EQ(Broodwar->getUnit(0)->isCompleted(), !f.state.morphing);
  }
}

}  // namespace
