#pragma once
// Siege Tank control. While the army is small (fewer than 4 tanks, or no Goliath) every tank guards
// the home base spot; otherwise tanks leapfrog towards the army's destination in siege mode.

#include <BWAPI.h>

struct ModuleState;

// One call per own tank, either mode, every 8th frame.
void controlSiegeTank(BWAPI::Unit* tank, ModuleState& module);

// Back to the first own base spot and siege within 160 pixels of it. No order without a base spot.
void guardBaseWithTank(ModuleState& module, BWAPI::Unit* tank, BWAPI::Game* game);

// The target's box (its left extent either side of its centre) lies wholly within the siege-mode
// weapon's reach, 64 to 384 pixels with both bounds included, whatever the tank's mode.
bool isInSiegeRange(BWAPI::Unit* tank, BWAPI::Unit* target);
