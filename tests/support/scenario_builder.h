#pragma once
// The scenario documents the tests load, built by one builder (Scenario) from unit and player
// entries, and small readers of what a session answers.

#include <BWAPI.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scenario_harness.h"

namespace vtest {

using nlohmann::json;

// One unit entry; extra fields (hp, flags, order, loadedIn, ...) are merged in last, so they may
// replace the owner too. A null extra (a bare {} argument) adds nothing.
inline json unit(int id, const std::string& type, int owner, int x, int y,
                 const json& extra = json::object()) {
  json u = {{"id", id}, {"type", type}, {"owner", owner}, {"x", x}, {"y", y}};
  if (!extra.is_null()) u.update(extra);
  return u;
}
// Player 1 is the bot, player 2 its opponent, player 0 neutral (resources).
inline json own(int id, const std::string& type, int x, int y, const json& extra = json::object()) {
  return unit(id, type, 1, x, y, extra);
}
inline json enemy(int id, const std::string& type, int x, int y, const json& extra = json::object()) {
  return unit(id, type, 2, x, y, extra);
}
inline json neutral(int id, const std::string& type, int x, int y) { return unit(id, type, 0, x, y); }

// A list of unit entries. A builder takes its units as this type rather than as json so that a
// braced list of one entry is an array of one with every compiler: Clang reads a json parameter
// initialised from {entry} as a copy of the entry.
struct UnitList {
  json entries = json::array();
  UnitList(std::initializer_list<json> list) {
    for (const json& entry : list) entries.push_back(entry);
  }
  UnitList(json array) : entries(std::move(array)) {}
};

struct Stock {
  int minerals = 0;
  int gas = 0;
  int supplyTotal = 0;  // half-units
  int supplyUsed = 0;
};
// The player fields that hold a stock.
inline json stockFields(const Stock& stock) {
  return {{"minerals", stock.minerals},
          {"gas", stock.gas},
          {"supplyTotal", stock.supplyTotal},
          {"supplyUsed", stock.supplyUsed}};
}

// One player entry; fields (minerals, researched, enemies, ...) are merged in last.
inline json player(int id, const std::string& race, const json& startLocation,
                   const json& fields = json::object()) {
  json p = {{"id", id}, {"race", race}, {"startLocation", startLocation}};
  p.update(fields);
  return p;
}

// A scenario document, built up option by option. Scenario(units) holds the units and an empty
// run list; whatever else a test leaves out the loader fills with its defaults.
class Scenario {
 public:
  explicit Scenario(UnitList units = json::array())
      : doc_{{"units", std::move(units.entries)}, {"run", json::array()}} {}

  // Player 1 (the bot) of selfRace against player 2, on start tiles (8, 8) and (56, 56) unless
  // given others.
  Scenario& players(const std::string& selfRace, const std::string& enemyRace, const json& selfStart = {8, 8},
                    const json& enemyStart = {56, 56}) {
    return players(json::array({player(1, selfRace, selfStart), player(2, enemyRace, enemyStart)}));
  }
  Scenario& players(json entries) {
    doc_["players"] = std::move(entries);
    return *this;
  }
  // Player 1 Terran with a large stock against player 2 Zerg, neither with a start tile: the
  // host's own tests, which are about the rules rather than an opening.
  Scenario& stockedTerranAgainstZerg() {
    json self = {{"id", 1}, {"race", "Terran"}};
    self.update(stockFields({1000, 1000, 200, 0}));
    return players(json::array({self, {{"id", 2}, {"race", "Zerg"}}}));
  }
  // Fields merged into player 1 (minerals, researched, enemies, ...) or player 2.
  Scenario& self(const json& fields) { return playerFields(0, fields); }
  Scenario& opponent(const json& fields) { return playerFields(1, fields); }
  Scenario& stock(const Stock& stock) { return self(stockFields(stock)); }
  // Each player names the other as its enemy.
  Scenario& mutualEnemies() {
    self({{"enemies", {2}}});
    return opponent({{"enemies", {1}}});
  }

  // Every order accepted, whatever the host's legality rules say, unless refused by a matcher.
  Scenario& acceptAll() {
    doc_["orders"]["accept"] = "all";
    return *this;
  }
  // Adds a list of matchers; an order any of them matches is refused.
  Scenario& refuse(const json& matchers) {
    for (const json& matcher : matchers) doc_["orders"]["refuse"].push_back(matcher);
    return *this;
  }

  // An open 64 x 64 map with the given start tiles.
  Scenario& openMap(const json& startLocations = {{8, 8}, {56, 56}}) {
    return map({{"width", 64}, {"height", 64}, {"startLocations", startLocations}});
  }
  // Fields merged into the map (explored, unwalkable, ...).
  Scenario& map(const json& fields) {
    if (fields.is_object()) doc_["map"].update(fields);
    return *this;
  }

  // The module's members, replacing any given before; member sets one of them.
  Scenario& module(const json& members) {
    doc_["module"] = members;
    return *this;
  }
  Scenario& member(const char* name, const json& value) {
    doc_["module"][name] = value;
    return *this;
  }

  Scenario& add(const json& unit) {
    doc_["units"].push_back(unit);
    return *this;
  }
  Scenario& addAll(const UnitList& units) {
    for (const json& entry : units.entries) add(entry);
    return *this;
  }
  // The events to run, in order.
  Scenario& run(const json& events) {
    doc_["run"] = events;
    return *this;
  }
  // Further top-level keys, replacing those set so far.
  Scenario& with(const json& top) {
    if (top.is_object()) doc_.update(top);
    return *this;
  }

  const json& doc() const { return doc_; }
  std::string text() const { return doc_.dump(); }

 private:
  Scenario& playerFields(std::size_t index, const json& fields) {
    if (fields.is_object()) doc_["players"][index].update(fields);
    return *this;
  }

  json doc_;
};

// Player 1 (the bot) against player 2, every order accepted: where the controller tests start,
// since they are about the bot's choices rather than the host's legality rules.
inline Scenario versus(const std::string& selfRace, const std::string& enemyRace,
                       UnitList units = json::array()) {
  Scenario s(std::move(units));
  s.players(selfRace, enemyRace).acceptAll();
  return s;
}

inline int idOf(const BWAPI::Unit* u) { return u == nullptr ? 0 : u->id(); }

// Ids in the set's order, which is id order.
inline std::vector<int> idsOf(const BWAPI::UnitSet& units) {
  std::vector<int> ids;
  for (const BWAPI::Unit* u : units) ids.push_back(u->id());
  return ids;
}

// The order lines of one unit, in the order given.
inline std::vector<json> ordersOf(const std::vector<json>& orders, int unitId) {
  std::vector<json> mine;
  for (const json& line : orders)
    if (line.value("unit", 0) == unitId) mine.push_back(line);
  return mine;
}

// The order lines without frame and answer, for comparing as a whole.
inline json withoutFrameAndAnswer(const std::vector<json>& orders) {
  json out = json::array();
  for (json line : orders) {
    line.erase("frame");
    line.erase("accepted");
    out.push_back(line);
  }
  return out;
}

// versus("Terran", "Zerg", units) with nothing in stock, each player the other's enemy, on an open
// map with the two start tiles: the worker tests, whose cases each bring their own stock.
inline Scenario terranWithoutStock(UnitList units) {
  Scenario s = versus("Terran", "Zerg", std::move(units));
  s.stock({}).mutualEnemies().openMap();
  return s;
}

// The order lines a session issued so far to one unit, in the order given.
inline std::vector<json> ordersOf(const ScenarioSession& session, int unitId) {
  return ordersOf(session.orders(), unitId);
}

// {"order": name} plus the target id, position or tech, for comparisons that ignore frame and
// acceptance.
inline json brief(const json& line) {
  json b = {{"order", line.at("order")}};
  for (const char* key : {"target", "position", "tech"})
    if (line.contains(key)) b[key] = line.at(key);
  return b;
}
inline std::vector<json> briefOrdersOf(const ScenarioSession& session, int unitId) {
  std::vector<json> out;
  for (const json& line : ordersOf(session, unitId)) out.push_back(brief(line));
  return out;
}

// Expected brief order lines.
inline json rightClickUnit(int target) { return {{"order", "rightClick"}, {"target", target}}; }
inline json rightClickAt(int x, int y) { return {{"order", "rightClick"}, {"position", {x, y}}}; }
inline json attackUnit(int target) { return {{"order", "attack"}, {"target", target}}; }
inline json plain(const std::string& order) { return {{"order", order}}; }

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
inline std::vector<std::string> describedOrdersOf(const ScenarioSession& session, int unitId) {
  std::vector<std::string> described;
  for (const json& line : ordersOf(session, unitId)) described.push_back(describeOrder(line));
  return described;
}

// The order lines issued so far, without frame and answer.
inline json briefOrders(const ScenarioSession& session) { return withoutFrameAndAnswer(session.orders()); }

// Expected order lines as briefOrders gives them.
inline json order(int unit, const std::string& name, json fields = json::object()) {
  json o = {{"unit", unit}, {"order", name}};
  o.update(fields);
  return o;
}
inline json train(int unit, const std::string& type) { return order(unit, "train", {{"type", type}}); }
inline json addon(int unit, const std::string& type) { return order(unit, "buildAddon", {{"type", type}}); }
inline json cancel(int unit) { return order(unit, "cancelConstruction"); }

// count own units of one type, ids from firstId, in a row 20 pixels apart starting at (x, y).
inline void addRow(json& units, int firstId, int count, const std::string& type, int x, int y,
                   json extra = json::object()) {
  for (int i = 0; i < count; ++i) units.push_back(own(firstId + i, type, x + 20 * i, y, extra));
}

// One order expected from unit 1: kind "attack" (target id) or "rightClick" (position).
inline void expectOnlyOrder(const std::vector<json>& orders, const std::string& kind, const json& what) {
  ASSERT_EQ(orders.size(), 1u) << json(orders).dump();
  EXPECT_EQ(orders[0].at("unit"), 1);
  EXPECT_EQ(orders[0].at("order"), kind);
  EXPECT_EQ(orders[0].at(kind == "attack" ? "target" : "position"), what);
}

}  // namespace vtest
