#include "host/world_channel.h"

#include <BWAPI/GameConstants.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "sim/compensation.h"
#include "sim/engine/engine_state.h"

namespace host {

void PayloadWriter::put(const void* data, std::size_t n) {
  if (n > capacity_ - size_) throw std::runtime_error("a round's world does not fit the channel");
  std::memcpy(at_ + size_, data, n);
  size_ += n;
}

void PayloadReader::get(void* data, std::size_t n) {
  if (n > size_ - used_) throw std::runtime_error("the channel's payload ends early");
  std::memcpy(data, at_ + used_, n);
  used_ += n;
}

std::size_t PayloadReader::getCount(std::size_t itemBytes) {
  const std::int32_t n = getInt();
  if (n < 0 || std::size_t(n) > (size_ - used_) / itemBytes)
    throw std::runtime_error("the channel's payload ends early");
  return std::size_t(n);
}

namespace {

UnitWire wire(const sim::UnitState& u) {
  UnitWire w{};
  w.id = u.id;
  w.type = u.type.id();
  w.owner = u.owner;
  w.x = u.position.x;
  w.y = u.position.y;
  w.hitPoints = u.hitPoints;
  w.shields = u.shields;
  w.energy = u.energy;
  w.resources = u.resources;
  w.order = u.order.id();
  w.target = u.target;
  w.orderTarget = u.orderTarget;
  w.loadedIn = u.loadedIn;
  w.addon = u.addon;
  w.buildUnit = u.buildUnit;
  w.buildType = u.buildType.id();
  w.remainingResearchTime = u.remainingResearchTime;
  w.researchTech = u.researchTech.id();
  w.researchUpgrade = u.researchUpgrade.id();
  std::uint32_t bits = (u.completed ? 1u : 0u) | (u.alive ? 2u : 0u);
  for (std::size_t i = 0; i < sim::unitFlagNames.size(); ++i)
    if (u.flags.*sim::unitFlagNames[i].member) bits |= 4u << i;
  w.bits = bits;
  // The rules read only how long the production queue is and whether one is in training.
  w.trainee = u.engine->trainee;
  w.queueCount = std::int32_t(u.engine->queue.size());
  for (std::size_t i = 0; i < 8 && i < u.engine->queue.size(); ++i) w.queue[i] = u.engine->queue[i].id();
  return w;
}

void unwire(const UnitWire& w, sim::UnitState& u) {
  u.id = w.id;
  u.type = BWAPI::UnitType(w.type);
  u.owner = w.owner;
  u.position = {w.x, w.y};
  u.hitPoints = w.hitPoints;
  u.shields = w.shields;
  u.energy = w.energy;
  u.resources = w.resources;
  u.order = BWAPI::Order(w.order);
  u.target = w.target;
  u.orderTarget = w.orderTarget;
  u.loadedIn = w.loadedIn;
  u.addon = w.addon;
  u.buildUnit = w.buildUnit;
  u.buildType = BWAPI::UnitType(w.buildType);
  u.remainingResearchTime = w.remainingResearchTime;
  u.researchTech = BWAPI::TechType(w.researchTech);
  u.researchUpgrade = BWAPI::UpgradeType(w.researchUpgrade);
  u.completed = (w.bits & 1u) != 0;
  u.alive = (w.bits & 2u) != 0;
  for (std::size_t i = 0; i < sim::unitFlagNames.size(); ++i)
    u.flags.*sim::unitFlagNames[i].member = (w.bits & (4u << i)) != 0;
  u.engine->trainee = w.trainee;
  const std::size_t count = std::size_t(std::max(0, std::min(w.queueCount, 1024)));
  u.engine->queue.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    u.engine->queue[i] = BWAPI::UnitType(i < 8 ? w.queue[i] : BWAPI::UnitTypes::None.id());
}

template <class Set>
void putIds(const Set& set, PayloadWriter& out) {
  out.putInt(std::int32_t(set.size()));
  for (const auto& v : set) {
    if constexpr (requires { v.id(); })
      out.putInt(v.id());
    else
      out.putInt(v);
  }
}

void readRows(std::vector<std::uint8_t>& grid, int width, int height, PayloadReader& in) {
  grid.resize(std::size_t(width) * std::size_t(height));
  const std::size_t rows = in.getCount(sizeof(std::int32_t) + std::size_t(width));
  for (std::size_t r = 0; r < rows; ++r) {
    const std::int32_t row = in.getInt();
    if (row < 0 || row >= height) throw std::runtime_error("the channel names a row outside the map");
    in.get(grid.data() + std::size_t(row) * std::size_t(width), std::size_t(width));
  }
}

}  // namespace

void WorldSender::rows(const std::vector<std::uint8_t>& grid, std::vector<std::uint8_t>& last, int width,
                       PayloadWriter& out) {
  const std::size_t w = std::size_t(width);
  const std::size_t height = w == 0 ? 0 : grid.size() / w;
  last.resize(height * w, 0);
  const std::size_t count = out.mark();
  if (std::memcmp(grid.data(), last.data(), height * w) == 0) return;
  std::int32_t changed = 0;
  for (std::size_t r = 0; r < height; ++r) {
    if (std::memcmp(&grid[r * w], &last[r * w], w) == 0) continue;
    out.putInt(std::int32_t(r));
    out.put(&grid[r * w], w);
    std::memcpy(&last[r * w], &grid[r * w], w);
    ++changed;
  }
  out.patch(count, changed);
}

void UnitWires::update(const sim::World& world) {
  static std::atomic<std::uint64_t> serials{0};
  serial_ = ++serials;
  const std::size_t before = wires_.size();
  wires_.resize(world.units.size(), UnitWire{});
  changedAt_.resize(world.units.size(), serial_);
  for (std::size_t id = 0; id < world.units.size(); ++id) {
    const sim::UnitState& u = world.units[id];
    UnitWire& last = wires_[id];
    if (!u.alive && last.id == u.id && (last.bits & 2u) == 0 && id != 0 && id < before) continue;
    const UnitWire now = wire(u);
    if (id < before && std::memcmp(&now, &last, sizeof now) == 0) continue;
    last = now;
    changedAt_[id] = serial_;
  }
}

namespace {

// The room an add-on takes beside a building of the player that can take
// one: the add-on rule reads the creep there, seen or not.
void addRoom(const sim::UnitState& u, std::vector<sim::TileRect>& rooms) {
  // The largest add-on each type builds, in tiles (0 for none).
  static const std::vector<std::pair<int, int>> largest = [] {
    std::vector<std::pair<int, int>> out(std::size_t(BWAPI::tables::UnitTypeIdCount), {0, 0});
    for (int id = 0; id < BWAPI::tables::UnitTypeIdCount; ++id) {
      const BWAPI::UnitType addon(id);
      const int parent = addon.whatBuilds().id();
      if (!addon.isAddon() || parent < 0 || parent >= BWAPI::tables::UnitTypeIdCount) continue;
      auto& [w, h] = out[std::size_t(parent)];
      w = std::max(w, addon.tileWidth());
      h = std::max(h, addon.tileHeight());
    }
    return out;
  }();
  const int type = u.type.id();
  if (!u.type.has(BWAPI::CanBuildAddon) || type < 0 || type >= BWAPI::tables::UnitTypeIdCount) return;
  const auto [w, h] = largest[std::size_t(type)];
  if (w == 0) return;
  const BWAPI::TilePosition at = BWAPI::GameConstants::addonTile(sim::tilePositionOf(u));
  rooms.push_back({at.x, at.y, at.x + w - 1, at.y + h - 1});
}

// A slot that says only that a unit had this id: its handle, kept by the bot,
// answers the type last seen (which the view keeps) and the neutral owner.
UnitWire blank(std::int32_t id) {
  static const UnitWire none = [] {
    UnitWire w{};
    w.type = w.buildType = BWAPI::UnitTypes::None.id();
    w.order = BWAPI::Orders::None.id();
    w.researchTech = BWAPI::TechTypes::None.id();
    w.researchUpgrade = BWAPI::UpgradeTypes::None.id();
    for (std::int32_t& q : w.queue) q = BWAPI::UnitTypes::None.id();
    return w;
  }();
  UnitWire w = none;
  w.id = id;
  return w;
}

}  // namespace

UnitWire WorldSender::slotFor(const sim::World& world, const UnitWire& full, std::size_t id) const {
  const sim::UnitState& u = world.units[id];
  if (u.id != std::int32_t(id) || id == 0) return UnitWire{};
  const auto link = [&](std::int32_t other) {
    return other > 0 && std::size_t(other) < access_.size() && access_[std::size_t(other)] == Access::Reached
               ? other
               : 0;
  };
  const Access access = access_[id];
  if (u.owner == player_ || access != Access::None) {
    UnitWire w = full;
    // Links to units out of reach answer nothing, so their ids stay here.
    w.target = link(w.target);
    w.orderTarget = link(w.orderTarget);
    w.loadedIn = link(w.loadedIn);
    w.addon = link(w.addon);
    w.buildUnit = link(w.buildUnit);
    if (u.owner == player_) return w;
    // Of another player's unit the view tells neither its research nor its
    // queue; what it carries and what is left of a resource it tells, as the
    // real framework does.
    const UnitWire none = blank(w.id);
    w.researchTech = none.researchTech;
    w.researchUpgrade = none.researchUpgrade;
    w.trainee = 0;
    w.queueCount = 0;
    std::copy(std::begin(none.queue), std::end(none.queue), std::begin(w.queue));
    return w;
  }
  // The rules judge a town hall's site by every resource there is (a geyser
  // under a gas building too): those, as type and place alone, a gas building
  // as the geyser it stands on (the same box and place), so that whose gas is
  // taken stays unknown.
  if (u.exists() && (u.type.isMineralField() || u.type.isRefinery() ||
                     u.type == BWAPI::UnitTypes::Resource_Vespene_Geyser)) {
    UnitWire w = blank(full.id);
    w.type = u.type.isRefinery() ? BWAPI::UnitTypes::Resource_Vespene_Geyser.id() : full.type;
    w.x = full.x;
    w.y = full.y;
    w.bits = 2u;  // alive, and unfinished, so that no view can take it for a unit it sees
    return w;
  }
  return known_[id] != 0 ? blank(full.id) : UnitWire{};
}

void WorldSender::write(const sim::World& world, const UnitWires& units,
                        const std::vector<WorldEventEntry>& events, PayloadWriter& out) {
  const sim::Map& map = world.map;
  const std::size_t tiles = std::size_t(map.width) * std::size_t(map.height);
  out.putInt(started_ ? 0 : 1);
  if (!started_) {
    out.putInt(map.width);
    out.putInt(map.height);
    out.putInt(world.replay ? 1 : 0);
    std::vector<std::uint8_t> walk(tiles * 16, 0), build(tiles, 0);
    for (std::size_t i = 0; i < walk.size() && i < map.walkable.size(); ++i) walk[i] = map.walkable[i];
    for (std::size_t i = 0; i < build.size() && i < map.buildable.size(); ++i) build[i] = map.buildable[i];
    out.put(walk.data(), walk.size());
    out.put(build.data(), build.size());
    out.putInt(std::int32_t(map.startLocations.size()));
    for (const BWAPI::TilePosition& t : map.startLocations) {
      out.putInt(t.x);
      out.putInt(t.y);
    }
    out.putInt(std::int32_t(world.players.size()));
    for (const sim::PlayerState& p : world.players) out.putInt(p.id);
    started_ = true;
  }
  std::vector<std::uint8_t> grid;
  auto sized = [&](const std::vector<std::uint8_t>& g) -> const std::vector<std::uint8_t>& {
    if (g.size() == tiles) return g;
    grid.assign(tiles, 0);
    for (std::size_t i = 0; i < tiles && i < g.size(); ++i) grid[i] = g[i];
    return grid;
  };
  // What the player reaches now: its own units and those it sees, and the
  // units of this round's events (a destroyed one as it stood).
  const sim::PlayerState* viewer = world.player(player_);
  const std::vector<UnitWire>& full = units.wires();
  const std::size_t slots = std::min(full.size(), world.units.size());
  access_.assign(slots, Access::None);
  rooms_.clear();
  for (std::size_t id = 1; id < slots; ++id) {
    const sim::UnitState& u = world.units[id];
    if (!u.exists()) continue;
    if (sim::visibleTo(map, viewer, player_, u)) access_[id] = Access::Reached;
    if (u.owner == player_) addRoom(u, rooms_);
  }
  for (const WorldEventEntry& e : events)
    if (e.unit > 0 && std::size_t(e.unit) < slots && access_[std::size_t(e.unit)] == Access::None)
      access_[std::size_t(e.unit)] = Access::Told;
  // Creep where the player sees, and in its add-on rooms.
  static const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t>& sight = viewer ? viewer->visible : none;
  creepSeen_.assign(tiles, 0);
  const std::size_t both = std::min({tiles, map.creep.size(), sight.size()});
  const std::uint8_t *creep = map.creep.data(), *seen = sight.data();
  std::uint8_t* kept = creepSeen_.data();
  // Both grids hold 0 or 1 a tile: eight tiles at a time.
  std::size_t i = 0;
  for (; i + 8 <= both; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, creep + i, 8);
    std::memcpy(&b, seen + i, 8);
    a &= b;
    std::memcpy(kept + i, &a, 8);
  }
  for (; i < both; ++i) kept[i] = std::uint8_t(creep[i] & seen[i]);
  for (const sim::TileRect& room : rooms_)
    for (int ty = std::max(room.y0, 0); ty <= std::min(room.y1, map.height - 1); ++ty)
      for (int tx = std::max(room.x0, 0); tx <= std::min(room.x1, map.width - 1); ++tx)
        creepSeen_[map.tileIndex(tx, ty)] = map.hasCreep(tx, ty) ? 1 : 0;
  rows(creepSeen_, creep_, map.width, out);
  for (const sim::PlayerState& p : world.players) {
    // Of another player, only what its Player answers: race, start and enemies.
    const bool own = p.id == player_;
    const std::int32_t fixed[] = {p.race.id(),
                                  own ? p.minerals : 0,
                                  own ? p.gas : 0,
                                  own ? p.supplyTotal : 0,
                                  own ? p.supplyUsed : 0,
                                  p.startLocation.x,
                                  p.startLocation.y};
    out.put(fixed, sizeof fixed);
    putIds(p.enemies, out);
    if (!own) {
      out.putInt(0);
      out.putInt(0);
      continue;
    }
    putIds(p.researched, out);
    out.putInt(std::int32_t(p.upgrades.size()));
    for (const auto& [upgrade, level] : p.upgrades) {
      out.putInt(upgrade.id());
      out.putInt(level);
    }
    rows(sized(p.explored), explored_, map.width, out);
    rows(sized(p.visible), visible_, map.width, out);
  }
  known_.resize(std::max(known_.size(), slots), 0);
  units_.resize(std::max(units_.size(), slots), UnitWire{});
  lastAccess_.resize(std::max(lastAccess_.size(), slots), Access::None);
  // A slot's part is made of its wire, its reach and its links' reach: made
  // again only when one of them changed.
  const auto reachMoved = [&](std::int32_t id) {
    return id > 0 && std::size_t(id) < slots && access_[std::size_t(id)] != lastAccess_[std::size_t(id)];
  };
  // Every slot whose part for this player changed since the last round; a
  // unit that went out of reach is sent again as what stays of it.
  const std::size_t count = out.mark();
  const std::size_t changed = out.mark();
  std::int32_t sent = 0;
  for (std::size_t id = 0; id < slots; ++id) {
    const UnitWire& source = full[id];
    if (units.changedAt(id) <= lastSerial_ && access_[id] == lastAccess_[id] && !reachMoved(source.target) &&
        !reachMoved(source.orderTarget) && !reachMoved(source.loadedIn) && !reachMoved(source.addon) &&
        !reachMoved(source.buildUnit))
      continue;
    if (access_[id] != Access::None) known_[id] = 1;
    const UnitWire w = slotFor(world, source, id);
    if (w.id != 0) sentSlots_ = std::max(sentSlots_, id + 1);
    if (std::memcmp(&w, &units_[id], sizeof(UnitWire)) == 0) continue;
    units_[id] = w;
    out.putInt(std::int32_t(id));
    out.put(&w, sizeof(UnitWire));
    ++sent;
  }
  std::copy(access_.begin(), access_.end(), lastAccess_.begin());
  lastSerial_ = units.serial();
  out.patch(count, std::int32_t(sentSlots_));
  out.patch(changed, sent);
  out.putInt(std::int32_t(events.size()));
  for (const WorldEventEntry& e : events) out.put(&e, sizeof e);
}

std::vector<WorldEventEntry> WorldReplica::apply(int frame, PayloadReader& in) {
  sim::Map& map = world_.map;
  if (in.getInt() == 1) {
    map.width = in.getInt();
    map.height = in.getInt();
    if (map.width <= 0 || map.height <= 0 || map.width > 1024 || map.height > 1024)
      throw std::runtime_error("the channel's map has no size");
    world_.replay = in.getInt() != 0;
    const std::size_t tiles = std::size_t(map.width) * std::size_t(map.height);
    map.walkable.resize(tiles * 16);
    map.buildable.resize(tiles);
    in.get(map.walkable.data(), map.walkable.size());
    in.get(map.buildable.data(), map.buildable.size());
    map.startLocations.resize(in.getCount(8));
    for (BWAPI::TilePosition& t : map.startLocations) {
      t.x = in.getInt();
      t.y = in.getInt();
    }
    world_.players.resize(in.getCount(4));
    for (sim::PlayerState& p : world_.players) p.id = in.getInt();
    world_.keepOrderLog = false;
    world_.frame = frame;
    started_ = true;
  }
  if (!started_) throw std::runtime_error("the channel's first round carries no map");
  if (frame != world_.frame) {
    // The host stepped: the orders given in the last frame are applied or gone.
    sim::endCompensation(world_);
    world_.pendingOrders.clear();
    world_.printed.clear();
    world_.frame = frame;
  }
  readRows(map.creep, map.width, map.height, in);
  for (sim::PlayerState& p : world_.players) {
    std::int32_t fixed[7];
    in.get(fixed, sizeof fixed);
    p.race = BWAPI::Race(fixed[0]);
    p.minerals = fixed[1];
    p.gas = fixed[2];
    p.supplyTotal = fixed[3];
    p.supplyUsed = fixed[4];
    p.startLocation = {fixed[5], fixed[6]};
    p.enemies.clear();
    for (std::size_t n = in.getCount(4); n > 0; --n) p.enemies.insert(in.getInt());
    p.researched.clear();
    for (std::size_t n = in.getCount(4); n > 0; --n) p.researched.insert(BWAPI::TechType(in.getInt()));
    p.upgrades.clear();
    for (std::size_t n = in.getCount(8); n > 0; --n) {
      const BWAPI::UpgradeType upgrade(in.getInt());
      p.upgrades[upgrade] = in.getInt();
    }
    if (p.id != player_) continue;
    readRows(p.explored, map.width, map.height, in);
    readRows(p.visible, map.width, map.height, in);
  }
  const std::int32_t slots = in.getInt();
  if (slots < 0 || slots > sim::MaxUnitId + 2) throw std::runtime_error("the channel names too many units");
  // The host never takes a slot back: it sends what stays of it instead.
  if (std::size_t(slots) < world_.units.size()) throw std::runtime_error("the channel drops unit slots");
  world_.units.resize(std::size_t(slots));
  for (std::size_t n = in.getCount(sizeof(std::int32_t) + sizeof(UnitWire)); n > 0; --n) {
    const std::int32_t id = in.getInt();
    UnitWire w{};
    in.get(&w, sizeof w);
    if (id < 0 || id >= slots) throw std::runtime_error("the channel names a unit outside its slots");
    unwire(w, world_.units[std::size_t(id)]);
  }
  std::vector<WorldEventEntry> events(in.getCount(sizeof(WorldEventEntry)));
  for (WorldEventEntry& e : events) in.get(&e, sizeof e);
  return events;
}

}  // namespace host
