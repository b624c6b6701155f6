#pragma once
// Tiered attack-target selectors. The first tier in which any enemy qualifies decides; within it
// the enemy with the smallest key wins, ties to the lowest handle. Selectors give no orders.

#include <BWAPI.h>

#include <cstdint>
#include <functional>

#include "host/game_interface.h"

struct TargetCandidate {
  // Hit points plus shields; hit points alone in Bunker tiers and for heal/repair.
  std::int32_t key = 0;
  BWAPI::Unit* unit = nullptr;

  // Key ascending, then handle ascending.
  friend bool operator<(const TargetCandidate& a, const TargetCandidate& b) {
    if (a.key != b.key) return a.key < b.key;
    return std::less<BWAPI::Unit*>{}(a.unit, b.unit);
  }
};

// The visible units owned by an enemy of the bot's player, in handle order.
BWAPI::UnitSet collectEnemyUnits(BWAPI::Game* game = gameInterface);

// Each returns the enemy the unit should attack now, or nullptr when none qualifies.
BWAPI::Unit* selectMarineTarget(BWAPI::Unit* unit, BWAPI::Game* game);
BWAPI::Unit* selectGoliathTarget(BWAPI::Unit* unit, BWAPI::Game* game);
BWAPI::Unit* selectSiegeTankTarget(BWAPI::Unit* unit, BWAPI::Game* game);
BWAPI::Unit* selectMutaliskTarget(BWAPI::Unit* unit, BWAPI::Game* game);
