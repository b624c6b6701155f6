#pragma once
// Small builders for the Terran controller tests: a scenario is a list of units on an open,
// explored and visible 64 x 64 map, player 1 (Terran, the bot) against player 2 (Zerg), with every
// order accepted unless a test says otherwise.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/scenario_harness.h"

namespace terran {

using nlohmann::json;

inline json unit(int id, const std::string& type, int owner, int x, int y, json extra = json::object()) {
  json u = {{"id", id}, {"type", type}, {"owner", owner}, {"x", x}, {"y", y}};
  u.update(extra);
  return u;
}
inline json own(int id, const std::string& type, int x, int y, json extra = json::object()) {
  return unit(id, type, 1, x, y, std::move(extra));
}
inline json enemy(int id, const std::string& type, int x, int y, json extra = json::object()) {
  return unit(id, type, 2, x, y, std::move(extra));
}

// Player 1 with the given techs researched, player 2 Zerg; enemies of each other.
inline json players(json researched = json::array()) {
  return json::array({{{"id", 1}, {"race", "Terran"}, {"startLocation", {8, 8}}, {"researched", researched}},
                      {{"id", 2}, {"race", "Zerg"}, {"startLocation", {56, 56}}}});
}

// top holds further top-level keys ("map", "players", "orders", ...), replacing the defaults.
inline std::string scenario(json units, json module = json::object(), json top = json::object()) {
  json s = {{"players", players()},
            {"units", std::move(units)},
            {"module", std::move(module)},
            {"orders", {{"accept", "all"}}},
            {"run", json::array()}};
  s.update(top);
  return s.dump();
}

// The order lines of one unit, in the order given.
inline std::vector<json> ordersOf(const vtest::ScenarioSession& session, int unitId) {
  std::vector<json> mine;
  for (const json& line : session.orders())
    if (line.value("unit", 0) == unitId) mine.push_back(line);
  return mine;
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
