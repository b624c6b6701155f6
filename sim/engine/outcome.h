#pragma once
// Deaths, kill and razing scores, and the end of a match.

#include <string>

#include "sim/engine/units.h"

namespace sim::engine {

// Score for destroying a unit of this type: its mineral plus gas price (a
// Zergling, two to an egg, half of the pair's).
int destroyValue(UnitType type);

// Destroys every unit at 0 hit points: units in a dying Bunker are set down
// beside it, units it was training go with it, its add-on is left to the
// neutral player, and the player who dealt the last damage scores it (kills
// for units, razings for buildings). The destroyed events go to world.events.
void resolveDeaths(World& world);

long long killScore(const World& world, int player);
long long razingScore(const World& world, int player);

// Decides the match once it is over and records it in the world (a decided
// match stays decided): a player left with no building loses (every player
// losing the last one together is a draw); at maxFrames the higher kills
// plus razings score wins and equal scores draw. Returns the outcome so far.
const MatchOutcome& decideOutcome(World& world, int maxFrames);

// "win", "loss" or "draw" from that player's side, "" while undecided.
std::string resultFor(const MatchOutcome& outcome, int player);

}  // namespace sim::engine
