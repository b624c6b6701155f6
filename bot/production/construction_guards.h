#pragma once
// What each production or research building does about itself while unfinished. The buildings
// differ on purpose: some give up when threatened, some cancel a site nobody works on, some wait.

#include <BWAPI.h>

#include <array>

enum class GuardStep {
  None,
  CancelIfThreatened,             // unfinished, nearest threat within 128 pixels: cancel, end
  CancelIfThreatenedByNonWorker,  // the same, enemy workers ignored
  CancelIfUnattended,             // unfinished and nobody constructing it: cancel, go on
  EndIfBeingConstructed,
  EndIfUnfinished,
  CancelAndEndIfUnfinished,
};

using ConstructionGuard = std::array<GuardStep, 3>;

namespace constructionGuards {
using S = GuardStep;
inline constexpr ConstructionGuard CommandCenter{S::CancelIfThreatenedByNonWorker, S::EndIfBeingConstructed,
                                                 S::CancelAndEndIfUnfinished};
inline constexpr ConstructionGuard Barracks{S::CancelIfThreatened, S::EndIfBeingConstructed,
                                            S::CancelAndEndIfUnfinished};
inline constexpr ConstructionGuard Factory{S::CancelIfThreatened, S::EndIfBeingConstructed,
                                           S::EndIfUnfinished};
inline constexpr ConstructionGuard Starport{S::CancelIfUnattended, S::EndIfBeingConstructed,
                                            S::CancelAndEndIfUnfinished};
inline constexpr ConstructionGuard MachineShop{S::EndIfUnfinished};
inline constexpr ConstructionGuard ComsatStation{S::EndIfBeingConstructed};
inline constexpr ConstructionGuard Academy{S::CancelIfUnattended, S::EndIfBeingConstructed,
                                           S::CancelAndEndIfUnfinished};
inline constexpr ConstructionGuard Armory{S::CancelIfUnattended, S::EndIfBeingConstructed,
                                          S::EndIfUnfinished};
inline constexpr ConstructionGuard ScienceFacility{S::CancelIfUnattended, S::EndIfBeingConstructed};
inline constexpr ConstructionGuard EngineeringBay{S::CancelIfUnattended, S::EndIfBeingConstructed};
inline constexpr ConstructionGuard PhysicsLab{S::EndIfBeingConstructed};
}  // namespace constructionGuards

// Runs the guard's steps in order. False: the guard ended the call.
bool passConstructionGuard(BWAPI::Unit* building, const ConstructionGuard& guard);
