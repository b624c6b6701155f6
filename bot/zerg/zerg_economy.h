#pragma once
// The Zerg economy: what each Larva becomes, the Hatchery's Lair, and the
// Drones' building rules and gathering. Stateless: every visit re-reads stock
// and counts, and eggs and buildings under way stop a decision repeating.

#include <BWAPI.h>

#include <array>
#include <initializer_list>
#include <vector>

void controlLarva(BWAPI::Unit* larva);
void controlHatchery(BWAPI::Unit* hatchery);
void controlDrone(BWAPI::Unit* drone);

// Whether this Drone is the one of its group (other Drones within 640 pixels)
// that may build: the candidate farthest from the group's centroid.
bool isElectedDrone(BWAPI::Unit* drone);

// Drones within 640 pixels of unit that are gathering minerals, or gas.
int countMineralDronesNear(BWAPI::Unit* unit);
int countGasDronesNear(BWAPI::Unit* unit);

// One test of a Drone construction rule. `value` and `type` are read only by
// the checks that need them.
enum class DroneCheck {
  MineralsAtLeast,    // stock >= value
  GasAtLeast,         // stock >= value
  GeysersNear,        // a Vespene Geyser within 640 pixels
  Elected,            // isElectedDrone
  CountIs,            // own units of type == value
  CountAtLeast,       // own units of type >= value
  NotUnderway,        // no building of type being started within 640 pixels
  FrameAtLeast,       // frame number >= value
  FrameAtMost,        // frame number <= value
  ColoniesNearBelow,  // Sunken plus Creep Colonies within 640 pixels < value
};

struct DroneCondition {
  DroneCheck check;
  int value = 0;
  BWAPI::UnitType type{};
};

// A building a Drone may start. Sites are tried ring by ring around the
// midpoint between the Zerg anchor and its nearest mineral field, rings from
// firstRadius in 32-pixel steps while below radiusLimit (pixels); a rule with
// onGeyser is built on the nearest geyser's tile instead.
struct DroneBuildRule {
  BWAPI::UnitType building;
  bool onGeyser = false;
  int firstRadius = 0;
  int radiusLimit = 0;
  int conditionCount = 0;
  std::array<DroneCondition, 6> conditions{};
};

inline constexpr int DroneRingStep = 32;  // pixels

constexpr DroneBuildRule makeDroneBuildRule(BWAPI::UnitType building, bool onGeyser, int firstRadius,
                                            int radiusLimit, std::initializer_list<DroneCondition> tests) {
  DroneBuildRule rule{building, onGeyser, firstRadius, radiusLimit};
  for (const DroneCondition& test : tests) rule.conditions[rule.conditionCount++] = test;
  return rule;
}

// In the order tried; the conditions of a rule in the order tested.
inline constexpr std::array<DroneBuildRule, 6> DroneBuildRules = [] {
  using namespace BWAPI::UnitTypes;
  using C = DroneCheck;
  return std::array<DroneBuildRule, 6>{
      makeDroneBuildRule(Zerg_Extractor, true, 0, 0,
                         {{C::MineralsAtLeast, 50},
                          {C::GeysersNear},
                          {C::Elected},
                          {C::CountIs, 0, Zerg_Extractor},
                          {C::CountAtLeast, 8, Zerg_Drone},
                          {C::NotUnderway, 0, Zerg_Extractor}}),
      makeDroneBuildRule(Zerg_Spawning_Pool, false, 128, 640,
                         {{C::MineralsAtLeast, 200},
                          {C::Elected},
                          {C::CountIs, 0, Zerg_Spawning_Pool},
                          {C::CountAtLeast, 9, Zerg_Drone},
                          {C::NotUnderway, 0, Zerg_Spawning_Pool}}),
      // An expansion window early in the game (frames, both ends included).
      makeDroneBuildRule(
          Zerg_Hatchery, false, 192, 960,
          {{C::MineralsAtLeast, 300}, {C::Elected}, {C::FrameAtLeast, 4500}, {C::FrameAtMost, 5500}}),
      makeDroneBuildRule(Zerg_Creep_Colony, false, 128, 640,
                         {{C::MineralsAtLeast, 50},
                          {C::Elected},
                          {C::ColoniesNearBelow, 2},
                          {C::CountAtLeast, 1, Zerg_Lair},
                          {C::NotUnderway, 0, Zerg_Creep_Colony}}),
      makeDroneBuildRule(Zerg_Spire, false, 64, 320,
                         {{C::MineralsAtLeast, 200},
                          {C::GasAtLeast, 100},
                          {C::CountAtLeast, 1, Zerg_Lair},
                          {C::Elected},
                          {C::CountIs, 0, Zerg_Spire},
                          {C::NotUnderway, 0, Zerg_Spire}}),
      // Spare minerals go into more Hatcheries, without limit.
      makeDroneBuildRule(Zerg_Hatchery, false, 192, 960, {{C::MineralsAtLeast, 800}, {C::Elected}}),
  };
}();

// The ring radii of a rule (pixels, nearest first); empty for a geyser rule.
std::vector<int> collectRingRadii(const DroneBuildRule& rule);
// The angles tried on every ring (radians from the direction away from the
// mineral field): -90 degrees up to +72 in steps of 18.
std::vector<double> collectFanAngles();
