#pragma once
// Spot sets: one remembered position per group of units (mineral fields, own or enemy buildings).

#include <BWAPI.h>

#include <set>
#include <vector>

using SpotSet = std::set<BWAPI::Position>;

// Keeps each previous spot whose tile is out of sight, or in sight with a unit standing exactly on
// it; then every unit (handle order) farther than radius (pixels) from all spots so far adds its own
// position. Reads the host, changes nothing in it.
SpotSet updateSpots(BWAPI::Game* game, SpotSet previous, BWAPI::UnitSet units, double radius);
// The same over units given in handle order.
SpotSet updateSpots(BWAPI::Game* game, const SpotSet& previous, BWAPI::UnitView units, double radius);

// The units of the view in handle order, each once.
std::vector<BWAPI::Unit*> inHandleOrder(BWAPI::UnitView view);

// resourceSpots becomes one spot per group of mineral fields (320 pixels).
void refreshResourceSpots(SpotSet& resourceSpots, BWAPI::Game* game);

// Readers take copies and never change the member.
SpotSet firstSetCopy(const SpotSet& spots);
