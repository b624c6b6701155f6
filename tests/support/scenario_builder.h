#pragma once
// Builders for the scenario texts the bot tests load: unit and player entries, a stock of
// resources, and small readers of what a session answers.

#include <BWAPI.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/scenario_harness.h"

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

// Only units and an empty run list; more holds further top-level keys, replacing these.
inline std::string scenario(UnitList units, const json& more = json::object()) {
  json s = {{"units", std::move(units.entries)}, {"run", json::array()}};
  s.update(more);
  return s.dump();
}

// One player entry; fields (minerals, researched, enemies, ...) are merged in last.
inline json player(int id, const std::string& race, const json& startLocation,
                   const json& fields = json::object()) {
  json p = {{"id", id}, {"race", race}, {"startLocation", startLocation}};
  p.update(fields);
  return p;
}

// Player 1 (the bot) on start tile (8, 8) against player 2 on (56, 56), the pair most tests use.
inline json twoPlayers(const std::string& selfRace, const std::string& enemyRace,
                       const json& selfFields = json::object(), const json& enemyFields = json::object()) {
  return json::array({player(1, selfRace, {8, 8}, selfFields), player(2, enemyRace, {56, 56}, enemyFields)});
}

// The given players and units with every order accepted and nothing run yet: the start of the
// scenarios whose tests are not about the host's legality rules.
inline json acceptAllScenario(json players, json units = json::array()) {
  json s = {{"players", std::move(players)},
            {"units", std::move(units)},
            {"orders", {{"accept", "all"}}},
            {"run", json::array()}};
  return s;
}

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

}  // namespace vtest
