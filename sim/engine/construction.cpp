// Construction: Terran SCVs build over the build time while they stay, Drones
// turn into their building, Probes start a warp and walk away; add-ons grow
// beside their parent. Also creep and Pylon power.

#include "sim/engine/construction.h"

#include <BWAPI/GameConstants.h>

#include "sim/engine/abilities.h"
#include "sim/engine/movement.h"
#include "sim/engine/orders.h"

namespace sim::engine {
namespace {

namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;
namespace GC = BWAPI::GameConstants;
namespace R = BWAPI::Races;

bool creepAt(const World& world, int tx, int ty) {
  const std::size_t i = std::size_t(ty) * world.map.width + tx;
  return i < world.map.creep.size() && world.map.creep[i] != 0;
}

bool buildableAt(const World& world, int tx, int ty) {
  const std::size_t i = std::size_t(ty) * world.map.width + tx;
  return i < world.map.buildable.size() && world.map.buildable[i] != 0;
}

bool overlaps(TilePosition a, UnitType ta, TilePosition b, UnitType tb) {
  return a.x < b.x + tb.tileWidth() && b.x < a.x + ta.tileWidth() && a.y < b.y + tb.tileHeight() &&
         b.y < a.y + ta.tileHeight();
}

Unit* geyserAt(World& world, TilePosition tile) {
  for (Unit& unit : world.units)
    if (unit.id && unit.alive && unit.type == UT::Resource_Vespene_Geyser &&
        buildingTopLeft(unit.type, unit.position) == tile)
      return &unit;
  return nullptr;
}

bool isPowered(World& world, int owner, UnitType type, Position centre) {
  for (const Unit& pylon : world.units)
    if (pylon.id && pylon.alive && pylon.owner == owner && pylon.type == UT::Protoss_Pylon &&
        pylon.completed && GC::inPsiField(centre.x - pylon.position.x, centre.y - pylon.position.y))
      return true;
  (void)type;
  return false;
}

void startHitPoints(Unit& building) {
  building.engine->hitPoints256 =
      building.type.maxHitPoints() * 256 * GC::BuildingStartHitPointsPercent / 100;
  building.hitPoints = std::max(1, building.engine->hitPoints256 / 256);
}

}  // namespace

bool siteIsLegal(World& world, UnitType type, TilePosition tile, int builder) {
  const Map& map = world.map;
  if (tile.x < 0 || tile.y < 0 || tile.x + type.tileWidth() > map.width ||
      tile.y + type.tileHeight() > map.height)
    return false;
  if (type.isRefinery()) return geyserAt(world, tile) != nullptr;
  const bool zerg = type.race() == R::Zerg;
  for (int ty = tile.y; ty < tile.y + type.tileHeight(); ++ty)
    for (int tx = tile.x; tx < tile.x + type.tileWidth(); ++tx) {
      if (!buildableAt(world, tx, ty)) return false;
      if (type.has(BWAPI::RequiresCreep) && !creepAt(world, tx, ty)) return false;
      if (!zerg && creepAt(world, tx, ty)) return false;
    }
  // Standing buildings block; mobile units are pushed aside as the game does.
  for (const Unit& other : world.units) {
    if (!other.id || !other.alive || other.id == builder || !isObstacle(other)) continue;
    if (overlaps(tile, type, buildingTopLeft(other.type, other.position), other.type)) return false;
  }
  if (type.isResourceDepot()) {
    for (const Unit& resource : world.units) {
      if (!resource.id || !resource.alive) continue;
      const TilePosition rt = buildingTopLeft(resource.type, resource.position);
      if (resource.type.isMineralField() && GC::townHallTooCloseToMinerals(tile, rt)) return false;
      const bool geyser = resource.type == UT::Resource_Vespene_Geyser || resource.type.isRefinery();
      if (geyser && GC::townHallTooCloseToGeyser(tile, rt)) return false;
    }
  }
  if (type.has(BWAPI::RequiresPsi)) {
    const Unit* worker = findUnit(world, builder);
    if (!worker || !isPowered(world, worker->owner, type, buildingCentre(type, tile))) return false;
  }
  return true;
}

void placeBuilding(World& world, Unit& worker) {
  UnitState& e = *worker.engine;
  const UnitType type = e.buildType;
  const TilePosition tile = e.buildTile;
  PlayerState* player = findPlayer(world, worker.owner);
  if (!player || !siteIsLegal(world, type, tile, worker.id) || player->minerals < type.mineralPrice() ||
      player->gas < type.gasPrice()) {
    becomeIdle(world, worker);
    return;
  }
  player->minerals -= type.mineralPrice();
  player->gas -= type.gasPrice();
  noteStarted(world, worker.owner, type);
  Unit* geyser = type.isRefinery() ? geyserAt(world, tile) : nullptr;
  const int geyserId = geyser ? geyser->id : 0;
  const int geyserResources = geyser ? geyser->resources : 0;
  if (geyser) removeUnit(world, *geyser, Removal::Hidden);
  const Position centre = buildingCentre(type, tile);
  world.engine->powerDirty = true;

  if (type.race() == R::Zerg) {
    // The Drone itself becomes the building; its supply is freed.
    const int workerId = worker.id;
    becomeIdle(world, worker);
    Unit& building = world.units[workerId];
    player->supplyUsed -= building.type.supplyRequired();
    building.type = type;
    building.position = centre;
    *building.engine = UnitState{};
    building.engine->x = centre.x;
    building.engine->y = centre.y;
    building.engine->placed = true;
    building.engine->fromWorker = true;
    building.engine->producer = geyserId;
    building.resources = geyserResources;
    building.completed = false;
    building.flags = UnitFlags{};
    building.flags.morphing = building.flags.beingConstructed = true;
    building.buildType = type;
    building.order = O::IncompleteMorphing;
    startHitPoints(building);
    markObstacle(world, building, true);
    return;
  }

  const int workerId = worker.id;
  Unit& building = spawnUnit(world, type, worker.owner, centre, false);
  building.resources = geyserResources;
  building.engine->producer = geyserId;
  startHitPoints(building);
  Unit& builder = world.units[workerId];
  if (type.race() == R::Protoss) {
    building.order = O::IncompleteWarping;
    becomeIdle(world, builder);
    return;
  }
  building.order = O::IncompleteBuilding;
  building.engine->builder = workerId;
  building.buildUnit = workerId;
  builder.engine->activity = Activity::Construct;
  builder.engine->goalUnit = building.id;
  builder.order = O::ConstructingBuilding;
  builder.buildUnit = building.id;
  builder.target = builder.orderTarget = building.id;
  stopMoving(builder);
}

void updateConstruction(World& world, Unit& unit) {
  UnitState& e = *unit.engine;
  const bool terranBuilding = unit.type.race() == R::Terran && !unit.type.isAddon() && !e.morphFrom.isValid();
  if (terranBuilding) {
    const Unit* builder = findUnit(world, e.builder);
    const bool attended =
        builder && builder->engine->activity == Activity::Construct && builder->engine->goalUnit == unit.id;
    unit.flags.beingConstructed = attended;
    if (!attended) return;
  }
  if (unit.flags.unpowered) return;
  const int buildTime = std::max(1, unit.type.buildTime());
  ++e.progress;
  if (!e.morphFrom.isValid()) {
    const int max256 = unit.type.maxHitPoints() * 256;
    // In 64 bits: a mineral field's 100000 hit points pass INT_MAX here.
    const int perFrame = int(
        (static_cast<long long>(max256) * (100 - GC::BuildingStartHitPointsPercent) / 100 + buildTime - 1) /
        buildTime);
    e.hitPoints256 = std::min(max256, e.hitPoints256 + perFrame);
    unit.hitPoints = std::max(1, e.hitPoints256 / 256);
  }
  if (e.progress >= buildTime) finishBuilding(world, unit);
}

void finishBuilding(World& world, Unit& building) {
  UnitState& e = *building.engine;
  const int before = providedSupply(building);
  const UnitType from = e.morphFrom;
  building.completed = true;
  building.flags.beingConstructed = building.flags.morphing = false;
  building.buildType = UT::None;
  building.buildUnit = 0;
  building.order = idleOrder(building.type, true);
  if (from.isValid()) {
    // Keep the share of hit points across the change of type.
    building.hitPoints =
        std::max(1, building.hitPoints * building.type.maxHitPoints() / std::max(1, from.maxHitPoints()));
    e.morphFrom = UT::None;
  } else {
    building.hitPoints = building.type.maxHitPoints();
  }
  giveStartingEnergy(building);
  addSupplyProvided(world, building.owner, providedSupply(building) - before);
  noteFinished(world, building.owner, building.type);
  if (Unit* builder = findUnit(world, e.builder); builder &&
                                                  builder->engine->activity == Activity::Construct &&
                                                  builder->engine->goalUnit == building.id) {
    builder->engine->activity = Activity::Idle;
    becomeIdle(world, *builder);
  }
  e.builder = 0;
  if (building.type.isAddon()) {
    if (Unit* parent = findUnit(world, e.producer); parent && parent->addon == building.id) {
      parent->flags.constructing = false;
      parent->buildType = UT::None;
      parent->order = idleOrder(parent->type, true);
    }
  }
  if (building.type.has(BWAPI::ProducesCreep)) spreadCreep(world, building);
  if (building.type.has(BWAPI::ProducesLarva) && e.larvaTimer <= 0) e.larvaTimer = GC::LarvaSpawnFrames;
  world.engine->powerDirty = true;
}

void spreadCreep(World& world, const Unit& source) {
  Map& map = world.map;
  map.creep.resize(std::size_t(map.width) * map.height, 0);
  const int rx = GC::CreepRadiusX / 32 + 1, ry = GC::CreepRadiusY / 32 + 1;
  const int cx = source.position.x / 32, cy = source.position.y / 32;
  for (int ty = cy - ry; ty <= cy + ry; ++ty)
    for (int tx = cx - rx; tx <= cx + rx; ++tx)
      if (map.insideTile(tx, ty) &&
          GC::inCreepOval(tx * 32 + 16 - source.position.x, ty * 32 + 16 - source.position.y))
        map.creep[std::size_t(ty) * map.width + tx] = 1;
}

void updatePower(World& world) {
  if (!world.engine->powerDirty) return;
  world.engine->powerDirty = false;
  for (Unit& unit : world.units) {
    if (!unit.id || !unit.alive || !unit.type.has(BWAPI::RequiresPsi)) continue;
    unit.flags.unpowered = !isPowered(world, unit.owner, unit.type, unit.position);
  }
}

}  // namespace sim::engine
