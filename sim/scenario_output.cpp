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

}  // namespace sim
