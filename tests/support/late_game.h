#pragma once
// A late-game state on the default map, for the benchmarks and the tests that check the bot's
// fast paths against the state they were tuned on: a Terran base and army (player 1, the bot)
// against a Zerg base and army, the armies in contact between the bases, resources half mined.

#include <cstdint>
#include <string>

#include "tests/support/scenario_harness.h"

namespace vtest {

// The scenario text, with frame 40 (both passes and the world refresh) as its one event. scale
// multiplies the workers, armies, Larvae and Eggs; the buildings and resources stay. At 1 it holds
// 169 own, 176 enemy and 34 neutral units; at 4, 559 own and 650 enemy.
std::string lateGameScenario(double scale);

// Seeds the walk grid from the own units, as the match start would have, so the frame's refresh
// re-examines a frontier of realistic size.
void exploreLateGame(ScenarioSession& session);

// FNV-1a 64 of every order line issued so far, in order, as 16 hex digits.
std::string orderDigest(const ScenarioSession& session);

}  // namespace vtest
