/*
 * Builds the world a match starts from. newMatchWorld seeds the generator, shuffles the start
 * locations, creates the neutral player and the others, and spawns the resources; placeStart then
 * gives each player its units and supply. Spawning comes before the final clearing of events and
 * the first vision count, which both depend on the units being in place.
 */
#include "sim/engine/match_setup.h"

#include <BWAPI/GameConstants.h>

#include <stdexcept>

#include "sim/engine/construction.h"
#include "sim/engine/vision.h"

namespace sim::engine {
namespace {

namespace UT = BWAPI::UnitTypes;
namespace R = BWAPI::Races;
namespace GC = BWAPI::GameConstants;

struct StartKit {
  UnitType townHall, worker;
};

// Any race other than Zerg or Protoss gets the Terran kit, while player.race stays as it was
// passed in.
StartKit kitOf(BWAPI::Race race) {
  if (race == R::Zerg) return {UT::Zerg_Hatchery, UT::Zerg_Drone};
  if (race == R::Protoss) return {UT::Protoss_Nexus, UT::Protoss_Probe};
  return {UT::Terran_Command_Center, UT::Terran_SCV};
}

void placeStart(World& world, PlayerState& player) {
  const StartKit kit = kitOf(player.race);
  Unit& hall =
      spawnUnit(world, kit.townHall, player.id, buildingCentre(kit.townHall, player.startLocation), true);
  const Box box = boxOf(hall);
  const Position centre = hall.position;
  // Workers stand in a row under the town hall, the side away from nothing in particular.
  for (int i = 0; i < GC::StartingWorkers; ++i) {
    // With four workers the offsets from the centre are -36, -12, 12 and 36, so the row is
    // centred, its top edge 4 pixels below the hall's box.
    const Position p{centre.x - 36 + 24 * i, box.bottom + kit.worker.dimensionUp() + 4};
    spawnUnit(world, kit.worker, player.id, p, true);
    player.supplyUsed += kit.worker.supplyRequired();
  }
  int provided = kit.townHall.supplyProvided();
  if (player.race == R::Zerg) {
    spawnUnit(world, UT::Zerg_Overlord, player.id, {centre.x, box.top - 24}, true);
    provided += UT::Zerg_Overlord.supplyProvided();
    const int hallId = hall.id;
    for (int i = 0; i < 3; ++i) {
      Unit& larva =
          spawnUnit(world, UT::Zerg_Larva, player.id, {centre.x - 32 + 32 * i, box.bottom + 10}, true);
      // Ties the larva to its hall by id, the form in which producer is stored.
      larva.engine->producer = hallId;
      larva.order = BWAPI::Orders::Larva;
    }
    world.units[hallId].engine->larvaTimer = GC::LarvaSpawnFrames;
    spreadCreep(world, world.units[hallId]);
  }
  // Keeps the uncapped sum beside the capped supplyTotal, so that later gains and losses can be
  // worked out from the true figure.
  world.engine->supplyProvided[player.id] = provided;
  player.supplyTotal = std::min(GC::SupplyCap, provided);
}

}  // namespace

World newMatchWorld(const maps::MapData& data, const std::vector<BWAPI::Race>& races, std::uint64_t seed) {
  // Checked first, because starts[i] below would otherwise run past the end.
  if (races.size() > data.map.startLocations.size())
    throw std::invalid_argument("the map has " + std::to_string(data.map.startLocations.size()) +
                                " start locations for " + std::to_string(races.size()) + " players");
  World world;
  world.map = data.map;
  world.map.creep.assign(std::size_t(world.map.width) * world.map.height, 0);
  world.engine->random = seed;
  world.engine->fogOfWar = true;
  // Room for the highest id up front keeps Unit references, such as hall in placeStart, valid
  // while more units are spawned.
  world.units.reserve(std::size_t(MaxUnitId) + 1);
  // Slot 0 is filled because id 0 stands for no unit.
  world.units.resize(1);

  // Which start location each player gets: a seeded shuffle.
  std::vector<BWAPI::TilePosition> starts = world.map.startLocations;
  // Swaps each place from the last down with a random one at or before it; four locations take
  // three draws. It needs the seed set above, so equal seeds give equal starts.
  for (std::size_t i = starts.size(); i > 1; --i) std::swap(starts[i - 1], starts[nextRandom(world) % i]);

  const std::size_t tiles = std::size_t(world.map.width) * world.map.height;
  // Added first, so each later player's index equals its id.
  PlayerState& neutral = world.players.emplace_back();
  neutral.id = NeutralPlayer;
  neutral.explored.assign(tiles, 0);
  neutral.visible.assign(tiles, 0);
  for (std::size_t i = 0; i < races.size(); ++i) {
    PlayerState& player = world.players.emplace_back();
    player.id = int(i) + 1;
    player.race = races[i];
    player.minerals = GC::StartingMinerals;
    player.gas = GC::StartingGas;
    player.startLocation = starts[i];
    player.explored.assign(tiles, 0);
    player.visible.assign(tiles, 0);
    for (std::size_t j = 0; j < races.size(); ++j)
      if (j != i) player.enemies.insert(int(j) + 1);
  }
  for (const maps::Resource& r : data.minerals) {
    Unit& field = spawnUnit(world, UT::Resource_Mineral_Field, NeutralPlayer,
                            buildingCentre(UT::Resource_Mineral_Field, r.tile), true);
    field.resources = r.amount;
  }
  for (const maps::Resource& r : data.geysers) {
    Unit& geyser = spawnUnit(world, UT::Resource_Vespene_Geyser, NeutralPlayer,
                             buildingCentre(UT::Resource_Vespene_Geyser, r.tile), true);
    geyser.resources = r.amount;
  }
  for (PlayerState& player : world.players)
    if (player.id != NeutralPlayer) placeStart(world, player);
  world.events.clear();
  updateVision(world);
  return world;
}

}  // namespace sim::engine
