#include "workers/unit_queries.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "host/game_interface.h"

// What isBuildingUnderway asks of a neighbour, whatever the building.
struct UnderwayLook {
  bool beingConstructed, constructing, morphing;
  bool siteless;  // an SCV constructing with no building yet
  BWAPI::UnitType buildType, siteType;
};

// Indices by bucket, each bucket's in ascending order: one array for all of them, so building the
// index takes two allocations whatever the number of buckets.
class BucketIndex {
 public:
  std::span<const int> operator[](std::size_t bucket) const {
    return {members_.data() + starts_[bucket], members_.data() + starts_[bucket + 1]};
  }
  std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  // Each member k becomes names[k], which keeps each bucket ascending when names ascend.
  void mapMembers(std::span<const int> names) {
    for (int& member : members_) member = names[std::size_t(member)];
  }

  // What bucketOf answers for a member left out.
  static constexpr std::size_t Skip = std::size_t(-1);

  // Members 0 .. count - 1, member i in bucket bucketOf(i) (below buckets, or Skip).
  template <typename BucketOf>
  void fill(std::size_t buckets, int count, BucketOf bucketOf) {
    starts_.assign(buckets + 1, 0);
    for (int i = 0; i < count; ++i) {
      if (const std::size_t b = bucketOf(i); b != Skip) ++starts_[b + 1];
    }
    for (std::size_t b = 0; b < buckets; ++b) starts_[b + 1] += starts_[b];
    members_.resize(starts_[buckets]);
    // Each bucket's start serves as its next free place, so it ends as the next bucket's start;
    // the starts are moved up one bucket afterwards.
    for (int i = 0; i < count; ++i) {
      if (const std::size_t b = bucketOf(i); b != Skip) members_[starts_[b]++] = i;
    }
    for (std::size_t b = buckets; b > 0; --b) starts_[b] = starts_[b - 1];
    starts_[0] = 0;
  }

 private:
  std::vector<std::size_t> starts_;
  std::vector<int> members_;
};

struct EventQueries::Snapshot {
  struct Entry : UnitEntry {
    bool loaded;
    bool geyser;
  };

  explicit Snapshot(BWAPI::Game* g) : game(g) {}

  BWAPI::Game* game;
  std::optional<std::vector<BWAPI::Unit*>> own, enemies;
  std::optional<std::vector<Entry>> pool;  // own units and accessible resources, handle order
  // Pool indices by unit id (-1 for none), for the ids below IdIndexLimit: a guess that
  // poolIndexOf checks against the pool.
  std::vector<int> poolById;
  // Pool indices by square of BucketSize pixels, each in ascending order.
  BucketIndex buckets;
  int columns = 0, rows = 0;
  std::optional<std::vector<UnitEntry>> enemyEntries;
  BucketIndex enemyBuckets;                    // enemyEntries indices, as buckets
  std::vector<std::int8_t> ownBuildingOnTile;  // -1 not asked yet
  std::map<const BWAPI::Unit*, int> loadedCounts;
  // The escorts among the duties last counted.
  const ScvDuties* escortsOf = nullptr;
  int escorts = 0;
  // Callers' memos, one slot per member of enemyEntries, by key.
  std::map<const void*, std::vector<std::uint32_t>> enemyMemos;
  // The enemies passing each filter asked about, as a k-d tree (see buildTree).
  std::map<EnemyFilter, std::vector<UnitEntry>> enemyTrees;
  // Own units by type id; types change within an event only by an accepted morph (morphUnit).
  std::optional<std::vector<int>> ownCounts;

  // Read from the pool's types, and so dropped by a morph.
  std::vector<std::optional<std::vector<UnitEntry>>> nearOf;  // by pool index
  std::optional<BucketIndex> poolByType;                      // pool indices by type id
  // By type id; a map, so that lists handed out stay where they are while others are added.
  std::map<int, std::vector<UnitEntry>> ownOfType;
  std::optional<std::vector<UnitEntry>> ownEntries, loadedOwn, ownBuildings;
  // Pool indices of unloaded members by type id, as buckets.
  std::map<int, BucketIndex> typeBuckets;
  // Tiles that an own building's footprint may cover: the only ones worth asking the host about.
  // A bit per tile, rows of (map width + 63) / 64 words.
  std::vector<std::uint64_t> buildingMayCover;
  // The map's size in build tiles, once asked (-1 before).
  int mapWidth = -1, mapHeight = -1;
  // Elections already decided: the SCVs of one mineral line mostly elect among the same candidates.
  struct Election {
    std::uint64_t hash;
    std::vector<UnitEntry> candidates;
    BWAPI::Unit* elected;
  };
  std::vector<Election> elections;

  // Between the turns of one event (see UnitTurn): the unit taking its turn, the own SCVs'
  // gathering flags by pool index as last read (GatherFlags), and per bucket the SCVs among them
  // gathering minerals and gas.
  BWAPI::Unit* turnUnit = nullptr;
  bool scvTurn = false;
  std::vector<std::uint8_t> gatherFlags;
  std::vector<std::array<int, 2>> gatherersByBucket;  // empty: not counted yet

  // By pool index, as isBuildingUnderway first read them in an SCV's turn.
  std::vector<std::optional<UnderwayLook>> underway;

  // Builder elections by the neighbourhood they were held in (see electionKey), kept while the
  // flags and duties they read stay as they were.
  struct KeptElection {
    std::vector<int> key;
    const ScvDuties* duties;
    BWAPI::Unit* elected;
  };
  std::vector<KeptElection> keptElections;
  std::vector<int> pendingKey;
  BWAPI::Unit* pendingScv = nullptr;

  void forgetGathering() {
    gatherFlags.clear();
    gatherersByBucket.clear();
    underway.clear();
    keptElections.clear();
    pendingScv = nullptr;
  }

  void forgetTypes() {
    forgetGathering();
    ownCounts.reset();
    nearOf.clear();
    poolByType.reset();
    ownOfType.clear();
    ownEntries.reset();
    loadedOwn.reset();
    ownBuildings.reset();
    typeBuckets.clear();
    buildingMayCover.clear();
  }
};

namespace {

using Snapshot = EventQueries::Snapshot;

constexpr int BucketSize = 256;  // pixels
// Ids at or above this are looked up by search alone.
constexpr int IdIndexLimit = 1 << 17;
// A building's footprint lies within this many tiles of the tile its centre is on (the widest is 4).
constexpr int FootprintReach = 4;  // tiles

Snapshot* activeSnapshot = nullptr;

std::vector<BWAPI::Unit*> sortedHandles(BWAPI::UnitView view) {
  std::vector<BWAPI::Unit*> units(view.begin(), view.end());
  // A host that lists its units in handle order already leaves nothing to sort or drop.
  const auto ascending = [](BWAPI::Unit* a, BWAPI::Unit* b) { return !std::less<BWAPI::Unit*>{}(a, b); };
  if (std::adjacent_find(units.begin(), units.end(), ascending) == units.end()) return units;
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

EntryList listOf(const SnapshotUse& s, const std::vector<UnitEntry>& entries) {
  if (s.shared()) return EntryList::sharing(entries);
  return EntryList::owning(entries);
}

const std::vector<BWAPI::Unit*>& ownOf(Snapshot& s) {
  if (!s.own) s.own = sortedHandles(s.game->self()->unitsView());
  return *s.own;
}

const std::vector<BWAPI::Unit*>& enemiesOf(Snapshot& s) {
  if (!s.enemies) {
    std::vector<BWAPI::Unit*> enemies;
    const BWAPI::Player* self = s.game->self();
    // The few owners asked about once each: the answer holds for the event.
    std::array<std::pair<const BWAPI::Player*, bool>, 8> asked{};
    std::size_t askedCount = 0;
    const auto isEnemy = [&](const BWAPI::Player* owner) {
      for (std::size_t k = 0; k < askedCount; ++k) {
        if (asked[k].first == owner) return asked[k].second;
      }
      const bool enemy = self->isEnemy(owner);
      if (askedCount < asked.size()) asked[askedCount++] = {owner, enemy};
      return enemy;
    };
    for (BWAPI::Unit* unit : sortedHandles(s.game->visibleUnitsView())) {
      const BWAPI::Player* owner = unit->owner();
      if (owner != nullptr && isEnemy(owner)) enemies.push_back(unit);
    }
    s.enemies = std::move(enemies);
  }
  return *s.enemies;
}

void setGrid(Snapshot& s) {
  if (s.columns > 0) return;
  s.columns = std::max(1, s.game->mapWidth() * BWAPI::TileSize / BucketSize + 1);
  s.rows = std::max(1, s.game->mapHeight() * BWAPI::TileSize / BucketSize + 1);
}

std::size_t bucketOf(const Snapshot& s, BWAPI::Position p) {
  const int column = std::clamp(p.x / BucketSize, 0, s.columns - 1);
  const int row = std::clamp(p.y / BucketSize, 0, s.rows - 1);
  return std::size_t(row) * std::size_t(s.columns) + std::size_t(column);
}

template <typename Entries>
void fillBuckets(const Snapshot& s, const Entries& entries, BucketIndex& buckets) {
  buckets.fill(std::size_t(s.columns) * std::size_t(s.rows), int(entries.size()),
               [&](int i) { return bucketOf(s, entries[std::size_t(i)].position); });
}

// Calls visit(i) for every index in the buckets of the squares that reach pixels around centre
// touch. Members outside the map's squares all sit in the edge squares, which the clamp keeps.
template <typename Visit>
void forEachInSquares(const Snapshot& s, const BucketIndex& buckets, BWAPI::Position centre, int reach,
                      Visit visit) {
  const int left = std::clamp((centre.x - reach) / BucketSize, 0, s.columns - 1);
  const int right = std::clamp((centre.x + reach) / BucketSize, 0, s.columns - 1);
  const int top = std::clamp((centre.y - reach) / BucketSize, 0, s.rows - 1);
  const int bottom = std::clamp((centre.y + reach) / BucketSize, 0, s.rows - 1);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      for (const int i : buckets[std::size_t(row) * std::size_t(s.columns) + std::size_t(column)]) visit(i);
    }
  }
}

// Own units plus the neutral resources: the pool every near and nearest search walks.
std::vector<Snapshot::Entry>& poolOf(Snapshot& s) {
  if (s.pool) return *s.pool;
  const std::vector<BWAPI::Unit*>& units = ownOf(s);
  const std::vector<BWAPI::Unit*> fields = sortedHandles(s.game->mineralFieldsView());
  const std::vector<BWAPI::Unit*> geysers = sortedHandles(s.game->geysersView());
  std::vector<Snapshot::Entry> pool;
  pool.reserve(units.size() + fields.size() + geysers.size());
  // The union of the three lists in handle order, each unit once: a geyser is one that is neither
  // own nor a mineral field.
  const std::less<BWAPI::Unit*> before;
  auto unit = units.begin(), field = fields.begin(), geyser = geysers.begin();
  while (unit != units.end() || field != fields.end() || geyser != geysers.end()) {
    BWAPI::Unit* next = nullptr;
    const auto consider = [&](auto at, auto end) {
      if (at != end && (next == nullptr || before(*at, next))) next = *at;
    };
    consider(unit, units.end());
    consider(field, fields.end());
    consider(geyser, geysers.end());
    const bool own = unit != units.end() && *unit == next;
    const bool isField = field != fields.end() && *field == next;
    const bool isGeyser = geyser != geysers.end() && *geyser == next && !isField && !own;
    if (own) ++unit;
    if (isField) ++field;
    if (geyser != geysers.end() && *geyser == next) ++geyser;
    pool.push_back({{next, next->position(), next->type(), own}, next->transport() != nullptr, isGeyser});
  }
  setGrid(s);
  fillBuckets(s, pool, s.buckets);
  std::vector<int> ids(pool.size());
  int most = -1;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    ids[i] = pool[i].unit->id();
    if (ids[i] >= 0 && ids[i] < IdIndexLimit) most = std::max(most, ids[i]);
  }
  s.poolById.assign(std::size_t(most + 1), -1);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    if (ids[i] >= 0 && ids[i] < IdIndexLimit) s.poolById[std::size_t(ids[i])] = int(i);
  }
  s.pool = std::move(pool);
  return *s.pool;
}

// The pool index of unit, or -1.
int poolIndexOf(Snapshot& s, const BWAPI::Unit* unit) {
  const std::vector<Snapshot::Entry>& pool = poolOf(s);
  // The id's entry when it holds this very handle; else the search decides.
  if (unit != nullptr) {
    const int id = unit->id();
    if (id >= 0 && std::size_t(id) < s.poolById.size()) {
      const int guess = s.poolById[std::size_t(id)];
      if (guess >= 0 && pool[std::size_t(guess)].unit == unit) return guess;
    }
  }
  const auto at =
      std::lower_bound(pool.begin(), pool.end(), unit, [](const Snapshot::Entry& e, const BWAPI::Unit* u) {
        return std::less<const BWAPI::Unit*>{}(e.unit, u);
      });
  return at != pool.end() && at->unit == unit ? int(at - pool.begin()) : -1;
}

const BucketIndex& poolByTypeOf(Snapshot& s) {
  if (!s.poolByType) {
    const std::vector<Snapshot::Entry>& pool = poolOf(s);
    std::size_t types = 0;
    for (const Snapshot::Entry& entry : pool) types = std::max(types, std::size_t(entry.type.id()) + 1);
    s.poolByType.emplace().fill(types, int(pool.size()),
                                [&](int i) { return std::size_t(pool[std::size_t(i)].type.id()); });
  }
  return *s.poolByType;
}

// Pool indices of the given type, handle order.
std::span<const int> poolOfType(Snapshot& s, BWAPI::UnitType type) {
  const BucketIndex& byType = poolByTypeOf(s);
  const std::size_t id = std::size_t(type.id());
  return id < byType.size() ? byType[id] : std::span<const int>{};
}

const std::vector<UnitEntry>& enemyEntriesOf(Snapshot& s) {
  if (!s.enemyEntries) {
    std::vector<UnitEntry> entries;
    for (BWAPI::Unit* unit : enemiesOf(s)) entries.push_back({unit, unit->position(), unit->type(), false});
    setGrid(s);
    fillBuckets(s, entries, s.enemyBuckets);
    s.enemyEntries = std::move(entries);
  }
  return *s.enemyEntries;
}

// Indices below count, marked and then read out in ascending order without sorting.
class IndexMarks {
 public:
  explicit IndexMarks(std::size_t count) : words_((count + 63) / 64, 0) {}
  void mark(int i) { words_[std::size_t(i) / 64] |= std::uint64_t{1} << (std::size_t(i) % 64); }
  template <typename Visit>
  void forEach(Visit visit) const {
    for (std::size_t w = 0; w < words_.size(); ++w) {
      for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1)
        visit(int(w * 64 + std::size_t(std::countr_zero(bits))));
    }
  }

 private:
  std::vector<std::uint64_t> words_;
};

// Calls visit(b, whole) for each bucket of the squares around centre that a near question reaches;
// whole when every point of the bucket lies strictly within 640 of centre. Edge buckets are never
// whole, as they also hold the members off the map.
template <typename Visit>
void forEachNearBucket(const Snapshot& s, BWAPI::Position centre, Visit visit) {
  const int reach = int(NearRadius);
  const int left = std::clamp((centre.x - reach) / BucketSize, 0, s.columns - 1);
  const int right = std::clamp((centre.x + reach) / BucketSize, 0, s.columns - 1);
  const int top = std::clamp((centre.y - reach) / BucketSize, 0, s.rows - 1);
  const int bottom = std::clamp((centre.y + reach) / BucketSize, 0, s.rows - 1);
  // The farthest offset of a bucket's points along one axis, or -1 for an edge bucket.
  const auto farthest = [](int first, int centreAt, bool edge) {
    return edge ? -1 : std::max(std::abs(first - centreAt), std::abs(first + BucketSize - 1 - centreAt));
  };
  constexpr std::int64_t squared = std::int64_t(NearRadius) * std::int64_t(NearRadius);
  // The columns' offsets, the same for every row. The clamp keeps right - left within the reach's
  // buckets, so they fit.
  constexpr int MostColumns = 2 * int(NearRadius) / BucketSize + 2;
  std::array<std::int64_t, MostColumns> farXs{};
  for (int column = left; column <= right; ++column)
    farXs[std::size_t(column - left)] =
        farthest(column * BucketSize, centre.x, column == 0 || column == s.columns - 1);
  for (int row = top; row <= bottom; ++row) {
    const std::int64_t farY = farthest(row * BucketSize, centre.y, row == 0 || row == s.rows - 1);
    for (int column = left; column <= right; ++column) {
      const std::int64_t farX = farXs[std::size_t(column - left)];
      const bool whole = farX >= 0 && farY >= 0 && farX * farX + farY * farY < squared;
      visit(std::size_t(row) * std::size_t(s.columns) + std::size_t(column), whole);
    }
  }
}

std::vector<UnitEntry> computeNear(Snapshot& s, BWAPI::Unit* unit, BWAPI::Position centre) {
  const std::vector<Snapshot::Entry>& pool = poolOf(s);
  const int reach = int(NearRadius);
  IndexMarks near(pool.size());
  std::size_t count = 0;
  // Only members in the squares around unit are measured: one whose x or y lies 640 or more away
  // is at least that far. The distance of integer offsets is below 640 exactly when the sum of
  // their squares is below 640 squared: the root is correctly rounded and 640 is exact.
  // A whole bucket's members are all that near, unmeasured.
  static_assert(NearRadius == double(int(NearRadius)));
  forEachNearBucket(s, centre, [&](std::size_t b, bool whole) {
    for (const int i : s.buckets[b]) {
      const Snapshot::Entry& other = pool[std::size_t(i)];
      if (other.loaded || other.unit == unit) continue;
      if (!whole) {
        const int dx = other.position.x - centre.x, dy = other.position.y - centre.y;
        if (std::abs(dx) >= reach || std::abs(dy) >= reach || dx * dx + dy * dy >= reach * reach) continue;
      }
      near.mark(i);
      ++count;
    }
  });
  std::vector<UnitEntry> entries;
  entries.reserve(count);
  near.forEach([&](int i) { entries.push_back(pool[std::size_t(i)]); });
  return entries;
}

// Every pool member within 640 of unit that is not loaded, unit itself excluded, in handle order.
// Remembered per unit for the event: positions and loading cannot change within it.
const std::vector<UnitEntry>& nearOf(Snapshot& s, BWAPI::Unit* unit, std::vector<UnitEntry>& scratch) {
  const int index = poolIndexOf(s, unit);
  if (index < 0) {
    scratch = computeNear(s, unit, unit->position());
    return scratch;
  }
  if (s.nearOf.empty()) s.nearOf.resize(s.pool->size());
  std::optional<std::vector<UnitEntry>>& known = s.nearOf[std::size_t(index)];
  if (!known) known = computeNear(s, unit, (*s.pool)[std::size_t(index)].position);
  return *known;
}

template <typename Visit>
void forEachNear(BWAPI::Unit* unit, Visit visit) {
  const SnapshotUse s(gameInterface);
  std::vector<UnitEntry> scratch;
  for (const UnitEntry& other : nearOf(*s, unit, scratch)) visit(other);
}

// All three mineral field variants are resources, not units with a health of their own.
bool isResource(BWAPI::UnitType type) {
  return type.isMineralField() || type == BWAPI::UnitTypes::Resource_Vespene_Geyser;
}

// Strict nearest; ties stay with the first in handle order.
BWAPI::Unit* nearestOfType(BWAPI::UnitType type, BWAPI::Position from) {
  const SnapshotUse s(gameInterface);
  const std::vector<Snapshot::Entry>& pool = poolOf(*s);
  BWAPI::Unit* best = nullptr;
  double bestDistance = FarAway;
  for (const int i : poolOfType(*s, type)) {
    const Snapshot::Entry& candidate = pool[std::size_t(i)];
    const double d = from.getDistance(candidate.position);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate.unit;
    }
  }
  return best;
}

// A pool member's gathering flags as the host reports them now.
enum GatherFlag : std::uint8_t { Minerals = 1, Gas = 2, Busy = 4, Read = 0x80 };
std::uint8_t gatherFlagsOf(const BWAPI::Unit* scv) {
  // Busy: constructing or carrying gas, which keeps an SCV out of the builder election.
  return std::uint8_t(Read | (scv->isGatheringMinerals() ? Minerals : 0) | (scv->isGatheringGas() ? Gas : 0) |
                      (scv->isConstructing() || scv->isCarryingGas() ? Busy : 0));
}

// Pool indices of the unloaded own units of type, by bucket; types and positions hold for the event.
const BucketIndex& typeBucketsOf(Snapshot& s, BWAPI::UnitType type) {
  const auto [known, added] = s.typeBuckets.try_emplace(type.id());
  if (added) {
    const std::vector<Snapshot::Entry>& pool = poolOf(s);
    const std::span<const int> ofType = poolOfType(s, type);
    // Ascending pool indices, so each bucket's are too.
    known->second.fill(std::size_t(s.columns) * std::size_t(s.rows), int(ofType.size()), [&](int k) {
      const Snapshot::Entry& entry = pool[std::size_t(ofType[std::size_t(k)])];
      return entry.loaded ? BucketIndex::Skip : bucketOf(s, entry.position);
    });
    known->second.mapMembers(ofType);
  }
  return known->second;
}

const BucketIndex& scvBucketsOf(Snapshot& s) { return typeBucketsOf(s, BWAPI::UnitTypes::Terran_SCV); }

void countGatherers(Snapshot& s) {
  if (!s.gatherersByBucket.empty()) return;
  const BucketIndex& buckets = scvBucketsOf(s);
  const std::vector<Snapshot::Entry>& pool = *s.pool;
  s.gatherFlags.assign(pool.size(), 0);
  s.gatherersByBucket.assign(buckets.size(), {0, 0});
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    for (const int i : buckets[b]) {
      const std::uint8_t flags = gatherFlagsOf(pool[std::size_t(i)].unit);
      s.gatherFlags[std::size_t(i)] = flags;
      s.gatherersByBucket[b][0] += (flags & Minerals) != 0;
      s.gatherersByBucket[b][1] += (flags & Gas) != 0;
    }
  }
}

// The SCVs near unit gathering (flag): whole buckets inside the circle by their counts, the others
// member by member, then the turn's own unit as the host reports it now. Outside an SCV's turn, or
// for a unit outside the pool, by the near list.
int countGatherersNear(BWAPI::Unit* unit, GatherFlag flag) {
  const SnapshotUse s(gameInterface);
  const int index = s.shared() && s->scvTurn ? poolIndexOf(*s, unit) : -1;
  if (index < 0) {
    int count = 0;
    std::vector<UnitEntry> scratch;
    for (const UnitEntry& other : nearOf(*s, unit, scratch)) {
      if (other.type == BWAPI::UnitTypes::Terran_SCV && (gatherFlagsOf(other.unit) & flag) != 0) ++count;
    }
    return count;
  }
  countGatherers(*s);
  const BucketIndex& buckets = scvBucketsOf(*s);
  const std::vector<Snapshot::Entry>& pool = *s->pool;
  const BWAPI::Position centre = pool[std::size_t(index)].position;
  const std::size_t which = flag == Minerals ? 0 : 1;
  int count = 0;
  forEachNearBucket(*s, centre, [&](std::size_t b, bool whole) {
    if (whole) {
      count += s->gatherersByBucket[b][which];
      return;
    }
    for (const int i : buckets[b]) {
      if ((s->gatherFlags[std::size_t(i)] & flag) != 0 && isWithinNear(pool[std::size_t(i)].position, centre))
        ++count;
    }
  });
  // unit itself is no neighbour of its own; the turn's unit may have changed since it was read.
  if ((s->gatherFlags[std::size_t(index)] & flag) != 0) --count;
  const int turn = s->turnUnit == unit ? -1 : poolIndexOf(*s, s->turnUnit);
  if (turn >= 0 && (s->gatherFlags[std::size_t(turn)] & Read) != 0 &&
      isWithinNear(pool[std::size_t(turn)].position, centre)) {
    count += ((gatherFlagsOf(s->turnUnit) & flag) != 0) - ((s->gatherFlags[std::size_t(turn)] & flag) != 0);
  }
  return count;
}

// Calls visit(i) for the pool index of every unloaded own SCV strictly within 640 of centre, in
// ascending order.
template <typename Visit>
void forEachScvNear(Snapshot& s, BWAPI::Position centre, Visit visit) {
  const BucketIndex& buckets = scvBucketsOf(s);
  const std::vector<Snapshot::Entry>& pool = *s.pool;
  IndexMarks near(pool.size());
  forEachInSquares(s, buckets, centre, int(NearRadius), [&](int i) {
    if (isWithinNear(pool[std::size_t(i)].position, centre)) near.mark(i);
  });
  near.forEach(visit);
}

int countOfTypeNear(BWAPI::Unit* unit, BWAPI::UnitType type, auto passes) {
  int count = 0;
  forEachNear(unit, [&](const UnitEntry& other) {
    if (other.type == type && passes(other.unit)) ++count;
  });
  return count;
}

BWAPI::UnitSet setOf(const std::vector<UnitEntry>& entries) {
  BWAPI::UnitSet units;
  for (const UnitEntry& entry : entries) units.insert(units.end(), entry.unit);
  return units;
}

const std::vector<UnitEntry>& ownOfTypeIn(Snapshot& s, BWAPI::UnitType type) {
  const auto [known, added] = s.ownOfType.try_emplace(type.id());
  if (added) {
    const std::vector<Snapshot::Entry>& pool = poolOf(s);
    for (const int i : poolOfType(s, type)) {
      const Snapshot::Entry& entry = pool[std::size_t(i)];
      if (!entry.geyser && !entry.loaded) known->second.push_back(entry);
    }
  }
  return known->second;
}

// The strict nearest to from, nearer than FarAway; among equally near ones the lowest handle,
// which is what a scan in handle order keeps.
struct Nearest {
  explicit Nearest(BWAPI::Position p, double within = FarAway) : from(p), bestDistance(within) {}
  BWAPI::Position from;
  BWAPI::Unit* best = nullptr;
  double bestDistance;

  void consider(const UnitEntry& candidate) {
    const double d = from.getDistance(candidate.position);
    if (d < bestDistance ||
        (d == bestDistance && best != nullptr && std::less<BWAPI::Unit*>{}(candidate.unit, best))) {
      bestDistance = d;
      best = candidate.unit;
    }
  }
};

int coordinate(const UnitEntry& entry, int axis) { return axis == 0 ? entry.position.x : entry.position.y; }

// A k-d tree in place: the middle of [first, last) splits the rest by x (axis 0) or y (axis 1),
// alternately from the root down.
void buildTree(std::vector<UnitEntry>& entries, std::size_t first, std::size_t last, int axis) {
  if (last - first < 2) return;
  const std::size_t middle = first + (last - first) / 2;
  std::nth_element(entries.begin() + std::ptrdiff_t(first), entries.begin() + std::ptrdiff_t(middle),
                   entries.begin() + std::ptrdiff_t(last), [axis](const UnitEntry& a, const UnitEntry& b) {
                     return coordinate(a, axis) < coordinate(b, axis);
                   });
  buildTree(entries, first, middle, 1 - axis);
  buildTree(entries, middle + 1, last, 1 - axis);
}

// The coordinates a subtree's members can have: [low, high] on each axis.
struct Cell {
  std::array<std::int64_t, 2> low{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
  std::array<std::int64_t, 2> high{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};

  // Never more than the distance of any point of the cell, as computed: the squares are exact
  // integers, and the rounding of the root cannot reverse their order.
  double distanceFrom(BWAPI::Position p) const {
    const std::array<std::int64_t, 2> at{p.x, p.y};
    std::int64_t squares = 0;
    for (std::size_t axis = 0; axis < 2; ++axis) {
      const std::int64_t outside = std::max({low[axis] - at[axis], at[axis] - high[axis], std::int64_t{0}});
      squares += outside * outside;
    }
    return std::sqrt(double(squares));
  }
};

// A subtree is searched unless its whole cell lies farther than the best so far; the near side
// of a split first, so that the far side is mostly skipped.
void searchTree(const std::vector<UnitEntry>& entries, std::size_t first, std::size_t last, int axis,
                const Cell& cell, Nearest& nearest) {
  if (first >= last || cell.distanceFrom(nearest.from) > nearest.bestDistance) return;
  const std::size_t middle = first + (last - first) / 2;
  const UnitEntry& split = entries[middle];
  nearest.consider(split);
  const std::size_t a = std::size_t(axis);
  Cell below = cell, above = cell;
  below.high[a] = coordinate(split, axis);
  above.low[a] = coordinate(split, axis);
  if (coordinate(split, axis) > (axis == 0 ? nearest.from.x : nearest.from.y)) {
    searchTree(entries, first, middle, 1 - axis, below, nearest);
    searchTree(entries, middle + 1, last, 1 - axis, above, nearest);
  } else {
    searchTree(entries, middle + 1, last, 1 - axis, above, nearest);
    searchTree(entries, first, middle, 1 - axis, below, nearest);
  }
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

EntryList enemyEntries(BWAPI::Game* game) {
  const SnapshotUse s(game);
  return listOf(s, enemyEntriesOf(*s));
}

EntryList enemyEntriesWithin(BWAPI::Game* game, BWAPI::Position centre, double reach) {
  const SnapshotUse s(game);
  const std::vector<UnitEntry>& enemies = enemyEntriesOf(*s);
  IndexMarks within(enemies.size());
  std::size_t count = 0;
  if (reach > 0) {
    const int squares = int(std::min(std::ceil(reach), 1.0e8));
    forEachInSquares(*s, s->enemyBuckets, centre, squares, [&](int i) {
      if (enemies[std::size_t(i)].position.getDistance(centre) < reach) {
        within.mark(i);
        ++count;
      }
    });
  }
  std::vector<UnitEntry> entries;
  entries.reserve(count);
  within.forEach([&](int i) { entries.push_back(enemies[std::size_t(i)]); });
  return EntryList::owning(std::move(entries));
}

namespace {

const std::vector<UnitEntry>& enemyTreeOf(Snapshot& s, EnemyFilter passes) {
  auto [tree, added] = s.enemyTrees.try_emplace(passes);
  if (added) {
    for (const UnitEntry& enemy : enemyEntriesOf(s)) {
      if (passes(enemy.type)) tree->second.push_back(enemy);
    }
    buildTree(tree->second, 0, tree->second.size(), 0);
  }
  return tree->second;
}

}  // namespace

void enemyIndicesWithin(BWAPI::Game* game, BWAPI::Position centre, double reach, std::vector<int>& indices) {
  const SnapshotUse s(game);
  const std::vector<UnitEntry>& enemies = enemyEntriesOf(*s);
  indices.clear();
  if (reach <= 0) return;
  const int squares = int(std::min(std::ceil(reach), 1.0e8));
  forEachInSquares(*s, s->enemyBuckets, centre, squares, [&](int i) {
    if (enemies[std::size_t(i)].position.getDistance(centre) < reach) indices.push_back(i);
  });
}

std::uint32_t* enemyMemo(BWAPI::Game* game, const void* key) {
  if (activeSnapshot == nullptr || activeSnapshot->game != game) return nullptr;
  Snapshot& s = *activeSnapshot;
  const auto [memo, added] = s.enemyMemos.try_emplace(key);
  if (added) memo->second.assign(enemyEntriesOf(s).size(), NoEnemyMemo);
  return memo->second.data();
}

BWAPI::Unit* nearestEnemyWhere(BWAPI::Game* game, BWAPI::Position from, EnemyFilter passes) {
  return nearestEnemyWhere(game, from, passes, FarAway);
}

BWAPI::Unit* nearestEnemyWhere(BWAPI::Game* game, BWAPI::Position from, EnemyFilter passes, double within) {
  const SnapshotUse s(game);
  Nearest nearest(from, within);
  if (!s.shared()) {
    for (const UnitEntry& enemy : enemyEntriesOf(*s)) {
      if (passes(enemy.type)) nearest.consider(enemy);
    }
    return nearest.best;
  }
  const std::vector<UnitEntry>& tree = enemyTreeOf(*s, passes);
  searchTree(tree, 0, tree.size(), 0, Cell{}, nearest);
  return nearest.best;
}

bool anyEnemyWhere(BWAPI::Game* game, EnemyFilter passes) {
  const SnapshotUse s(game);
  if (!s.shared()) {
    const std::vector<UnitEntry>& enemies = enemyEntriesOf(*s);
    return std::any_of(enemies.begin(), enemies.end(),
                       [&](const UnitEntry& enemy) { return passes(enemy.type); });
  }
  return !enemyTreeOf(*s, passes).empty();
}

int loadedCount(BWAPI::Unit* transport) {
  const SnapshotUse s(gameInterface);
  const auto [known, added] = s->loadedCounts.try_emplace(transport, 0);
  if (added) known->second = int(transport->loadedUnitsView().size());
  return known->second;
}

UnitList ownUnits(BWAPI::Game* game) {
  const SnapshotUse s(game);
  if (s.shared()) return UnitList::sharing(ownOf(*s));
  return UnitList::owning(ownOf(*s));
}

EntryList ownEntries(BWAPI::Game* game) {
  const SnapshotUse s(game);
  if (!s->ownEntries) {
    std::vector<UnitEntry> entries;
    for (const Snapshot::Entry& entry : poolOf(*s)) {
      if (entry.own) entries.push_back(entry);
    }
    s->ownEntries = std::move(entries);
  }
  return listOf(s, *s->ownEntries);
}

EntryList ownBuildingEntries(BWAPI::Game* game) {
  const SnapshotUse s(game);
  if (!s->ownBuildings) {
    std::vector<UnitEntry> entries;
    for (const Snapshot::Entry& entry : poolOf(*s)) {
      if (entry.own && !entry.loaded && entry.type.isBuilding()) entries.push_back(entry);
    }
    s->ownBuildings = std::move(entries);
  }
  return listOf(s, *s->ownBuildings);
}

EntryList loadedOwnEntries(BWAPI::Game* game) {
  const SnapshotUse s(game);
  if (!s->loadedOwn) {
    std::vector<UnitEntry> entries;
    for (const Snapshot::Entry& entry : poolOf(*s)) {
      if (entry.own && entry.loaded) entries.push_back(entry);
    }
    s->loadedOwn = std::move(entries);
  }
  return listOf(s, *s->loadedOwn);
}

bool isOwnBuildingOnTile(int tileX, int tileY) {
  const SnapshotUse s(gameInterface);
  if (s->mapWidth < 0) {
    s->mapWidth = s->game->mapWidth();
    s->mapHeight = s->game->mapHeight();
  }
  const int width = s->mapWidth, height = s->mapHeight;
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
  const std::size_t tile = std::size_t(tileY) * std::size_t(width) + std::size_t(tileX);
  const std::size_t stride = (std::size_t(width) + 63) / 64;
  if (s->buildingMayCover.empty()) {
    s->buildingMayCover.assign(stride * std::size_t(height), 0);
    for (const Snapshot::Entry& entry : poolOf(*s)) {
      if (!entry.own || !entry.type.isBuilding()) continue;
      const BWAPI::TilePosition at = entry.position.toTile();
      const int left = std::max(0, at.x - FootprintReach), right = std::min(width - 1, at.x + FootprintReach);
      if (left > right) continue;
      for (int y = std::max(0, at.y - FootprintReach); y <= std::min(height - 1, at.y + FootprintReach);
           ++y) {
        std::uint64_t* row = s->buildingMayCover.data() + std::size_t(y) * stride;
        for (int word = left / 64; word <= right / 64; ++word) {
          const int low = std::max(left, word * 64) - word * 64,
                    high = std::min(right, word * 64 + 63) - word * 64;
          row[word] |= (~std::uint64_t{0} >> (63 - (high - low))) << low;
        }
      }
    }
  }
  if ((s->buildingMayCover[std::size_t(tileY) * stride + std::size_t(tileX) / 64] >> (tileX % 64) & 1) == 0)
    return false;
  if (s->ownBuildingOnTile.empty()) s->ownBuildingOnTile.assign(std::size_t(width) * std::size_t(height), -1);
  std::int8_t& known = s->ownBuildingOnTile[tile];
  if (known < 0) known = ask() ? 1 : 0;
  return known == 1;
}

BWAPI::UnitSet collectUnitsNear(BWAPI::Unit* unit) {
  const SnapshotUse s(gameInterface);
  std::vector<UnitEntry> scratch;
  return setOf(nearOf(*s, unit, scratch));
}

EntryList nearEntries(BWAPI::Unit* unit) {
  const SnapshotUse s(gameInterface);
  std::vector<UnitEntry> scratch;
  const std::vector<UnitEntry>& near = nearOf(*s, unit, scratch);
  if (s.shared() && &near != &scratch) return EntryList::sharing(near);
  return EntryList::owning(near);
}

BWAPI::UnitSet collectUnitsOfTypeNear(BWAPI::Unit* unit, BWAPI::UnitType type) {
  BWAPI::UnitSet near;
  forEachNear(unit, [&](const UnitEntry& other) {
    if (other.type == type) near.insert(near.end(), other.unit);
  });
  return near;
}

int countUnitsOfTypeNear(BWAPI::Unit* unit, BWAPI::UnitType type) {
  const SnapshotUse s(gameInterface);
  const int index = s.shared() ? poolIndexOf(*s, unit) : -1;
  if (index < 0) return countOfTypeNear(unit, type, [](const BWAPI::Unit*) { return true; });
  // Types and positions hold for the event: whole buckets count by their size.
  const std::vector<Snapshot::Entry>& pool = *s->pool;
  const BucketIndex& buckets = typeBucketsOf(*s, type);
  const Snapshot::Entry& self = pool[std::size_t(index)];
  int count = 0;
  forEachNearBucket(*s, self.position, [&](std::size_t b, bool whole) {
    if (whole) {
      count += int(buckets[b].size());
      return;
    }
    for (const int i : buckets[b]) count += isWithinNear(pool[std::size_t(i)].position, self.position);
  });
  // unit itself is no neighbour of its own.
  if (self.type == type && !self.loaded) --count;
  return count;
}

BWAPI::UnitSet collectOwnUnitsOfType(BWAPI::UnitType type) {
  const SnapshotUse s(gameInterface);
  return setOf(ownOfTypeIn(*s, type));
}

EntryList ownEntriesOfType(BWAPI::UnitType type) {
  const SnapshotUse s(gameInterface);
  return listOf(s, ownOfTypeIn(*s, type));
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
  if (accepted && activeSnapshot != nullptr) {
    Snapshot& s = *activeSnapshot;
    if (s.pool) {
      const int index = poolIndexOf(s, unit);
      if (index >= 0) (*s.pool)[std::size_t(index)].type = unit->type();
    }
    s.forgetTypes();
  }
  return accepted;
}

BWAPI::Unit* findNearestOfType(BWAPI::Unit* unit, BWAPI::UnitType type) {
  return nearestOfType(type, unit->position());
}

BWAPI::Unit* findNearestOfTypeTo(BWAPI::UnitType type, BWAPI::Position position) {
  return nearestOfType(type, position);
}

double healthFraction(BWAPI::Unit* unit) { return healthFraction(unit, unit->type()); }

double healthFraction(BWAPI::Unit* unit, BWAPI::UnitType type) {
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
  forEachNear(unit, [&](const UnitEntry& other) {
    ++count;
    if (!isResource(other.type)) sum += healthFraction(other.unit, other.type);
  });
  if (count == 0) return 0.0;
  // Resources stay in the divisor: a unit among mineral fields looks less healthy around it.
  return sum / static_cast<double>(count);
}

bool electionNeighbours(BWAPI::Unit* scv, std::vector<UnitEntry>& neighbours) {
  neighbours.clear();
  const SnapshotUse s(gameInterface);
  const int index = s.shared() && s->scvTurn ? poolIndexOf(*s, scv) : -1;
  if (index < 0) {
    bool any = false;
    std::vector<UnitEntry> scratch;
    for (const UnitEntry& other : nearOf(*s, scv, scratch)) {
      if (other.type != BWAPI::UnitTypes::Terran_SCV) continue;
      any = true;
      if (!other.unit->isConstructing() && !other.unit->isCarryingGas()) neighbours.push_back(other);
    }
    return any;
  }
  countGatherers(*s);
  const std::vector<Snapshot::Entry>& pool = *s->pool;
  bool any = false;
  forEachScvNear(*s, pool[std::size_t(index)].position, [&](int i) {
    const Snapshot::Entry& other = pool[std::size_t(i)];
    if (other.unit == scv) return;
    any = true;
    const std::uint8_t flags =
        other.unit == s->turnUnit ? gatherFlagsOf(other.unit) : s->gatherFlags[std::size_t(i)];
    if ((flags & Busy) == 0) neighbours.push_back(other);
  });
  return any;
}

namespace {

// The SCVs within 640 of the SCV at pool index, itself included: whole buckets by their number
// (negative), the members of the others by pool index. Equal keys, equal neighbourhoods.
void electionKey(Snapshot& s, int index, std::vector<int>& key) {
  const BucketIndex& buckets = scvBucketsOf(s);
  const std::vector<Snapshot::Entry>& pool = *s.pool;
  const BWAPI::Position centre = pool[std::size_t(index)].position;
  key.clear();
  forEachNearBucket(s, centre, [&](std::size_t b, bool whole) {
    if (buckets[b].empty()) return;
    if (whole) {
      key.push_back(-1 - int(b));
      return;
    }
    for (const int i : buckets[b]) {
      if (isWithinNear(pool[std::size_t(i)].position, centre)) key.push_back(i);
    }
  });
}

}  // namespace

std::optional<bool> keptElection(BWAPI::Unit* scv, const ScvDuties& duties) {
  if (activeSnapshot == nullptr || !activeSnapshot->scvTurn || activeSnapshot->turnUnit != scv)
    return std::nullopt;
  Snapshot& s = *activeSnapshot;
  s.pendingScv = nullptr;
  const int index = poolIndexOf(s, scv);
  if (index < 0) return std::nullopt;
  const Snapshot::Entry& entry = (*s.pool)[std::size_t(index)];
  if (entry.loaded || entry.type != BWAPI::UnitTypes::Terran_SCV) return std::nullopt;
  countGatherers(s);
  // The others' flags are as kept within an SCV's turn; its own only while it took no order.
  if ((gatherFlagsOf(scv) & Busy) != (s.gatherFlags[std::size_t(index)] & Busy)) return std::nullopt;
  electionKey(s, index, s.pendingKey);
  s.pendingScv = scv;
  for (const Snapshot::KeptElection& kept : s.keptElections) {
    if (kept.duties == &duties && kept.key == s.pendingKey) return kept.elected == scv;
  }
  return std::nullopt;
}

void keepElection(BWAPI::Unit* scv, const ScvDuties& duties, BWAPI::Unit* elected) {
  if (activeSnapshot == nullptr || activeSnapshot->pendingScv != scv) return;
  Snapshot& s = *activeSnapshot;
  s.keptElections.push_back({s.pendingKey, &duties, elected});
  s.pendingScv = nullptr;
}

int countMineralGatherersNear(BWAPI::Unit* unit) { return countGatherersNear(unit, Minerals); }

int countGasGatherersNear(BWAPI::Unit* unit) { return countGatherersNear(unit, Gas); }

// What an order could change of the unit that took it, as its player sees it.
struct UnitTurn::Look {
  BWAPI::UnitType type, buildType;
  BWAPI::Order order;
  const BWAPI::Unit *target, *orderTarget, *buildUnit, *transport;
  int hitPoints, shields, energy;
  std::uint32_t flags;
  bool operator==(const Look&) const = default;

  explicit Look(const BWAPI::Unit* unit)
      : type(unit->type()),
        buildType(unit->buildType()),
        order(unit->order()),
        target(unit->target()),
        orderTarget(unit->orderTarget()),
        buildUnit(unit->buildUnit()),
        transport(unit->transport()),
        hitPoints(unit->hitPoints()),
        shields(unit->shields()),
        energy(unit->energy()) {
    const bool bits[] = {unit->isBeingConstructed(),  unit->isBeingHealed(),
                         unit->isCarryingGas(),       unit->isCompleted(),
                         unit->isConstructing(),      unit->isGatheringGas(),
                         unit->isGatheringMinerals(), unit->isLifted(),
                         unit->isMorphing(),          unit->isMoving(),
                         unit->isRepairing(),         unit->isResearching(),
                         unit->isStimmed(),           unit->isTraining(),
                         unit->isUpgrading()};
    flags = 0;
    for (const bool bit : bits) flags = flags << 1 | (bit ? 1u : 0u);
  }
};

UnitTurn::UnitTurn(BWAPI::Unit* unit) {
  if (activeSnapshot == nullptr) return;
  Snapshot& s = *activeSnapshot;
  s.turnUnit = unit;
  // An SCV's orders change its own flags alone, which are read again at the end. In the turn of
  // any other unit the counts ask the host, and the unit is looked at, as long as there are flags
  // to keep (its orders might reach an SCV: a cancelled building's builder).
  const int index = s.pool ? poolIndexOf(s, unit) : -1;
  s.scvTurn = index >= 0 && (*s.pool)[std::size_t(index)].type == BWAPI::UnitTypes::Terran_SCV;
  if (!s.scvTurn && (!s.gatherersByBucket.empty() || !s.underway.empty()))
    start_ = std::make_unique<Look>(unit);
}

UnitTurn::~UnitTurn() {
  if (activeSnapshot == nullptr) return;
  Snapshot& s = *activeSnapshot;
  BWAPI::Unit* unit = s.turnUnit;
  const bool scvTurn = s.scvTurn;
  s.turnUnit = nullptr;
  s.scvTurn = false;
  if (unit == nullptr) return;
  if (!scvTurn) {
    if (start_ != nullptr && !(Look(unit) == *start_)) s.forgetGathering();
    return;
  }
  const int index = poolIndexOf(s, unit);
  // Read again when next asked.
  if (index >= 0 && std::size_t(index) < s.underway.size()) s.underway[std::size_t(index)].reset();
  if (s.gatherersByBucket.empty()) return;
  if (index < 0 || (s.gatherFlags[std::size_t(index)] & Read) == 0) {
    // Not among the counted SCVs (loaded, or counting began during the turn of another kind).
    s.forgetGathering();
    return;
  }
  const std::uint8_t before = s.gatherFlags[std::size_t(index)], now = gatherFlagsOf(unit);
  if (before == now) return;
  s.keptElections.clear();
  std::array<int, 2>& bucket = s.gatherersByBucket[bucketOf(s, (*s.pool)[std::size_t(index)].position)];
  bucket[0] += ((now & Minerals) != 0) - ((before & Minerals) != 0);
  bucket[1] += ((now & Gas) != 0) - ((before & Gas) != 0);
  s.gatherFlags[std::size_t(index)] = now;
}

int countEscorts(const ScvDuties& scvStates) {
  const auto count = [&] {
    return static_cast<int>(std::count_if(scvStates.begin(), scvStates.end(),
                                          [](const auto& entry) { return entry.second == ScvDuty::Escort; }));
  };
  if (activeSnapshot == nullptr) return count();
  Snapshot& s = *activeSnapshot;
  if (s.escortsOf != &scvStates) {
    s.escortsOf = &scvStates;
    s.escorts = count();
  }
  return s.escorts;
}

void promoteToEscort(ScvDuties& scvStates, BWAPI::Unit* scv) {
  ScvDuty& duty = scvStates[scv];
  if (duty == ScvDuty::Escort) return;
  duty = ScvDuty::Escort;
  if (activeSnapshot != nullptr) activeSnapshot->keptElections.clear();
  if (activeSnapshot != nullptr && activeSnapshot->escortsOf == &scvStates) ++activeSnapshot->escorts;
}

int countNearerUnits(BWAPI::Unit* unit, BWAPI::UnitType type, BWAPI::Position position) {
  const double own = unit->distanceTo(position);
  const EntryList others = ownEntriesOfType(type);
  return static_cast<int>(std::count_if(others.begin(), others.end(), [&](const UnitEntry& other) {
    return other.position.getDistance(position) < own;
  }));
}

BWAPI::Unit* nthNearestTank(int k, BWAPI::Position position) {
  const EntryList sieged = ownEntriesOfType(BWAPI::UnitTypes::Terran_Siege_Tank_Siege_Mode);
  const EntryList mobile = ownEntriesOfType(BWAPI::UnitTypes::Terran_Siege_Tank_Tank_Mode);
  if (sieged.empty() && mobile.empty()) return nullptr;
  if (k <= 0) k = 1;  // negative ranks are read as the nearest too

  // Ranked by (distance, handle), a strict order: the order the tanks are gathered in does not
  // matter, and only the k-th needs its place.
  std::vector<std::pair<double, BWAPI::Unit*>> byDistance;
  byDistance.reserve(sieged.size() + mobile.size());
  for (const EntryList* tanks : {&sieged, &mobile}) {
    for (const UnitEntry& tank : *tanks)
      byDistance.emplace_back(tank.position.getDistance(position), tank.unit);
  }
  const std::size_t index = std::min(static_cast<std::size_t>(k), byDistance.size()) - 1;
  std::nth_element(byDistance.begin(), byDistance.begin() + std::ptrdiff_t(index), byDistance.end(),
                   [](const auto& a, const auto& b) {
                     if (a.first != b.first) return a.first < b.first;
                     return std::less<BWAPI::Unit*>{}(a.second, b.second);
                   });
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
  std::vector<UnitEntry> entries;
  entries.reserve(candidates.size());
  for (BWAPI::Unit* candidate : candidates) entries.push_back({candidate, candidate->position(), {}, true});
  return farthestFromCentroid(entries);
}

namespace {

// The answer depends on the units and positions alone, in their order.
std::uint64_t electionHash(const std::vector<UnitEntry>& candidates) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
  for (const UnitEntry& candidate : candidates) {
    mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(candidate.unit)));
    mix(std::uint64_t(std::uint32_t(candidate.position.x)) << 32 | std::uint32_t(candidate.position.y));
  }
  return hash;
}

bool sameCandidates(const std::vector<UnitEntry>& a, const std::vector<UnitEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const UnitEntry& x, const UnitEntry& y) {
    return x.unit == y.unit && x.position == y.position;
  });
}

BWAPI::Unit* computeFarthestFromCentroid(const std::vector<UnitEntry>& candidates);

}  // namespace

BWAPI::Unit* farthestFromCentroid(const std::vector<UnitEntry>& candidates) {
  if (activeSnapshot == nullptr) return computeFarthestFromCentroid(candidates);
  std::vector<Snapshot::Election>& elections = activeSnapshot->elections;
  const std::uint64_t hash = electionHash(candidates);
  for (const Snapshot::Election& election : elections) {
    if (election.hash == hash && sameCandidates(election.candidates, candidates)) return election.elected;
  }
  BWAPI::Unit* elected = computeFarthestFromCentroid(candidates);
  elections.push_back({hash, candidates, elected});
  return elected;
}

namespace {

BWAPI::Unit* computeFarthestFromCentroid(const std::vector<UnitEntry>& candidates) {
  // Centroid of the distinct positions in ascending order, each term divided first, as the whole
  // group computes it.
  std::vector<BWAPI::Position> positions;
  positions.reserve(candidates.size());
  for (const UnitEntry& candidate : candidates) positions.push_back(candidate.position);
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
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
  for (const UnitEntry& candidate : candidates) {
    const double distance = candidate.position.getDistance(centroid);
    if (distance > best) {
      best = distance;
      farthest = candidate.unit;
    }
  }
  return farthest;
}

}  // namespace

namespace {

UnderwayLook underwayLookOf(const BWAPI::Unit* u, BWAPI::UnitType type) {
  UnderwayLook look{u->isBeingConstructed(), u->isConstructing(), u->isMorphing(), false, u->buildType(), {}};
  if (type == BWAPI::UnitTypes::Terran_SCV && look.constructing) {
    const BWAPI::Unit* site = u->buildUnit();
    look.siteless = site == nullptr;
    if (site != nullptr) look.siteType = site->type();
  }
  return look;
}

bool isUnderway(const UnderwayLook& look, BWAPI::UnitType type, BWAPI::UnitType building) {
  using namespace BWAPI::UnitTypes;
  if (type == building && look.beingConstructed) return true;
  // An SCV still walking to its site has no building yet, and blocks every rule.
  if (type == Terran_SCV && look.constructing && (look.siteless || look.siteType == building)) return true;
  if (type == Zerg_Drone && look.constructing && look.buildType == building) return true;
  if (type == Zerg_Egg && look.buildType == building) return true;
  return look.morphing && look.buildType == building;
}

}  // namespace

bool isBuildingUnderway(BWAPI::Unit* unit, BWAPI::UnitType building) {
  // Any one neighbour is enough, and the order they come in does not matter: straight off the
  // buckets. Within an SCV's turn the neighbours but the turn's own unit are as they were first read
  // in the event (see UnitTurn).
  const SnapshotUse s(gameInterface);
  const int index = s.shared() ? poolIndexOf(*s, unit) : -1;
  if (index < 0) {
    std::vector<UnitEntry> scratch;
    const std::vector<UnitEntry>& near = nearOf(*s, unit, scratch);
    return std::any_of(near.begin(), near.end(), [&](const UnitEntry& other) {
      return isUnderway(underwayLookOf(other.unit, other.type), other.type, building);
    });
  }
  const std::vector<Snapshot::Entry>& pool = *s->pool;
  const BWAPI::Position centre = pool[std::size_t(index)].position;
  const bool kept = s->scvTurn;
  if (kept && s->underway.empty()) s->underway.assign(pool.size(), std::nullopt);
  bool underway = false;
  forEachInSquares(*s, s->buckets, centre, int(NearRadius), [&](int i) {
    const Snapshot::Entry& other = pool[std::size_t(i)];
    if (underway || other.loaded || other.unit == unit || !isWithinNear(other.position, centre)) return;
    if (!kept || other.unit == s->turnUnit) {
      underway = isUnderway(underwayLookOf(other.unit, other.type), other.type, building);
      return;
    }
    std::optional<UnderwayLook>& look = s->underway[std::size_t(i)];
    if (!look) look = underwayLookOf(other.unit, other.type);
    underway = isUnderway(*look, other.type, building);
  });
  return underway;
}
