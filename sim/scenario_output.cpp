// The JSON Lines a scenario run prints.

#include "sim/scenario.h"

namespace sim {

using nlohmann::ordered_json;

namespace {
void writeJson(std::string& out, const ordered_json& v) {
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : v.items()) {
      if (!first) out += ", ";
      first = false;
      out += ordered_json(key).dump();
      out += ": ";
      writeJson(out, value);
    }
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i != 0) out += ", ";
      writeJson(out, v[i]);
    }
    out += ']';
  } else {
    out += v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  }
}
}  // namespace

std::string jsonLine(const ordered_json& value) {
  std::string out;
  writeJson(out, value);
  return out;
}

std::string orderLine(const OrderRecord& o) {
  ordered_json line;
  line["frame"] = o.frame;
  line["unit"] = o.unit;
  line["order"] = o.order;
  const bool typed =
      o.order == "build" || o.order == "buildAddon" || o.order == "train" || o.order == "morph";
  if (typed) line["type"] = std::string(o.type.name());
  if (o.tile) line["tile"] = {o.tile->x, o.tile->y};
  if (o.target) line["target"] = *o.target;
  if (o.order == "research" || o.order == "useTech") line["tech"] = std::string(o.tech.name());
  if (o.order == "upgrade") line["upgrade"] = std::string(o.upgrade.name());
  if (o.position) line["position"] = {o.position->x, o.position->y};
  line["accepted"] = o.accepted;
  return jsonLine(line);
}

std::string printLine(int frame, std::string_view text) {
  ordered_json line;
  line["frame"] = frame;
  line["print"] = std::string(text);
  return jsonLine(line);
}

std::string stateLine(const World& world) {
  ordered_json players = ordered_json::array();
  for (const PlayerState& p : world.players) {
    if (p.id == NeutralPlayer) continue;
    ordered_json player;
    player["id"] = p.id;
    player["minerals"] = p.minerals;
    player["gas"] = p.gas;
    player["supplyUsed"] = p.supplyUsed;
    player["supplyTotal"] = p.supplyTotal;
    ordered_json researched = ordered_json::array();
    for (const BWAPI::TechType tech : p.researched) researched.push_back(std::string(tech.name()));
    player["researched"] = researched;
    ordered_json upgrades = ordered_json::object();
    for (const auto& [upgrade, level] : p.upgrades)
      if (level > 0) upgrades[std::string(upgrade.name())] = level;
    player["upgrades"] = upgrades;
    players.push_back(player);
  }
  ordered_json units = ordered_json::array();
  for (const UnitState& u : world.units) {
    if (!u.exists()) continue;
    ordered_json unit;
    unit["id"] = u.id;
    unit["type"] = std::string(u.type.name());
    unit["owner"] = u.owner;
    unit["x"] = u.position.x;
    unit["y"] = u.position.y;
    unit["hp"] = u.hitPoints;
    unit["shields"] = u.shields;
    unit["energy"] = u.energy;
    if (u.resources > 0) unit["resources"] = u.resources;
    unit["order"] = std::string(u.order.name());
    unit["target"] = u.target;
    unit["orderTarget"] = u.orderTarget;
    if (!u.completed) unit["completed"] = false;
    ordered_json flags = ordered_json::array();
    for (const UnitFlagName& flag : unitFlagNames)
      if (u.flags.*(flag.member)) flags.push_back(std::string(flag.name));
    unit["flags"] = flags;
    units.push_back(unit);
  }
  ordered_json state;
  state["frame"] = world.frame;
  state["players"] = players;
  state["units"] = units;
  ordered_json line;
  line["state"] = state;
  return jsonLine(line);
}

}  // namespace sim
