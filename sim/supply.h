#pragma once
// What producing a unit charges in supply, read alike by order legality, the
// ordering player's compensated stock and the engine that takes it.

#include <BWAPI/Types.h>

namespace sim {

// Half-units producing one of type charges (both Zerglings of one egg).
inline int supplyCharge(BWAPI::UnitType type) {
  return type.supplyRequired() * (type.has(BWAPI::TwoUnitsInOneEgg) ? 2 : 1);
}

}  // namespace sim
