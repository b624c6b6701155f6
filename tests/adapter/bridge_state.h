#pragma once
// A scenario's state and events in plain values: the bridge host's two halves
// (scenario_state.cpp with our framework, real_host.cpp with the real one) meet
// here, as the adapter's do. Ids are the scenario's; type ids are ours, which
// the host checks against the real tables by name before it uses them.

#include <string>
#include <vector>

namespace bridge {

struct Player {
  int id = 0;
  int race = 0;
  int minerals = 0, gas = 0, supplyTotal = 0, supplyUsed = 0;
  int startX = 0, startY = 0;
  std::vector<int> enemies;
  std::vector<int> researched;
  std::vector<std::pair<int, int>> upgrades;     // (upgrade, level)
  std::vector<unsigned char> explored, visible;  // per build tile, row-major
};

struct Unit {
  int id = 0, type = 0, owner = 0, x = 0, y = 0;
  int hitPoints = 0, shields = 0, energy = 0, resources = 0;
  bool completed = true;
  bool accessible = true;  // to the bot's player
  int order = 0;
  int target = 0, orderTarget = 0, loadedIn = 0, addon = 0, buildUnit = 0;  // unit ids, 0 for none
  int buildType = 0, remainingResearchTime = 0, researchTech = 0, researchUpgrade = 0;
  bool beingConstructed = false, beingHealed = false, carryingGas = false, carryingMinerals = false,
       constructing = false, gatheringGas = false, gatheringMinerals = false, lifted = false,
       morphing = false, moving = false, repairing = false, researching = false, stimmed = false,
       training = false, unpowered = false, upgrading = false, undetected = false;
};

struct Event {
  enum class Kind { GameStarted, Frame, UnitCreated, UnitDestroyed } kind = Kind::GameStarted;
  int frame = 0;  // Frame: the frame number to set
  int unit = 0;   // UnitCreated, UnitDestroyed
};

struct State {
  int width = 0, height = 0;
  std::vector<unsigned char> walkable;   // per walk tile, row-major
  std::vector<unsigned char> buildable;  // per build tile
  std::vector<unsigned char> creep;      // per build tile
  std::vector<std::pair<int, int>> startLocations;
  int frame = 0;
  bool replay = false;
  int self = 0;
  std::vector<Player> players;  // the neutral (id 0) included
  std::vector<Unit> units;
  std::vector<Event> run;
};

// One entry of the real framework's command buffer, as the host read it back.
struct Command {
  int frame = 0;
  std::string type;  // the real command type's name; "Printf" for a printed line
  int unit = 0, target = 0, x = 0, y = 0, extra = 0;  // scenario ids; 0 for no unit
  std::string text;                                   // Printf
};

// Every type of ours, by kind ("unit", "tech", "upgrade", "order", "race"), id and name.
struct TypeName {
  std::string kind;
  int id = 0;
  std::string name;
};

}  // namespace bridge
