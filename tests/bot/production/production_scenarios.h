#pragma once
// Builders for the production tests: player 1 (Terran, the bot) with a given stock against
// player 2 (Zerg) on an open, explored, visible 64 x 64 map; every order accepted unless a test
// refuses it.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/scenario_harness.h"

namespace production {

using nlohmann::json;

inline json unit(int id, const std::string& type, int owner, int x, int y, json extra = json::object()) {
  json u = {{"id", id}, {"type", type}, {"owner", owner}, {"x", x}, {"y", y}};
  u.update(extra);
  return u;
}
inline json own(int id, const std::string& type, int x, int y, json extra = json::object()) {
  return unit(id, type, 1, x, y, std::move(extra));
}

struct Stock {
  int minerals = 0;
  int gas = 0;
  int supplyTotal = 0;  // half-units
  int supplyUsed = 0;
};

// self holds further fields of player 1 ("researched", "upgrades"); top further top-level keys.
inline std::string scenario(Stock stock, json units, json module = json::object(), json self = json::object(),
                            json top = json::object()) {
  json player = {{"id", 1},
                 {"race", "Terran"},
                 {"minerals", stock.minerals},
                 {"gas", stock.gas},
                 {"supplyTotal", stock.supplyTotal},
                 {"supplyUsed", stock.supplyUsed},
                 {"startLocation", {8, 8}}};
  player.update(self);
  json s = {{"players", json::array({player, {{"id", 2}, {"race", "Zerg"}, {"startLocation", {56, 56}}}})},
            {"units", std::move(units)},
            {"module", std::move(module)},
            {"orders", {{"accept", "all"}}},
            {"run", json::array()}};
  s.update(top);
  return s.dump();
}

// The order lines issued so far, without frame and answer.
inline json briefOrders(const vtest::ScenarioSession& session) {
  json out = json::array();
  for (json line : session.orders()) {
    line.erase("frame");
    line.erase("accepted");
    out.push_back(line);
  }
  return out;
}

inline json order(int unit, const std::string& name, json fields = json::object()) {
  json o = {{"unit", unit}, {"order", name}};
  o.update(fields);
  return o;
}
inline json train(int unit, const std::string& type) { return order(unit, "train", {{"type", type}}); }
inline json addon(int unit, const std::string& type) { return order(unit, "buildAddon", {{"type", type}}); }
inline json cancel(int unit) { return order(unit, "cancelConstruction"); }

// count units of one type, ids from firstId, in a row 20 pixels apart starting at (x, y).
inline void addRow(json& units, int firstId, int count, const std::string& type, int x, int y,
                   json extra = json::object()) {
  for (int i = 0; i < count; ++i) units.push_back(own(firstId + i, type, x + 20 * i, y, extra));
}

}  // namespace production
