#pragma once
// What the match viewer needs beyond the order log, written as extra replay
// lines: the terrain once, then a snapshot every SnapshotEvery frames that
// holds only what changed since the one before (units, player figures, the
// tiles each player's sight gained or lost). Recording only reads the world.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/maps/map_format.h"
#include "sim/world.h"

namespace host {

constexpr int SnapshotEvery = 8;  // frames

// {"replay": 1, ...}: a replay's first line, the release, the match and its two players.
struct ReplayPlayer {
  BWAPI::Race race;
  std::string bot;
};
std::string replayHeader(const std::string& map, std::uint64_t seed, int maxFrames,
                         const std::array<ReplayPlayer, 2>& players);

// {"terrain": {...}}: the map as the map format writes it (run-length rows).
std::string terrainLine(const sim::maps::MapData& map);

class SnapshotRecorder {
 public:
  // {"snapshot": FRAME, ...} of the world as it stands now.
  std::string snapshot(const sim::World& world);

 private:
  struct Seen {
    BWAPI::UnitType type = BWAPI::UnitTypes::None;
    BWAPI::Order order = BWAPI::Orders::None;
    int owner = 0, x = 0, y = 0, hitPoints = 0, shields = 0, flags = 0, resources = 0;
    int energy = 0, target = 0, kills = 0, carrier = 0;
  };
  std::map<int, Seen> units_;  // by id: every unit on the map at the last snapshot
  std::map<int, int> kills_;   // by unit id: the units it struck the last blow to
  int lastFrame_ = -1;         // of the last snapshot
  std::set<BWAPI::UnitType> typesSent_;
  std::map<int, std::vector<std::uint8_t>> visible_;  // by player: per build tile
  std::map<int, std::array<long long, 8>> figures_;   // by player: the last figures sent
};

}  // namespace host
