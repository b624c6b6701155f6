#pragma once
// Choose a friendly unit to heal (Medic) or repair (SCV), or nullptr. Each tier examines only its
// healthiest candidate; if that one is not hurt enough the next tier is tried. No orders given.

#include <BWAPI.h>

// An own organic unit other than medic: Medics, then Marines within 128 pixels, then Medics,
// Marines and SCVs within 320.
BWAPI::Unit* selectHealTarget(BWAPI::Unit* medic, BWAPI::Game* game);
// An own tank, Goliath or Engineering Bay other than scv below 0.9 of its maximum hit points:
// within 160 pixels, then within 320.
BWAPI::Unit* selectRepairTarget(BWAPI::Unit* scv, BWAPI::Game* game);
