#include "cli/viewer_page.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "cli/viewer/assets.h"

namespace cli {
namespace {

// Replaces the one marker in page by text.
void fill(std::string& page, std::string_view marker, std::string_view text) {
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) throw std::logic_error("viewer template lacks " + std::string(marker));
  page.replace(at, marker.size(), text);
}

// Inside a script element "</script>" or "<!--" would end or bend it; in JSON a '<' only
// stands in a string, where \u003c means the same.
void appendScriptSafe(std::string& out, const std::string& line) {
  for (const char c : line) {
    if (c == '<')
      out += "\\u003c";
    else
      out += c;
  }
  out += '\n';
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
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    const std::string place = "line " + std::to_string(i + 1) + ": ";
    if (j.is_discarded() || !j.is_object()) throw std::invalid_argument(place + "not a JSON object");
    if (i == 0 && !j.contains("replay")) throw std::invalid_argument(place + "not a replay header");
    if (j.contains("player")) continue;  // an order
    terrain = terrain || j.contains("terrain");
    snapshot = snapshot || j.contains("snapshot");
    if (j.contains("replay") || j.contains("terrain") || j.contains("snapshot") || j.contains("result"))
      appendScriptSafe(data, line);
  }
  if (replayLines.empty()) throw std::invalid_argument("empty, not a replay");
  if (!terrain || !snapshot)
    throw std::invalid_argument("the replay has no map or unit snapshots (written by an older vantor?)");
  std::string page(viewer::Html);
  // Last marker first, so that no filled-in text is searched for a marker.
  fill(page, "/*@@SCRIPT@@*/", viewer::Js);
  fill(page, "@@REPLAY@@", data);
  fill(page, "/*@@STYLE@@*/", viewer::Css);
  return page;
}

}  // namespace cli
