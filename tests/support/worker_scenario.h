#pragma once
// A small builder for the worker tests' scenarios: player 1 (Terran) against player 2 (Zerg) on an
// open, explored 64 x 64 map, every order accepted, no stock unless a test gives some.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/scenario_builder.h"

namespace workertest {

using nlohmann::json;
using vtest::enemy;
using vtest::neutral;
using vtest::own;

struct Scenario {
  json doc;

  explicit Scenario(vtest::UnitList units) {
    json selfFields = vtest::stockFields({});
    selfFields["enemies"] = json::array({2});
    doc = vtest::acceptAllScenario(vtest::twoPlayers("Terran", "Zerg", selfFields, {{"enemies", {1}}}),
                                   std::move(units.entries));
    doc["map"] = {{"width", 64}, {"height", 64}, {"startLocations", {{8, 8}, {56, 56}}}};
  }

  // Fields of player 1 (minerals, gas, supplyTotal, supplyUsed, ...).
  Scenario& self(const json& fields) {
    if (fields.is_object()) doc["players"][0].update(fields);
    return *this;
  }
  Scenario& module(const json& members) {
    doc["module"] = members;
    return *this;
  }
  Scenario& refuse(const json& matchers) {
    doc["orders"]["refuse"] = matchers;
    return *this;
  }
  Scenario& map(const json& fields) {
    if (fields.is_object()) doc["map"].update(fields);
    return *this;
  }
  Scenario& add(const json& unit) {
    doc["units"].push_back(unit);
    return *this;
  }

  std::string text() const { return doc.dump(); }
};

// An order line in a short readable form: "rightClick 5", "rightClick [886,1113]",
// "build Terran Supply Depot [34,37]", "repair 4", "attack 9".
inline std::string describeOrder(const json& line) {
  std::string text = line.value("order", "?");
  if (line.contains("type")) text += " " + line["type"].get<std::string>();
  if (line.contains("tile")) text += " " + line["tile"].dump();
  if (line.contains("target")) text += " " + line["target"].dump();
  if (line.contains("position")) text += " " + line["position"].dump();
  return text;
}

// The orders given to one unit so far, described.
inline std::vector<std::string> ordersOf(const vtest::ScenarioSession& session, int unitId) {
  std::vector<std::string> described;
  for (const json& line : vtest::ordersOf(session.orders(), unitId)) described.push_back(describeOrder(line));
  return described;
}

}  // namespace workertest
