#pragma once
// A small builder for the Zerg controller tests: player 1 (Zerg, the bot) against player 2 of a
// given race on an open 64 x 64 map, every order accepted.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/scenario_builder.h"

namespace zerg {

using nlohmann::json;

struct ZergWorld {
  json scenario;

  // startLocations: the map's start tiles; player 1 starts on (8, 8), player 2 on (56, 56).
  ZergWorld(const std::string& enemyRace, const json& startLocations) {
    scenario = vtest::acceptAllScenario(vtest::twoPlayers("Zerg", enemyRace));
    scenario["map"] = {{"width", 64}, {"height", 64}, {"startLocations", startLocations}};
    scenario["module"] = json::object();
  }

  ZergWorld& add(int id, const std::string& type, int x, int y, int owner = 1, json extra = json::object()) {
    scenario["units"].push_back(vtest::unit(id, type, owner, x, y, extra));
    return *this;
  }
  ZergWorld& enemy(int id, const std::string& type, int x, int y, json extra = json::object()) {
    return add(id, type, x, y, 2, extra);
  }
  ZergWorld& spots(const char* member, json list) {
    scenario["module"][member] = list;
    return *this;
  }
  // Only the listed build-tile rectangles are explored.
  ZergWorld& explored(json rectangles) {
    scenario["map"]["explored"] = rectangles;
    return *this;
  }
  std::string text() const { return scenario.dump(); }
};

// One order expected from unit 1: kind "attack" (target id) or "rightClick" (position).
inline void expectOnlyOrder(const std::vector<json>& orders, const std::string& kind, const json& what) {
  ASSERT_EQ(orders.size(), 1u) << json(orders).dump();
  EXPECT_EQ(orders[0].at("unit"), 1);
  EXPECT_EQ(orders[0].at("order"), kind);
  EXPECT_EQ(orders[0].at(kind == "attack" ? "target" : "position"), what);
}

}  // namespace zerg
