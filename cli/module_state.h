#pragma once
// The bot module's members in the scenario form: lists of [x, y] for position
// sets, objects from unit id to value for the per-unit maps, [x, y, frame]
// for cloak sightings.

#include <nlohmann/json.hpp>
#include <optional>

#include "core/vantor_ai_module.h"
#include "sim/game_view.h"
#include "sim/scenario.h"

namespace cli {

// Replaces each member the object names (path "$.module"); unit ids become
// the view's handles. A fault leaves the module partly filled.
std::optional<sim::json_read::JsonFault> applyModuleState(const nlohmann::json& members,
                                                          VantorAIModule& module, const sim::GameView& view);

// Every member, in declaration order of the scenario form; sets and maps in
// their own order.
nlohmann::ordered_json moduleState(const VantorAIModule& module);

}  // namespace cli
