#pragma once
// Small scenario texts for the host's own tests: player 1 (Terran) against
// player 2 (Zerg) on an open 64 x 64 map that both see entirely.

#include <nlohmann/json.hpp>
#include <string>

namespace simtest {

using nlohmann::json;

inline json unitAt(int id, const std::string& type, int owner, int x, int y,
                   const json& extra = json::object()) {
  json unit = {{"id", id}, {"type", type}, {"owner", owner}, {"x", x}, {"y", y}};
  if (extra.is_object()) unit.update(extra);
  return unit;
}

// A document with the given units; fields merged over the top level.
inline json scenarioDoc(const json& units, const json& fields = json::object()) {
  json doc = {
      {"players",
       {{{"id", 1},
         {"race", "Terran"},
         {"minerals", 1000},
         {"gas", 1000},
         {"supplyTotal", 200},
         {"supplyUsed", 0}},
        {{"id", 2}, {"race", "Zerg"}}}},
      {"units", units},
      {"run", json::array()},
  };
  if (fields.is_object()) doc.update(fields);
  return doc;
}

}  // namespace simtest
