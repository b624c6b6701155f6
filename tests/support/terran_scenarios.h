#pragma once
// Small builders for the Terran controller tests: a scenario is a list of units on an open,
// explored and visible 64 x 64 map, player 1 (Terran, the bot) against player 2 (Zerg), with every
// order accepted unless a test says otherwise.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/scenario_builder.h"

namespace terran {

using nlohmann::json;
using vtest::enemy;
using vtest::own;
using vtest::unit;

// Player 1 with the given techs researched, player 2 Zerg; enemies of each other.
inline json players(json researched = json::array()) {
  return vtest::twoPlayers("Terran", "Zerg", {{"researched", researched}});
}

// top holds further top-level keys ("map", "players", "orders", ...), replacing the defaults.
inline std::string scenario(vtest::UnitList units, json module = json::object(), json top = json::object()) {
  json s = vtest::acceptAllScenario(players(), std::move(units.entries));
  s["module"] = std::move(module);
  s.update(top);
  return s.dump();
}

// The order lines of one unit, in the order given.
inline std::vector<json> ordersOf(const vtest::ScenarioSession& session, int unitId) {
  return vtest::ordersOf(session.orders(), unitId);
}

// {"order": name} plus the target id or the position of a right-click or attack, for comparisons
// that ignore frame and acceptance.
inline json brief(const json& line) {
  json b = {{"order", line.at("order")}};
  for (const char* key : {"target", "position", "tech"})
    if (line.contains(key)) b[key] = line.at(key);
  return b;
}
inline std::vector<json> briefOrdersOf(const vtest::ScenarioSession& session, int unitId) {
  std::vector<json> out;
  for (const json& line : ordersOf(session, unitId)) out.push_back(brief(line));
  return out;
}

inline json rightClickUnit(int target) { return {{"order", "rightClick"}, {"target", target}}; }
inline json rightClickAt(int x, int y) { return {{"order", "rightClick"}, {"position", {x, y}}}; }
inline json attackUnit(int target) { return {{"order", "attack"}, {"target", target}}; }
inline json plain(const std::string& order) { return {{"order", order}}; }

}  // namespace terran
