#pragma once
// Order legality: what the game would accept from a player in the state its
// own queries report (the world with its accepted orders' effects,
// sim/compensation.h). The views ask answerOrder when an order is issued.

#include <string_view>

#include "sim/world.h"

namespace sim {

// The world's answer to an order of order.player: refused when a refuse
// matcher of world.orderPolicy matches or when the unit is not that player's
// (whatever the mode); otherwise accepted in "all" mode, or by the game's
// rules below.
bool answerOrder(const World& world, const OrderRecord& order);

// Why the game's rules refuse the order; empty when they allow it.
std::string_view refusalReason(const World& world, const OrderRecord& order);

// A Lair or Hive counts as a Hatchery, a Hive as a Lair, a Greater Spire as a
// Spire, for requirements and producers.
bool countsAs(BWAPI::UnitType have, BWAPI::UnitType wanted);
// Whether the player has a finished unit counting as type (a Hatchery still
// morphing into a Lair counts as its old type).
bool hasFinished(const World& world, int player, BWAPI::UnitType type);
// Required units and tech of type when produced by producer (0 for a
// building placed by a worker). An add-on that the producer's type builds
// (Machine Shop for tanks) must be attached to the producer itself.
std::string_view requirementProblem(const World& world, int player, BWAPI::UnitType type, int producer);
// The build site rules: inside the map, buildable and free of ground units
// other than the builder, gas buildings exactly on a geyser, creep, Pylon
// power and the town-hall distance to resources; units and creep count only
// where the player sees them.
std::string_view buildSiteProblem(const World& world, int player, int builder, BWAPI::UnitType type,
                                  BWAPI::TilePosition tile);
// A Protoss building of type at top-left tile is in the power of one of the
// player's finished Pylons.
bool isPowered(const World& world, int player, BWAPI::UnitType type, BWAPI::TilePosition tile);

}  // namespace sim
