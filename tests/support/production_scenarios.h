#pragma once
// Builders for the production tests: player 1 (Terran, the bot) with a given stock against
// player 2 (Zerg) on an open, explored, visible 64 x 64 map; every order accepted unless a test
// refuses it.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/scenario_builder.h"

namespace production {

using nlohmann::json;
using vtest::own;
using vtest::Stock;
using vtest::unit;

// self holds further fields of player 1 ("researched", "upgrades"); top further top-level keys.
inline std::string scenario(Stock stock, vtest::UnitList units, json module = json::object(),
                            json self = json::object(), json top = json::object()) {
  json selfFields = vtest::stockFields(stock);
  selfFields.update(self);
  json s =
      vtest::acceptAllScenario(vtest::twoPlayers("Terran", "Zerg", selfFields), std::move(units.entries));
  s["module"] = std::move(module);
  s.update(top);
  return s.dump();
}

// The order lines issued so far, without frame and answer.
inline json briefOrders(const vtest::ScenarioSession& session) {
  return vtest::withoutFrameAndAnswer(session.orders());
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
