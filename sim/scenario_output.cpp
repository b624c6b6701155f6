// The JSON Lines a scenario run prints.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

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

namespace {
// A JSON string as writeJson writes it. Names of types and orders need no
// escaping; anything that does goes through the library.
bool isPlain(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
  });
}

void appendString(std::string& out, std::string_view text) {
  if (!isPlain(text)) {
    out += ordered_json(std::string(text)).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

}  // namespace

// Written by hand rather than through a JSON value: a match writes one per
// order. The same text as jsonLine would give.
std::string orderLine(const OrderRecord& o) {
  std::string out;
  out.reserve(128);
  appendOrderLine(out, o);
  return out;
}

namespace {
// Gathers a line's pieces on the stack and hands them to the string in few
// appends: a match writes a line per order.
class LineWriter {
 public:
  explicit LineWriter(std::string& out) : out_(out) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter() { flush(); }

  // Inlined, so that the fixed pieces of a line copy with sizes known at compile time.
  [[gnu::always_inline]] void put(std::string_view text) {
    if (text.size() > sizeof buffer_ - used_) {
      flush();
      if (text.size() > sizeof buffer_) {
        out_ += text;
        return;
      }
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void put(char c) { put(std::string_view(&c, 1)); }
  void number(long long value) {
    if (sizeof buffer_ - used_ < 24) flush();
    used_ = std::size_t(std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, value).ptr - buffer_);
  }
  // As appendString writes it.
  void string(std::string_view text) {
    if (!isPlain(text)) {
      flush();
      appendString(out_, text);
      return;
    }
    put('"');
    put(text);
    put('"');
  }
  void field(std::string_view key, long long value) {
    put(", \"");
    put(key);
    put("\": ");
    number(value);
  }
  void pair(std::string_view key, int x, int y) {
    put(", \"");
    put(key);
    put("\": [");
    number(x);
    put(", ");
    number(y);
    put(']');
  }
  void name(std::string_view key, std::string_view text) {
    put(", \"");
    put(key);
    put("\": ");
    string(text);
  }

 private:
  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }
  std::string& out_;
  char buffer_[192];
  std::size_t used_ = 0;
};
}  // namespace

void appendOrderLine(std::string& out, const OrderRecord& o) {
  LineWriter line(out);
  const std::string_view order = o.order;
  line.put("{\"frame\": ");
  line.number(o.frame);
  line.field("unit", o.unit);
  line.name("order", order);
  const bool typed = order == "build" || order == "buildAddon" || order == "train" || order == "morph";
  if (typed) line.name("type", o.type.name());
  if (o.tile) line.pair("tile", o.tile->x, o.tile->y);
  if (o.target) line.field("target", *o.target);
  if (order == "research" || order == "useTech") line.name("tech", o.tech.name());
  if (order == "upgrade") line.name("upgrade", o.upgrade.name());
  if (o.position) line.pair("position", o.position->x, o.position->y);
  line.put(o.accepted ? ", \"accepted\": true}" : ", \"accepted\": false}");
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
