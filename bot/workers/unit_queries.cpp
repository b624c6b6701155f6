#include "workers/unit_queries.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "host/game_interface.h"

struct EventQueries::Snapshot {
  struct Entry {
    BWAPI::Unit* unit;
    BWAPI::Position position;
    bool loaded;
    bool geyser;
  };

  explicit Snapshot(BWAPI::Game* g) : game(g) {}

  BWAPI::Game* game;
  std::optional<std::vector<BWAPI::Unit*>> own, enemies;
  std::optional<std::vector<Entry>> pool;  // own units and accessible resources, handle order
  // Pool indices by square of BucketSize pixels, each in ascending order.
  std::vector<std::vector<int>> buckets;
  int columns = 0, rows = 0;
  std::vector<std::int8_t> ownBuildingOnTile;  // -1 not asked yet
  // Own units by type id; types change within an event only by an accepted morph (morphUnit).
  std::optional<std::vector<int>> ownCounts;
};

namespace {

using Snapshot = EventQueries::Snapshot;

// 640 pixels: the radius of every "near" question.
constexpr double NearRadius = 640.0;
constexpr int BucketSize = 256;  // pixels

Snapshot* activeSnapshot = nullptr;

std::vector<BWAPI::Unit*> sortedHandles(BWAPI::UnitView view) {
  std::vector<BWAPI::Unit*> units(view.begin(), view.end());
  std::sort(units.begin(), units.end(), std::less<BWAPI::Unit*>{});
  units.erase(std::unique(units.begin(), units.end()), units.end());
  return units;
}

// The event's snapshot for game, or a fresh one owned by the caller outside an event.
class SnapshotUse {
 public:
  explicit SnapshotUse(BWAPI::Game* game) {
    if (activeSnapshot != nullptr && activeSnapshot->game == game) {
      snapshot_ = activeSnapshot;
    } else {
      owned_ = std::make_unique<Snapshot>(game);
      snapshot_ = owned_.get();
    }
  }
  Snapshot& operator*() const { return *snapshot_; }
  Snapshot* operator->() const { return snapshot_; }
  bool shared() const { return owned_ == nullptr; }

 private:
  Snapshot* snapshot_ = nullptr;
  std::unique_ptr<Snapshot> owned_;
};

const std::vector<BWAPI::Unit*>& ownOf(Snapshot& s) {
  if (!s.own) s.own = sortedHandles(s.game->self()->unitsView());
  return *s.own;
}

const std::vector<BWAPI::Unit*>& enemiesOf(Snapshot& s) {
  if (!s.enemies) {
    std::vector<BWAPI::Unit*> enemies;
    const BWAPI::Player* self = s.game->self();
    for (BWAPI::Unit* unit : sortedHandles(s.game->visibleUnitsView())) {
      const BWAPI::Player* owner = unit->owner();
      if (owner != nullptr && self->isEnemy(owner)) enemies.push_back(unit);
    }
    s.enemies = std::move(enemies);
  }
  return *s.enemies;
}

// Own units plus the neutral resources: the pool every near and nearest search walks.
const std::vector<Snapshot::Entry>& poolOf(Snapshot& s) {
  if (s.pool) return *s.pool;
  std::vector<BWAPI::Unit*> units = ownOf(s);
  const std::vector<BWAPI::Unit*> fields = sortedHandles(s.game->mineralFieldsView());
  const std::vector<BWAPI::Unit*> geysers = sortedHandles(s.game->geysersView());
  std::vector<BWAPI::Unit*> resources;
  std::set_union(fields.begin(), fields.end(), geysers.begin(), geysers.end(), std::back_inserter(resources),
                 std::less<BWAPI::Unit*>{});
  std::vector<BWAPI::Unit*> all;
  std::set_union(units.begin(), units.end(), resources.begin(), resources.end(), std::back_inserter(all),
                 std::less<BWAPI::Unit*>{});
  std::vector<Snapshot::Entry> pool;
  pool.reserve(all.size());
  for (BWAPI::Unit* unit : all) {
    const bool geyser = std::binary_search(geysers.begin(), geysers.end(), unit, std::less<BWAPI::Unit*>{}) &&
                        !std::binary_search(fields.begin(), fields.end(), unit, std::less<BWAPI::Unit*>{}) &&
                        !std::binary_search(units.begin(), units.end(), unit, std::less<BWAPI::Unit*>{});
    pool.push_back({unit, unit->position(), unit->transport() != nullptr, geyser});
  }
  s.columns = std::max(1, s.game->mapWidth() * BWAPI::TileSize / BucketSize + 1);
  s.rows = std::max(1, s.game->mapHeight() * BWAPI::TileSize / BucketSize + 1);
  s.buckets.assign(std::size_t(s.columns) * std::size_t(s.rows), {});
  for (int i = 0; i < int(pool.size()); ++i) {
    const int column = std::clamp(pool[std::size_t(i)].position.x / BucketSize, 0, s.columns - 1);
    const int row = std::clamp(pool[std::size_t(i)].position.y / BucketSize, 0, s.rows - 1);
    s.buckets[std::size_t(row) * std::size_t(s.columns) + std::size_t(column)].push_back(i);
  }
  s.pool = std::move(pool);
  return *s.pool;
}

// Calls visit(entry) for every pool member within 640 of unit that is not loaded, unit itself
// excluded, in handle order. Only members in the squares around unit are measured: one whose x or
// y lies 640 or more away is at least that far.
template <typename Visit>
void forEachNear(BWAPI::Unit* unit, Visit visit) {
  const SnapshotUse s(gameInterface);
  const std::vector<Snapshot::Entry>& pool = poolOf(*s);
  const BWAPI::Position centre = unit->position();
  const int reach = int(NearRadius);
  const int left = std::clamp((centre.x - reach) / BucketSize, 0, s->columns - 1);
  const int right = std::clamp((centre.x + reach) / BucketSize, 0, s->columns - 1);
  const int top = std::clamp((centre.y - reach) / BucketSize, 0, s->rows - 1);
  const int bottom = std::clamp((centre.y + reach) / BucketSize, 0, s->rows - 1);
  // Members outside the map's squares all sit in the edge squares, which the clamp keeps.
  std::vector<int> near;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      for (const int i : s->buckets[std::size_t(row) * std::size_t(s->columns) + std::size_t(column)]) {
        const Snapshot::Entry& other = pool[std::size_t(i)];
        if (other.loaded || other.unit == unit) continue;
        if (std::abs(other.position.x - centre.x) >= reach || std::abs(other.position.y - centre.y) >= reach)
          continue;
        if (unit->distanceTo(other.unit) < NearRadius) near.push_back(i);
      }
    }
  }
  std::sort(near.begin(), near.end());
  for (const int i : near) visit(pool[std::size_t(i)]);
}

// All three mineral field variants are resources, not units with a health of their own.
bool isResource(BWAPI::UnitType type) {
  return type.isMineralField() || type == BWAPI::UnitTypes::Resource_Vespene_Geyser;
}

BWAPI::Unit* nearestOfType(BWAPI::UnitType type, auto distanceOf) {
  const SnapshotUse s(gameInterface);
  BWAPI::Unit* best = nullptr;
  double bestDistance = FarAway;
  for (const Snapshot::Entry& candidate : poolOf(*s)) {
    if (candidate.unit->type() != type) continue;
    const double d = distanceOf(candidate.unit);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate.unit;
    }
  }
  return best;
}

int countOfTypeNear(BWAPI::Unit* unit, BWAPI::UnitType type, auto passes) {
  int count = 0;
  forEachNear(unit, [&](const Snapshot::Entry& other) {
    if (other.unit->type() == type && passes(other.unit)) ++count;
  });
  return count;
}

}  // namespace

EventQueries::EventQueries(BWAPI::Game* game)
    : snapshot_(std::make_unique<Snapshot>(game)), outer_(activeSnapshot) {
  activeSnapshot = snapshot_.get();
}

EventQueries::~EventQueries() { activeSnapshot = outer_; }

UnitList enemyUnits(BWAPI::Game* game) {
  const SnapshotUse s(game);
  if (s.shared()) return UnitList::sharing(enemiesOf(*s));
  return UnitList::owning(enemiesOf(*s));
}

UnitList ownUnits(BWAPI::Game* game) {
  const SnapshotUse s(game);
  if (s.shared()) return UnitList::sharing(ownOf(*s));
  return UnitList::owning(ownOf(*s));
}

bool isOwnBuildingOnTile(int tileX, int tileY) {
  const SnapshotUse s(gameInterface);
  const int width = s->game->mapWidth(), height = s->game->mapHeight();
  const bool inside = tileX >= 0 && tileY >= 0 && tileX < width && tileY < height;
  const auto ask = [&] {
    const BWAPI::Player* self = s->game->self();
    for (const BWAPI::Unit* unit : s->game->unitsOnTileView(tileX, tileY)) {
      const BWAPI::Player* owner = unit->owner();
      if (unit->type().isBuilding() && owner != nullptr && owner->id() == self->id()) return true;
    }
    return false;
  };
  // Outside the map the host answers no units; only tiles on the map are remembered.
  if (!inside) return ask();
  if (s->ownBuildingOnTile.empty()) s->ownBuildingOnTile.assign(std::size_t(width) * std::size_t(height), -1);
  std::int8_t& known = s->ownBuildingOnTile[std::size_t(tileY) * std::size_t(width) + std::size_t(tileX)];
  if (known < 0) known = ask() ? 1 : 0;
  return known == 1;
}

BWAPI::UnitSet collectUnitsNear(BWAPI::Unit* unit) {
  BWAPI::UnitSet near;
  forEachNear(unit, [&near](const Snapshot::Entry& other) { near.insert(near.end(), other.unit); });
  return near;
}

BWAPI::UnitSet collectUnitsOfTypeNear(BWAPI::Unit* unit, BWAPI::UnitType type) {
  BWAPI::UnitSet near;
  forEachNear(unit, [&](const Snapshot::Entry& other) {
    if (other.unit->type() == type) near.insert(near.end(), other.unit);
  });
  return near;
}

int countUnitsOfTypeNear(BWAPI::Unit* unit, BWAPI::UnitType type) {
  return countOfTypeNear(unit, type, [](const BWAPI::Unit*) { return true; });
}

BWAPI::UnitSet collectOwnUnitsOfType(BWAPI::UnitType type) {
  const SnapshotUse s(gameInterface);
  BWAPI::UnitSet units;
  for (const Snapshot::Entry& entry : poolOf(*s)) {
    if (!entry.geyser && !entry.loaded && entry.unit->type() == type) units.insert(units.end(), entry.unit);
  }
  return units;
}

int countOwnUnits(BWAPI::UnitType type) {
  const SnapshotUse s(gameInterface);
  if (!s->ownCounts) {
    std::vector<int> counts;
    for (const BWAPI::Unit* unit : ownOf(*s)) {
      const std::size_t id = std::size_t(unit->type().id());
      if (id >= counts.size()) counts.resize(id + 1, 0);
      ++counts[id];
    }
    s->ownCounts = std::move(counts);
  }
  const std::size_t id = std::size_t(type.id());
  return id < s->ownCounts->size() ? (*s->ownCounts)[id] : 0;
}

bool morphUnit(BWAPI::Unit* unit, BWAPI::UnitType type) {
  const bool accepted = unit->morph(type);
  if (accepted && activeSnapshot != nullptr) activeSnapshot->ownCounts.reset();
  return accepted;
}

BWAPI::Unit* findNearestOfType(BWAPI::Unit* unit, BWAPI::UnitType type) {
  return nearestOfType(type, [unit](const BWAPI::Unit* candidate) { return unit->distanceTo(candidate); });
}

BWAPI::Unit* findNearestOfTypeTo(BWAPI::UnitType type, BWAPI::Position position) {
  return nearestOfType(type,
                       [position](const BWAPI::Unit* candidate) { return candidate->distanceTo(position); });
}

double healthFraction(BWAPI::Unit* unit) {
  const BWAPI::UnitType type = unit->type();
  if (isResource(type)) return 0.0;
  const int maximum = type.maxHitPoints() + type.maxShields();
  // A type with no hit points at all has no meaningful health; treat it as spent.
  if (maximum <= 0) return 0.0;
  return static_cast<double>(unit->hitPoints() + unit->shields()) / static_cast<double>(maximum);
}

double averageHealthNear(BWAPI::Unit* unit) {
  // Summed in handle order, as the set of neighbours iterates.
  double sum = 0.0;
  int count = 0;
  forEachNear(unit, [&](const Snapshot::Entry& other) {
    ++count;
    if (!isResource(other.unit->type())) sum += healthFraction(other.unit);
  });
  if (count == 0) return 0.0;
  // Resources stay in the divisor: a unit among mineral fields looks less healthy around it.
  return sum / static_cast<double>(count);
}

int countMineralGatherersNear(BWAPI::Unit* unit) {
  return countOfTypeNear(unit, BWAPI::UnitTypes::Terran_SCV,
                         [](const BWAPI::Unit* scv) { return scv->isGatheringMinerals(); });
}

int countGasGatherersNear(BWAPI::Unit* unit) {
  return countOfTypeNear(unit, BWAPI::UnitTypes::Terran_SCV,
                         [](const BWAPI::Unit* scv) { return scv->isGatheringGas(); });
}

int countEscorts(const ScvDuties& scvStates) {
  return static_cast<int>(std::count_if(scvStates.begin(), scvStates.end(),
                                        [](const auto& entry) { return entry.second == ScvDuty::Escort; }));
}

int countNearerUnits(BWAPI::Unit* unit, BWAPI::UnitType type, BWAPI::Position position) {
  const double own = unit->distanceTo(position);
  const BWAPI::UnitSet others = collectOwnUnitsOfType(type);
  return static_cast<int>(std::count_if(others.begin(), others.end(), [&](const BWAPI::Unit* other) {
    return other->distanceTo(position) < own;
  }));
}

BWAPI::Unit* nthNearestTank(int k, BWAPI::Position position) {
  BWAPI::UnitSet tanks = collectOwnUnitsOfType(BWAPI::UnitTypes::Terran_Siege_Tank_Siege_Mode);
  tanks.merge(collectOwnUnitsOfType(BWAPI::UnitTypes::Terran_Siege_Tank_Tank_Mode));
  if (tanks.empty()) return nullptr;
  if (k <= 0) k = 1;  // negative ranks are read as the nearest too

  std::vector<std::pair<double, BWAPI::Unit*>> byDistance;
  byDistance.reserve(tanks.size());
  for (BWAPI::Unit* tank : tanks) byDistance.emplace_back(tank->distanceTo(position), tank);
  std::sort(byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return std::less<BWAPI::Unit*>{}(a.second, b.second);
  });
  const std::size_t index = std::min(static_cast<std::size_t>(k), byDistance.size()) - 1;
  return byDistance[index].second;
}

BWAPI::Unit* findEscortedTank(BWAPI::Unit* escort, BWAPI::UnitType escortType, BWAPI::Position destination) {
  const int rank = countNearerUnits(escort, escortType, destination) + 1;
  int tanks = countOwnUnits(BWAPI::UnitTypes::Terran_Siege_Tank_Tank_Mode) +
              countOwnUnits(BWAPI::UnitTypes::Terran_Siege_Tank_Siege_Mode);
  if (tanks == 0) tanks = 1;
  int perTank = countOwnUnits(escortType) / tanks;
  if (perTank == 0) perTank = 1;
  return nthNearestTank(rank / perTank, destination);
}

BWAPI::Unit* farthestFromCentroid(const BWAPI::UnitSet& candidates) {
  // Centroid of the distinct positions, each term divided first, as the whole group computes it.
  std::set<BWAPI::Position> positions;
  for (BWAPI::Unit* candidate : candidates) positions.insert(candidate->position());
  const double count = double(positions.size());
  double sumX = 0;
  double sumY = 0;
  for (const BWAPI::Position& position : positions) {
    sumX += position.x / count;
    sumY += position.y / count;
  }
  const BWAPI::Position centroid{int(sumX), int(sumY)};

  // The candidate farthest from it, first in handle order among equals. When every candidate
  // stands on the centroid (all at one spot), nobody is elected.
  BWAPI::Unit* farthest = nullptr;
  double best = 0;
  for (BWAPI::Unit* candidate : candidates) {
    const double distance = candidate->distanceTo(centroid);
    if (distance > best) {
      best = distance;
      farthest = candidate;
    }
  }
  return farthest;
}

bool isBuildingUnderway(BWAPI::Unit* unit, BWAPI::UnitType building) {
  using namespace BWAPI::UnitTypes;
  const BWAPI::UnitSet near = collectUnitsNear(unit);
  for (BWAPI::Unit* other : near) {
    if (other->type() == building && other->isBeingConstructed()) return true;
  }
  for (BWAPI::Unit* other : near) {
    if (other->type() != Terran_SCV || !other->isConstructing()) continue;
    // An SCV still walking to its site has no building yet, and blocks every rule.
    const BWAPI::Unit* site = other->buildUnit();
    if (site == nullptr || site->type() == building) return true;
  }
  for (BWAPI::Unit* other : near) {
    if (other->type() == Zerg_Drone && other->isConstructing() && other->buildType() == building) return true;
  }
  for (BWAPI::Unit* other : near) {
    if (other->type() == Zerg_Egg && other->buildType() == building) return true;
  }
  for (BWAPI::Unit* other : near) {
    if (other->isMorphing() && other->buildType() == building) return true;
  }
  return false;
}
