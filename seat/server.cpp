// The framework's server side for one player, over the release's own client
// library. Its events come in the framework's order: the match's start first,
// then per unit (by id) create, complete, discover, show or hide, then the
// units that left the player's reach (hide, evade) or died (hide, evade,
// destroy), then morphs and changes of owner, the frame last; at the match's
// end one frame more and the end event.
#include "seat/server.h"

#include <BWAPI.h>
#include <BWAPI/Client.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "seat/real_types.h"

// The client library's one global, defined by its Windows-only connection code.
BWAPI::Client BWAPI::BWAPIClient;
BWAPI::Client::Client() {}
BWAPI::Client::~Client() {}

namespace seat {

using namespace BWAPI;

namespace {

constexpr int NeutralSlot = 11;
constexpr int UnitSlots = 10000;

int slotOf(int playerId) { return playerId == 0 ? NeutralSlot : playerId - 1; }
int indexOf(int unitId) { return unitId <= 0 || unitId > UnitSlots ? -1 : unitId - 1; }

bool isIdleOrder(Order o) {
  return o == Orders::PlayerGuard || o == Orders::Guard || o == Orders::Stop || o == Orders::Nothing ||
         o == Orders::Medic || o == Orders::Larva;
}

// What the server remembers of a unit between frames, as the framework's own does.
struct Seen {
  bool accessible = false, visible = false, completed = false, alive = false;
  int type = -1, owner = -1;
};

class RealServer final : public Server {
 public:
  RealServer(void* library, const std::vector<TypeName>& ourTypes, std::string& fault)
      : library_(library), types_(ourTypes, fault), data_(std::make_unique<GameData>()) {
    BWAPIClient.data = data_.get();
    game_ = std::make_unique<GameImpl>(data_.get());
    BroodwarPtr = game_.get();
    seen_.resize(UnitSlots);
  }
  ~RealServer() override {
    module_.reset();
    game_.reset();
    BroodwarPtr = nullptr;
    BWAPIClient.data = nullptr;
    if (library_ != nullptr) dlclose(library_);
  }

  bool makeModule(std::string& error) {
    using GameInit = void (*)(Game*);
    using NewAIModule = AIModule* (*)();
    const auto gameInit = reinterpret_cast<GameInit>(dlsym(library_, "gameInit"));
    const auto newAIModule = reinterpret_cast<NewAIModule>(dlsym(library_, "newAIModule"));
    if (gameInit == nullptr || newAIModule == nullptr) {
      error = "the module does not export gameInit and newAIModule";
      return false;
    }
    gameInit(game_.get());
    module_.reset(newAIModule());
    if (!module_) error = "newAIModule returned no module";
    return module_ != nullptr;
  }

  void start(const MapState& map, const ViewState& view, std::vector<Command>& out) override {
    GameData& d = *data_;
    d.client_version = CLIENT_VERSION;
    d.revision = 4400;
    d.isInGame = true;
    // The framework's defaults: latency compensation on, commands landing two frames later.
    d.hasLatCom = true;
    d.latency = 2;
    d.latencyFrames = 2;
    d.remainingLatencyFrames = 2;
    d.neutral = NeutralSlot;
    fillMap(map);
    d.eventCount = 0;
    addEvent(EventType::MatchStart);
    fillFrame(view, {}, {}, true);
    d.initialUnitCount = 0;
    for (const UnitState& u : view.units)
      d.initialUnitCount = std::max(d.initialUnitCount, indexOf(u.id) + 1);
    game_->onMatchStart();
    dispatch(out);
  }

  void frame(const ViewState& view, const std::vector<int>& created, const std::vector<int>& destroyed,
             std::vector<Command>& out) override {
    data_->eventCount = 0;
    fillFrame(view, created, destroyed, false);
    addEvent(EventType::MatchFrame);
    game_->onMatchFrame();
    dispatch(out);
  }

  void end(const ViewState& view, const std::vector<int>& created, const std::vector<int>& destroyed,
           bool isWinner) override {
    GameData& d = *data_;
    d.eventCount = 0;
    fillFrame(view, created, destroyed, false);
    // The winner is victorious and its enemies defeated; a loss or a draw leaves both unsaid.
    if (isWinner && d.self >= 0 && d.self < 12) {
      d.players[d.self].isVictorious = true;
      for (int slot = 0; slot < 12; ++slot)
        if (d.players[d.self].isEnemy[slot]) d.players[slot].isDefeated = true;
    }
    addEvent(EventType::MatchFrame);
    addEvent(EventType::MatchEnd, isWinner ? 1 : 0);
    game_->onMatchFrame();
    std::vector<Command> ignored;
    dispatch(ignored);
  }

 private:
  void addEvent(EventType::Enum type, int v1 = 0) {
    if (data_->eventCount >= GameData::MAX_EVENTS) return;
    BWAPIC::Event& e = data_->events[data_->eventCount++];
    e.type = type;
    e.v1 = v1;
    e.v2 = 0;
  }

  void fillMap(const MapState& map) {
    GameData& d = *data_;
    width_ = std::min(map.width, 256);
    height_ = std::min(map.height, 256);
    d.mapWidth = width_;
    d.mapHeight = height_;
    for (int y = 0; y < height_ * 4; ++y)
      for (int x = 0; x < width_ * 4; ++x)
        d.isWalkable[x][y] = map.walkable[std::size_t(y) * std::size_t(map.width) * 4 + std::size_t(x)] != 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        d.isBuildable[x][y] = map.buildable[std::size_t(y) * std::size_t(map.width) + std::size_t(x)] != 0;
      }
    fillRegions(map);
    d.startLocationCount = int(std::min<std::size_t>(map.startLocations.size(), 8));
    for (int i = 0; i < d.startLocationCount; ++i) {
      d.startLocations[i].x = map.startLocations[std::size_t(i)].first;
      d.startLocations[i].y = map.startLocations[std::size_t(i)].second;
    }
  }

  // The regions: one per piece of walkable ground (walk tiles joined by their sides), each an island
  // of its own, and one for all unwalkable ground, which no path reaches. The game's regions cut
  // each piece finer, at its chokes; the islands, what hasPath reads, are the same.
  void fillRegions(const MapState& map) {
    GameData& d = *data_;
    const int w = width_ * 4, h = height_ * 4;
    const auto walkable = [&](int x, int y) {
      return map.walkable[std::size_t(y) * std::size_t(map.width) * 4 + std::size_t(x)] != 0;
    };
    const int maxRegions = int(std::size(d.regions));
    // Region 0 is the unwalkable ground; pieces follow in the order their first walk tile is met.
    std::vector<int> region(std::size_t(w) * std::size_t(h), 0);
    int count = 1;
    std::vector<int> open;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!walkable(x, y) || region[std::size_t(y * w + x)] != 0 || count >= maxRegions) continue;
        region[std::size_t(y * w + x)] = count;
        open.assign(1, y * w + x);
        while (!open.empty()) {
          const int at = open.back();
          open.pop_back();
          const int ax = at % w, ay = at / w;
          const int next[4][2] = {{ax - 1, ay}, {ax + 1, ay}, {ax, ay - 1}, {ax, ay + 1}};
          for (const auto& [nx, ny] : next)
            if (nx >= 0 && ny >= 0 && nx < w && ny < h && walkable(nx, ny) &&
                region[std::size_t(ny * w + nx)] == 0) {
              region[std::size_t(ny * w + nx)] = count;
              open.push_back(ny * w + nx);
            }
        }
        ++count;
      }
    d.regionCount = count;
    struct Extent {
      long long sumX = 0, sumY = 0, tiles = 0;
      int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    };
    std::vector<Extent> extent(static_cast<std::size_t>(count));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Extent& e = extent[std::size_t(region[std::size_t(y * w + x)])];
        e.sumX += x;
        e.sumY += y;
        ++e.tiles;
        e.left = std::min(e.left, x);
        e.top = std::min(e.top, y);
        e.right = std::max(e.right, x);
        e.bottom = std::max(e.bottom, y);
      }
    for (int r = 0; r < count; ++r) {
      RegionData& out = d.regions[r];
      out = RegionData{};
      const Extent& e = extent[std::size_t(r)];
      out.id = r;
      out.islandID = r;
      out.isAccessible = r != 0;
      if (e.tiles == 0) continue;
      // The centre: the region's walk tile nearest its mean, so that it lies in the region.
      const long long mx = e.sumX / e.tiles, my = e.sumY / e.tiles;
      long long best = -1;
      for (int y = e.top; y <= e.bottom; ++y)
        for (int x = e.left; x <= e.right; ++x) {
          if (region[std::size_t(y * w + x)] != r) continue;
          const long long dx = x - mx, dy = y - my, d2 = dx * dx + dy * dy;
          if (best >= 0 && d2 >= best) continue;
          best = d2;
          out.center_x = x * 8 + 4;
          out.center_y = y * 8 + 4;
        }
      out.leftMost = e.left * 8;
      out.topMost = e.top * 8;
      out.rightMost = e.right * 8 + 7;
      out.bottomMost = e.bottom * 8 + 7;
      // Every piece touches the unwalkable ground around it, and only that.
      if (r != 0 && count > 1 && extent[0].tiles > 0) out.neighbors[out.neighborCount++] = 0;
    }
    for (int r = 1; r < count && d.regions[0].neighborCount < 256; ++r)
      if (extent[0].tiles > 0) d.regions[0].neighbors[d.regions[0].neighborCount++] = r;
    // Each build tile's region, or, where two meet in it, both, with a mask of the walk tiles in the
    // second, as the framework splits tiles (a third, which our maps do not have, counts as the first).
    int splits = 0;
    for (int ty = 0; ty < height_; ++ty)
      for (int tx = 0; tx < width_; ++tx) {
        int first = -1, second = -1;
        unsigned short mask = 0;
        for (int i = 0; i < 16; ++i) {
          const int r = region[std::size_t((ty * 4 + i / 4) * w + tx * 4 + i % 4)];
          if (first < 0 || r == first) {
            first = r;
          } else if (second < 0 || r == second) {
            second = r;
            mask = (unsigned short)(mask | (1u << i));
          }
        }
        if (second < 0 || splits >= int(std::size(d.mapSplitTilesMiniTileMask))) {
          d.mapTileRegionId[tx][ty] = (unsigned short)first;
          continue;
        }
        d.mapSplitTilesMiniTileMask[splits] = mask;
        d.mapSplitTilesRegion1[splits] = (unsigned short)first;
        d.mapSplitTilesRegion2[splits] = (unsigned short)second;
        d.mapTileRegionId[tx][ty] = (unsigned short)(0x2000 | splits++);
      }
  }

  void fillFrame(const ViewState& view, const std::vector<int>& created, const std::vector<int>& destroyed,
                 bool first) {
    GameData& d = *data_;
    d.frameCount = view.frame;
    d.isReplay = view.replay;
    d.self = slotOf(view.self);
    // What came in from the module last frame has been read.
    d.unitCommandCount = d.commandCount = d.stringCount = d.shapeCount = 0;
    unitCommandsRead_ = commandsRead_ = 0;
    fillPlayers(view);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const std::size_t i = std::size_t(y) * std::size_t(width_) + std::size_t(x);
        d.isVisible[x][y] = view.visible[i] != 0;
        d.isExplored[x][y] = view.explored[i] != 0;
        d.hasCreep[x][y] = view.creep[i] != 0;
        d.isOccupied[x][y] = false;
      }
    fillUnits(view, created, destroyed, first);
  }

  void fillPlayers(const ViewState& view) {
    GameData& d = *data_;
    d.playerCount = 12;
    d.enemy = -1;
    for (int slot = 0; slot < 12; ++slot) {
      d.players[slot] = PlayerData{};
      d.players[slot].type = PlayerTypes::None.getID();
      d.players[slot].race = Races::None.getID();
    }
    for (const PlayerState& p : view.players) {
      if (slotOf(p.id) < 0 || slotOf(p.id) >= 12) continue;
      PlayerData& out = d.players[slotOf(p.id)];
      const bool neutral = p.id == 0;
      out.type = (neutral ? PlayerTypes::None : PlayerTypes::Player).getID();
      out.race = neutral ? Races::None.getID() : types_.real("race", p.race);
      out.isNeutral = neutral;
      out.isParticipating = !neutral;
      out.force = neutral ? 0 : 1;
      for (const int enemy : p.enemies) {
        out.isEnemy[slotOf(enemy)] = true;
        if (p.id == view.self && d.enemy < 0) d.enemy = slotOf(enemy);
      }
      for (const PlayerState& other : view.players)
        if (!neutral && other.id != 0 &&
            std::find(p.enemies.begin(), p.enemies.end(), other.id) == p.enemies.end())
          out.isAlly[slotOf(other.id)] = true;
      out.startLocationX = p.startX;
      out.startLocationY = p.startY;
      out.minerals = p.minerals;
      out.gas = p.gas;
      if (!neutral && out.race >= 0 && out.race < 3) {
        out.supplyTotal[out.race] = p.supplyTotal;
        out.supplyUsed[out.race] = p.supplyUsed;
      }
      for (const int tech : p.researched) out.hasResearched[types_.real("tech", tech)] = true;
      for (const auto& [upgrade, level] : p.upgrades)
        out.upgradeLevel[types_.real("upgrade", upgrade)] = level;
      for (int t = 0; t < UnitTypes::Enum::MAX; ++t) out.isUnitAvailable[t] = true;
      for (int t = 0; t < TechTypes::Enum::MAX; ++t) out.isResearchAvailable[t] = true;
      for (int u = 0; u < UpgradeTypes::Enum::MAX; ++u) out.maxUpgradeLevel[u] = UpgradeType(u).maxRepeats();
    }
  }

  void fillUnit(const UnitState& u, int selfSlot) {
    UnitData& out = data_->units[indexOf(u.id)];
    out = UnitData{};
    const UnitType type(types_.real("unit", u.type));
    out.id = indexOf(u.id);
    out.player = slotOf(u.owner);
    out.type = type;
    out.positionX = u.x;
    out.positionY = u.y;
    out.hitPoints = u.hitPoints;
    // The client library tells healing from hit points risen since the last frame, where the game
    // counts them in fractions; our view tells the heal itself, so the rise is made to say it.
    out.lastHitPoints = u.beingHealed ? u.hitPoints - 1 : u.hitPoints;
    out.shields = u.shields;
    out.energy = u.energy;
    out.resources = u.resources;
    out.order = types_.real("order", u.order);
    out.secondaryOrder = Orders::Nothing;
    out.target = indexOf(u.target);
    out.orderTarget = indexOf(u.orderTarget);
    out.buildUnit = indexOf(u.buildUnit);
    out.addon = indexOf(u.addon);
    out.transport = indexOf(u.transport);
    out.carrier = out.hatchery = out.nydusExit = out.powerUp = out.rallyUnit = -1;
    out.tech = TechTypes::None;
    out.upgrade = UpgradeTypes::None;
    out.remainingResearchTime = u.researching ? u.remainingResearchTime : 0;
    out.remainingUpgradeTime = u.upgrading ? u.remainingResearchTime : 0;
    // A building that trains keeps the type in its queue; everything else in its build type.
    out.buildType = types_.real("unit", u.buildType);
    if (u.training && type.isBuilding()) {
      out.trainingQueue[0] = out.buildType;
      out.trainingQueueCount = out.buildType != UnitTypes::None ? 1 : 0;
      out.buildType = UnitTypes::None;
    }
    out.exists = true;
    out.isCompleted = u.completed && !u.morphing;  // the server's rule: what morphs is unfinished
    out.isConstructing = u.constructing;
    out.isDetected = u.detected;
    out.isGathering = u.gatheringGas || u.gatheringMinerals;
    // What a worker carries: 1 gas, 2 minerals, as the game numbers them.
    out.carryResourceType = !type.isWorker() ? 0 : u.carryingGas ? 1 : u.carryingMinerals ? 2 : 0;
    out.isLifted = u.lifted;
    out.isMorphing = u.morphing;
    out.isMoving = u.moving;
    out.isTraining = u.training;
    out.isPowered = !u.unpowered;
    out.isInterruptible = true;
    out.stimTimer = u.stimmed ? 1 : 0;
    out.isIdle = !u.moving && !u.constructing && !u.training && !u.morphing && !u.researching &&
                 !u.upgrading && !u.gatheringGas && !u.gatheringMinerals && !u.repairing &&
                 isIdleOrder(Order(out.order));
    out.buttonset = out.type;
    const bool visible = u.transport == 0;
    if (out.player >= 0 && out.player < 9) out.isVisible[out.player] = true;
    if (selfSlot >= 0 && selfSlot < 9) out.isVisible[selfSlot] = visible;
    // What goes on inside another player's unit is its owner's to know.
    if (out.player != selfSlot) {
      out.energy = 0;
      out.buildType = UnitTypes::None;
      out.trainingQueueCount = 0;
      out.remainingResearchTime = out.remainingUpgradeTime = 0;
      out.transport = -1;
    }
  }

  // A unit that died keeps its last state, no longer existing; one alive out of the player's reach
  // is an unknown unit of the neutral player, nowhere, as the framework's server tells both.
  void hideUnit(int index, bool destroyed) {
    UnitData& out = data_->units[index];
    out.exists = false;
    if (destroyed) return;
    const int resources = out.resources;  // the server leaves a resource's amount as last seen
    out = UnitData{};
    out.id = index;
    out.player = NeutralSlot;
    out.type = UnitTypes::Unknown;
    out.positionX = out.targetPositionX = out.orderTargetPositionX = Positions::Unknown.x;
    out.positionY = out.targetPositionY = out.orderTargetPositionY = Positions::Unknown.y;
    out.resources = resources;
    out.order = out.secondaryOrder = Orders::Unknown;
    out.buildType = UnitTypes::None;
    out.tech = TechTypes::None;
    out.upgrade = UpgradeTypes::None;
    out.buildUnit = out.target = out.orderTarget = out.addon = out.nydusExit = out.powerUp = out.rallyUnit =
        out.transport = out.carrier = out.hatchery = out.lastAttackerPlayer = -1;
    out.isPowered = true;
    out.buttonset = UnitTypes::None;
  }

  void fillUnits(const ViewState& view, const std::vector<int>& created, const std::vector<int>& destroyed,
                 bool first) {
    GameData& d = *data_;
    const int selfSlot = slotOf(view.self);
    std::vector<char> accessibleNow(UnitSlots, 0);
    std::vector<int> morphs, renegades;
    for (const UnitState& u : view.units) {
      const int index = indexOf(u.id);
      if (index < 0)
        throw std::runtime_error("unit " + std::to_string(u.id) + " is beyond the real framework's " +
                                 std::to_string(UnitSlots) + " unit slots");
      fillUnit(u, selfSlot);
      accessibleNow[std::size_t(index)] = 1;
      Seen& s = seen_[std::size_t(index)];
      const UnitData& data = d.units[index];
      const bool visible = data.isVisible[selfSlot < 9 ? selfSlot : 8];
      if (first || std::find(created.begin(), created.end(), u.id) != created.end())
        addEvent(EventType::UnitCreate, index);
      // A unit of a new type completes no sooner than the frame after its morph, as in the game,
      // where it is born unfinished (our host makes a hatched Drone finished at once). Type and
      // owner compare with the last frame the player reached the unit, so one that changed out
      // of sight is told so when it comes back, as the server tells it.
      const bool morphed = s.type >= 0 && s.type != data.type;
      if (data.isCompleted && !s.completed && !morphed) {
        addEvent(EventType::UnitComplete, index);
        s.completed = true;
      }
      if (!s.accessible) addEvent(EventType::UnitDiscover, index);
      if (visible && !s.visible) addEvent(EventType::UnitShow, index);
      if (!visible && s.visible) addEvent(EventType::UnitHide, index);
      if (morphed) morphs.push_back(index);
      if (s.owner >= 0 && s.owner != data.player) renegades.push_back(index);
      s.accessible = true;
      s.visible = visible;
      s.type = data.type;
      s.owner = data.player;
    }
    for (int index = 0; index < UnitSlots; ++index) {
      Seen& s = seen_[std::size_t(index)];
      if (!s.accessible || accessibleNow[std::size_t(index)]) continue;
      if (s.visible) addEvent(EventType::UnitHide, index);
      addEvent(EventType::UnitEvade, index);
      const bool died = std::find(destroyed.begin(), destroyed.end(), index + 1) != destroyed.end();
      if (died) addEvent(EventType::UnitDestroy, index);
      s.accessible = s.visible = false;
      hideUnit(index, died);
    }
    // A unit that morphs is taken for unfinished, so it completes again, the next frame at the soonest.
    for (const int index : morphs) {
      seen_[std::size_t(index)].completed = false;
      addEvent(EventType::UnitMorph, index);
    }
    for (const int index : renegades) addEvent(EventType::UnitRenegade, index);

    // A resource is being gathered while a worker in reach is on its way to it, waits at it or mines
    // it (the game counts those taking their cargo back too, which our view does not tie to it).
    for (const UnitState& u : view.units) {
      const UnitData& worker = d.units[indexOf(u.id)];
      const Order order(worker.order);
      if (order != Orders::MoveToMinerals && order != Orders::WaitForMinerals &&
          order != Orders::MiningMinerals && order != Orders::MoveToGas && order != Orders::WaitForGas &&
          order != Orders::HarvestGas)
        continue;
      for (const int target : {worker.orderTarget, worker.target})
        if (target >= 0 && target < UnitSlots && d.units[target].exists &&
            UnitType(d.units[target].type).isResourceContainer())
          d.units[target].isBeingGathered = true;
    }

    // A Larva's Hatchery, which our view does not name: the nearest of its owner's that makes larvae.
    for (const UnitState& u : view.units) {
      UnitData& larva = d.units[indexOf(u.id)];
      if (UnitType(larva.type) != UnitTypes::Zerg_Larva) continue;
      int best = -1, bestDistance = 0;
      for (const UnitState& h : view.units) {
        const UnitData& hall = d.units[indexOf(h.id)];
        if (hall.player != larva.player || !UnitType(hall.type).producesLarva()) continue;
        const int dx = hall.positionX - larva.positionX, dy = hall.positionY - larva.positionY;
        if (best < 0 || dx * dx + dy * dy < bestDistance) {
          best = hall.id;
          bestDistance = dx * dx + dy * dy;
        }
      }
      larva.hatchery = best;
    }

    // What a building makes, paired with it as the server pairs them, where our view pairs only a
    // worker and the building it constructs: an add-on under construction, and a unit in training
    // (which our view puts at its maker's centre). Each is the other's build unit; the made one is
    // constructing its own type and not idle, and so being constructed.
    for (const UnitState& u : view.units) {
      if (!u.completed || indexOf(u.id) < 0) continue;
      UnitData& maker = d.units[indexOf(u.id)];
      int made = -1;
      if (u.addon != 0 && indexOf(u.addon) >= 0 && !d.units[indexOf(u.addon)].isCompleted) {
        made = indexOf(u.addon);
        maker.isConstructing = true;
        maker.isIdle = false;
        maker.buildType = d.units[made].type;
      } else if (u.training && UnitType(maker.type).isBuilding()) {
        for (const UnitState& m : view.units)
          if (!m.completed && m.owner == u.owner && m.type == u.buildType && m.x == u.x && m.y == u.y)
            made = indexOf(m.id);
      }
      if (made < 0) continue;
      UnitData& unit = d.units[made];
      maker.buildUnit = made;
      unit.buildUnit = maker.id;
      unit.isConstructing = true;
      unit.isIdle = false;
      unit.buildType = unit.type;
    }

    // Counts, research and upgrades under way, and the tiles buildings stand on.
    for (const UnitState& u : view.units) {
      const int index = indexOf(u.id);
      if (index < 0) continue;
      const UnitData& real = d.units[index];
      PlayerData& p = d.players[real.player];
      const UnitType type(real.type);
      // Each type's count, and those of the groups it falls in, as the framework counts them.
      const bool visible = real.isVisible[selfSlot < 9 ? selfSlot : 8];
      const int group = type.isBuilding() ? UnitTypes::Enum::Buildings : UnitTypes::Enum::Men;
      const bool factory = type.isBuilding() && (type.canProduce() || type.producesLarva());
      for (const int counted : {real.type, int(UnitTypes::Enum::AllUnits), group,
                                factory ? int(UnitTypes::Enum::Factories) : -1}) {
        if (counted < 0) continue;
        ++p.allUnitCount[counted];
        if (visible) ++p.visibleUnitCount[counted];
        if (real.isCompleted) ++p.completedUnitCount[counted];
      }
      if (type.isBuilding() && !real.isLifted) {
        const int left = (real.positionX - type.tileWidth() * 16) / 32,
                  top = (real.positionY - type.tileHeight() * 16) / 32;
        for (int y = std::max(0, top); y < std::min(height_, top + type.tileHeight()); ++y)
          for (int x = std::max(0, left); x < std::min(width_, left + type.tileWidth()); ++x)
            if (d.isVisible[x][y]) d.isOccupied[x][y] = true;
      }
    }

    // The unit finder: every accessible unit's box edges, sorted, as the server lays them out.
    std::vector<unitFinder> xs, ys;
    for (const UnitState& u : view.units) {
      const int index = indexOf(u.id);
      if (index < 0 || u.transport != 0) continue;
      const UnitData& real = d.units[index];
      const UnitType t(real.type);
      xs.push_back({index, real.positionX - t.dimensionLeft()});
      xs.push_back({index, real.positionX + t.dimensionRight()});
      ys.push_back({index, real.positionY - t.dimensionUp()});
      ys.push_back({index, real.positionY + t.dimensionDown()});
    }
    const auto bySearchValue = [](const unitFinder& a, const unitFinder& b) {
      return a.searchValue != b.searchValue ? a.searchValue < b.searchValue : a.unitIndex < b.unitIndex;
    };
    std::sort(xs.begin(), xs.end(), bySearchValue);
    std::sort(ys.begin(), ys.end(), bySearchValue);
    const std::size_t n = std::min<std::size_t>(xs.size(), std::size(d.xUnitSearch));
    d.unitSearchSize = int(n);
    std::copy(xs.begin(), xs.begin() + std::ptrdiff_t(n), d.xUnitSearch);
    std::copy(ys.begin(), ys.begin() + std::ptrdiff_t(n), d.yUnitSearch);
  }

  void send(const Event& e) {
    AIModule& m = *module_;
    switch (e.getType()) {
      case EventType::MatchStart:
        return m.onStart();
      case EventType::MatchEnd:
        return m.onEnd(e.isWinner());
      case EventType::MatchFrame:
        return m.onFrame();
      case EventType::UnitDiscover:
        return m.onUnitDiscover(e.getUnit());
      case EventType::UnitEvade:
        return m.onUnitEvade(e.getUnit());
      case EventType::UnitCreate:
        return m.onUnitCreate(e.getUnit());
      case EventType::UnitDestroy:
        return m.onUnitDestroy(e.getUnit());
      case EventType::UnitMorph:
        return m.onUnitMorph(e.getUnit());
      case EventType::UnitShow:
        return m.onUnitShow(e.getUnit());
      case EventType::UnitHide:
        return m.onUnitHide(e.getUnit());
      case EventType::UnitRenegade:
        return m.onUnitRenegade(e.getUnit());
      case EventType::UnitComplete:
        return m.onUnitComplete(e.getUnit());
      default:
        return;
    }
  }

  void dispatch(std::vector<Command>& out) {
    for (const Event& e : game_->getEvents()) {
      send(e);
      collect(out);
    }
  }

  // What the module queued since the last call, as our commands, in the order queued.
  void collect(std::vector<Command>& out) {
    GameData& d = *data_;
    for (; commandsRead_ < d.commandCount; ++commandsRead_) {
      const BWAPIC::Command& c = d.commands[commandsRead_];
      if (c.type == BWAPIC::CommandType::Printf && c.value1 >= 0 && c.value1 < d.stringCount)
        out.push_back({Command::Kind::Print, 0, 0, 0, 0, 0, d.strings[c.value1]});
    }
    for (; unitCommandsRead_ < d.unitCommandCount; ++unitCommandsRead_)
      out.push_back(translate(d.unitCommands[unitCommandsRead_]));
  }

  Command translate(const BWAPIC::UnitCommand& c) const {
    using Kind = Command::Kind;
    Command out;
    out.unit = c.unitIndex + 1;
    out.target = c.targetIndex >= 0 ? c.targetIndex + 1 : 0;
    out.x = c.x;
    out.y = c.y;
    const UnitCommandType type(c.type);
    const auto unitType = [&](Kind kind) {
      out.kind = kind;
      out.type = types_.ours("unit", c.extra);
    };
    switch (c.type) {
      case UnitCommandTypes::Enum::Attack_Unit:
        out.kind = Kind::Attack;
        break;
      case UnitCommandTypes::Enum::Build:
        unitType(Kind::Build);
        break;
      case UnitCommandTypes::Enum::Build_Addon:
        unitType(Kind::BuildAddon);
        break;
      case UnitCommandTypes::Enum::Train:
        // A Hatchery's train goes to one of its Larvae, which morphs.
        unitType(c.unitIndex >= 0 && data_->units[c.unitIndex].type == UnitTypes::Zerg_Larva ? Kind::Morph
                                                                                             : Kind::Train);
        break;
      case UnitCommandTypes::Enum::Morph:
        unitType(Kind::Morph);
        break;
      case UnitCommandTypes::Enum::Research:
        out.kind = Kind::Research;
        out.type = types_.ours("tech", c.extra);
        break;
      case UnitCommandTypes::Enum::Upgrade:
        out.kind = Kind::Upgrade;
        out.type = types_.ours("upgrade", c.extra);
        break;
      case UnitCommandTypes::Enum::Repair:
        out.kind = Kind::Repair;
        break;
      case UnitCommandTypes::Enum::Siege:
        out.kind = Kind::Siege;
        break;
      case UnitCommandTypes::Enum::Unsiege:
        out.kind = Kind::Unsiege;
        break;
      case UnitCommandTypes::Enum::Lift:
        out.kind = Kind::Lift;
        break;
      case UnitCommandTypes::Enum::Right_Click_Unit:
      case UnitCommandTypes::Enum::Gather:
        out.kind = Kind::RightClickUnit;
        break;
      case UnitCommandTypes::Enum::Right_Click_Position:
      case UnitCommandTypes::Enum::Move:
        out.kind = Kind::RightClickPosition;
        break;
      case UnitCommandTypes::Enum::Cancel_Construction:
      case UnitCommandTypes::Enum::Cancel_Morph:
        out.kind = Kind::CancelConstruction;
        break;
      case UnitCommandTypes::Enum::Use_Tech:
        out.kind = Kind::UseTech;
        out.type = types_.ours("tech", c.extra);
        break;
      case UnitCommandTypes::Enum::Use_Tech_Position:
        out.kind = Kind::UseTechPosition;
        out.type = types_.ours("tech", c.extra);
        break;
      default:
        out.kind = Kind::Unsupported;
        out.text = "the host has no order for the command " + type.getName();
        break;
    }
    return out;
  }

  void* library_;
  RealTypes types_;
  std::unique_ptr<GameData> data_;
  std::unique_ptr<GameImpl> game_;
  std::unique_ptr<AIModule> module_;
  std::vector<Seen> seen_;
  int width_ = 0, height_ = 0;
  int commandsRead_ = 0, unitCommandsRead_ = 0;
};

}  // namespace

std::unique_ptr<Server> Server::load(const std::string& modulePath, const std::vector<TypeName>& ourTypes,
                                     std::string& error) {
  void* library = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = std::string("cannot load the module (") + (why != nullptr ? why : "unknown error") + ")";
    return nullptr;
  }
  std::string fault;
  auto server = std::make_unique<RealServer>(library, ourTypes, fault);
  if (!fault.empty()) {
    error = "type tables differ: " + fault;
    return nullptr;
  }
  if (!server->makeModule(error)) return nullptr;
  return server;
}

}  // namespace seat
