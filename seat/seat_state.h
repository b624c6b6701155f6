#pragma once
// What the seat's two halves hand each other, in plain values: the reader
// (view_reader.cpp) sees only our framework, the server (server.cpp) only the
// real one, since both declare namespace BWAPI in headers of the same names.
// Units and players carry our ids, types our type ids; the server matches them
// to the real ones by name.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace seat {

struct MapState {
  int width = 0, height = 0;                        // build tiles
  std::vector<std::uint8_t> walkable;               // per walk tile, row-major
  std::vector<std::uint8_t> buildable;              // per build tile, row-major
  std::vector<std::pair<int, int>> startLocations;  // build tiles
};

struct PlayerState {
  int id = 0;  // 0: the neutral player
  int race = 0;
  int minerals = 0, gas = 0, supplyTotal = 0, supplyUsed = 0;  // supply in half-units
  int startX = 0, startY = 0;
  std::vector<int> enemies;
  std::vector<int> researched;
  std::vector<std::pair<int, int>> upgrades;  // (upgrade, level), levels above 0
};

struct UnitState {
  int id = 0, type = 0, owner = 0, x = 0, y = 0;
  int hitPoints = 0, shields = 0, energy = 0, resources = 0;
  int order = 0;
  int target = 0, orderTarget = 0, transport = 0, addon = 0, buildUnit = 0;  // unit ids, 0 for none
  int buildType = 0, remainingResearchTime = 0;
  bool beingConstructed = false, beingHealed = false, carryingGas = false, carryingMinerals = false,
       completed = true, constructing = false, detected = true, gatheringGas = false,
       gatheringMinerals = false, lifted = false, morphing = false, moving = false, repairing = false,
       researching = false, stimmed = false, training = false, unpowered = false, upgrading = false;
};

// One frame of one player's view: what it can access now.
struct ViewState {
  int frame = 0;
  bool replay = false;
  int self = 0;
  std::vector<PlayerState> players;    // the neutral player included
  std::vector<UnitState> units;        // accessible units, by id
  std::vector<std::uint8_t> visible;   // per build tile
  std::vector<std::uint8_t> explored;  // per build tile
  std::vector<std::uint8_t> creep;     // per build tile, as the player sees it
};

// One command the module queued, in our ids, for the reader to give as our order.
struct Command {
  enum class Kind {
    Attack,
    Build,
    BuildAddon,
    Train,
    Morph,
    Research,
    Upgrade,
    Repair,
    Siege,
    Unsiege,
    Lift,
    RightClickUnit,
    RightClickPosition,
    CancelConstruction,
    UseTech,
    UseTechPosition,
    Print,
    Unsupported,  // a command our orders have no form of; text names it
  };
  Kind kind = Kind::Unsupported;
  int unit = 0, target = 0, x = 0, y = 0, type = 0;
  std::string text;
};

// Every type of ours, by kind ("unit", "tech", "upgrade", "order", "race"), id and name.
struct TypeName {
  std::string kind;
  int id = 0;
  std::string name;
};

}  // namespace seat
