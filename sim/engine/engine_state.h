#pragma once
// Per-unit and per-world state that only the match engine reads and writes
// (movement goals, gather cycle, cooldowns, path caches...).

namespace sim::engine {

struct UnitState {};

struct WorldState {};

}  // namespace sim::engine
