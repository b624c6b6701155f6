#include "cli/viewer_page.h"

#include <bit>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "cli/viewer/assets.h"
#include "host/version.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// Replaces the one marker in page by text.
void fill(std::string& page, std::string_view marker, std::string_view text) {
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) throw std::logic_error("viewer template lacks " + std::string(marker));
  page.replace(at, marker.size(), text);
}

// Inside a script element "</script>" or "<!--" would end or bend it; in JSON '<', '>' and '&'
// only stand in strings, where their \u escapes mean the same.
void appendScriptSafe(std::string& out, const std::string& line) {
  for (const char c : line) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  out += '\n';
}

// What the page reads of a replay line, checked for its type: a field it shows as a number
// is a number, as text a string. A field may be missing (older replays lack some).
class Checker {
 public:
  explicit Checker(std::string place) : place_(std::move(place)) {}

  void number(const Json& object, const char* key) const {
    if (const auto it = object.find(key); it != object.end() && !it->is_number()) fail(key, "a number");
  }
  void text(const Json& object, const char* key) const {
    if (const auto it = object.find(key); it != object.end() && !it->is_string()) fail(key, "text");
  }
  // An array of numbers, or of arrays of numbers when nested.
  void numbers(const Json& object, const char* key, bool nested = false) const {
    const auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_array()) fail(key, "a list");
    for (const Json& item : *it) {
      if (!nested) {
        if (!item.is_number()) fail(key, "a list of numbers");
        continue;
      }
      if (!item.is_array()) fail(key, "a list of lists");
      for (const Json& v : item)
        if (!v.is_number()) fail(key, "a list of lists of numbers");
    }
  }
  void texts(const Json& object, const char* key) const {
    const auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_array()) fail(key, "a list");
    for (const Json& item : *it)
      if (!item.is_string()) fail(key, "a list of text");
  }
  // A list of objects, each checked by check.
  template <class F>
  void objects(const Json& object, const char* key, F check) const {
    const auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_array()) fail(key, "a list");
    for (const Json& item : *it) {
      if (!item.is_object()) fail(key, "a list of objects");
      check(item);
    }
  }
  // An object of name -> number.
  void counts(const Json& object, const char* key) const {
    const auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_object()) fail(key, "an object");
    for (const auto& [name, n] : it->items())
      if (!n.is_number()) fail(key, "counts");
  }
  // A snapshot's unit entries: [id, mask, fields...], the fields the mask names numbers but
  // for the type and order names.
  void unitEntries(const Json& object, int textBits) const {
    const auto it = object.find("units");
    if (it == object.end()) return;
    if (!it->is_array()) fail("units", "a list");
    for (const Json& e : *it) {
      if (!e.is_array() || e.size() < 2 || !e[0].is_number_integer() || !e[1].is_number_integer())
        fail("units", "a list of [id, mask, ...]");
      const long long mask = e[1].get<long long>();
      if (mask < 0 || mask >= (1ll << 31) || std::size_t(std::popcount(std::uint32_t(mask))) != e.size() - 2)
        fail("units", "as many unit fields as the mask names");
      std::size_t i = 2;
      for (int bit = 0; bit < 31; ++bit) {
        if (!(mask & (1ll << bit))) continue;
        const bool isText = (textBits >> bit) & 1;
        if (isText ? !e[i].is_string() : !e[i].is_number())
          fail("units", "unit fields of their mask's types");
        ++i;
      }
    }
  }

 private:
  [[noreturn]] void fail(const char* key, const char* what) const {
    throw std::invalid_argument(place_ + "\"" + key + "\" is not " + what);
  }
  std::string place_;
};

void checkLine(const Json& j, const Checker& c) {
  if (j.contains("replay")) {
    c.number(j, "replay");
    c.text(j, "map");
    c.number(j, "seed");
    c.number(j, "maxFrames");
    c.objects(j, "players", [&](const Json& p) {
      c.number(p, "id");
      c.text(p, "race");
      c.text(p, "bot");
    });
  } else if (j.contains("terrain")) {
    const Json& t = j["terrain"];
    if (!t.is_object()) throw std::invalid_argument("\"terrain\" is not an object");
    c.text(t, "name");
    c.number(t, "width");
    c.number(t, "height");
    c.texts(t, "walk");
    c.texts(t, "build");
    for (const char* key : {"startLocations", "minerals", "geysers"}) c.numbers(t, key, true);
  } else if (j.contains("snapshot")) {
    c.number(j, "snapshot");
    c.unitEntries(j, /*type, order*/ (1 << 5) | (1 << 6));
    c.numbers(j, "dead");
    c.numbers(j, "deaths", true);
    c.numbers(j, "players", true);
    c.numbers(j, "sight", true);
    c.objects(j, "types", [&](const Json& t) {
      c.text(t, "name");
      c.text(t, "kind");
      c.numbers(t, "tiles");
      c.numbers(t, "box");
      c.number(t, "hp");
      c.number(t, "shields");
      c.number(t, "energy");
      c.number(t, "range");
    });
  } else if (j.contains("result")) {
    for (const char* key : {"result", "map", "orderDigest"}) c.text(j, key);
    // {code, text}; older replays give the text alone.
    if (const auto r = j.find("reason"); r != j.end() && r->is_object()) {
      c.text(*r, "code");
      c.text(*r, "text");
    } else {
      c.text(j, "reason");
    }
    for (const char* key : {"frames", "seed", "orders"}) c.number(j, key);
    c.objects(j, "players", [&](const Json& p) {
      for (const char* key : {"race", "bot", "result"}) c.text(p, key);
      for (const char* key : {"id", "mineralsGathered", "gasGathered"}) c.number(p, key);
      c.counts(p, "produced");
      c.counts(p, "lost");
      if (const auto t = p.find("frameTime"); t != p.end()) {
        if (!t->is_object()) throw std::invalid_argument("\"frameTime\" is not an object");
        c.number(*t, "meanMs");
        c.number(*t, "maxMs");
        c.text(*t, "verdict");
      }
    });
  }
}

}  // namespace

std::vector<std::string> readLines(std::istream& in) {
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return lines;
}

std::string viewerPage(const std::vector<std::string>& replayLines) {
  std::string data;
  bool terrain = false, snapshot = false;
  for (std::size_t i = 0; i < replayLines.size(); ++i) {
    const std::string& line = replayLines[i];
    if (line.empty()) continue;
    const Json j = Json::parse(line, nullptr, false);
    const std::string place = "line " + std::to_string(i + 1) + ": ";
    if (j.is_discarded() || !j.is_object()) throw std::invalid_argument(place + "not a JSON object");
    if (i == 0 && !j.contains("replay")) throw std::invalid_argument(place + "not a replay header");
    if (j.contains("player")) continue;  // an order
    terrain = terrain || j.contains("terrain");
    snapshot = snapshot || j.contains("snapshot");
    if (!(j.contains("replay") || j.contains("terrain") || j.contains("snapshot") || j.contains("result")))
      continue;
    try {
      checkLine(j, Checker(place));
    } catch (const std::invalid_argument& e) {
      const std::string what = e.what();
      throw std::invalid_argument(what.starts_with(place) ? what : place + what);
    }
    // Written again from what was parsed, so that the page holds only well-formed JSON.
    appendScriptSafe(data, j.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  if (replayLines.empty()) throw std::invalid_argument("empty, not a replay");
  if (!terrain || !snapshot)
    throw std::invalid_argument("the replay has no map or unit snapshots (written by an older vantor?)");
  std::string page(viewer::Html);
  // Last marker first, so that no filled-in text is searched for a marker.
  fill(page, "/*@@SCRIPT@@*/", viewer::Js);
  fill(page, "@@REPLAY@@", data);
  fill(page, "/*@@STYLE@@*/", viewer::Css);
  // The release that made the page; the replay's header inside it names the one that played.
  fill(page, "<head>",
       "<head>\n<meta name=\"generator\" content=\"vantor " + std::string(host::Version) + "\">");
  return page;
}

}  // namespace cli
