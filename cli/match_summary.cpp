// A match's summary, printed: the result as docs/result.schema.json describes it, or as text.

#include "cli/match_summary.h"

#include <iomanip>
#include <ostream>

#include "cli/version.h"

namespace cli {
namespace {

using host::MatchSummary;
using host::PlayerSummary;

std::string raceName(BWAPI::Race race) { return std::string(race.name()); }

}  // namespace

nlohmann::ordered_json resultJson(const MatchSummary& s) {
  nlohmann::ordered_json doc = {
      {"version", Version}, {"map", s.map},
      {"seed", s.seed},     {"maxFrames", s.maxFrames},
      {"frames", s.frames}, {"winner", s.winner ? nlohmann::ordered_json(*s.winner) : nullptr},
      {"result", s.result}, {"reason", {{"code", s.reasonCode}, {"text", s.reason}}},
      {"orders", s.orders}, {"orderDigest", s.orderDigest}};
  for (const PlayerSummary& p : s.players) {
    nlohmann::ordered_json failure = nullptr;
    if (p.failure)
      failure = {{"kind", p.failure->kind}, {"frame", p.failure->frame}, {"text", p.failure->text}};
    doc["players"].push_back(
        {{"id", p.id},
         {"race", raceName(p.race)},
         {"bot", p.bot},
         {"result", p.result},
         {"score", {{"kills", p.kills}, {"razings", p.razings}, {"total", p.kills + p.razings}}},
         {"failure", failure},
         {"mineralsGathered", p.minerals},
         {"gasGathered", p.gas},
         {"produced", p.produced},
         {"lost", p.lost},
         {"firstStarted", p.firstStarted},
         {"firstFinished", p.firstFinished},
         {"frameTime",
          {{"meanMs", p.times.mean},
           {"p99Ms", p.times.p99},
           {"maxMs", p.times.max},
           {"over55ms", p.times.over55ms},
           {"over1s", p.times.over1s},
           {"over10s", p.times.over10s},
           {"onStartMs", p.times.startMs},
           {"verdict", p.times.timeLoss ? "loss" : "ok"}}}});
  }
  return doc;
}

void printSummary(const MatchSummary& s, bool json, std::ostream& out) {
  if (json) {
    out << resultJson(s).dump() << '\n';
    return;
  }
  if (s.botFailed && s.result != "draw")
    out << "result: " << s.result << ": " << s.reason << "\n";
  else
    out << "result: " << s.result << " (" << s.reason << ")\n";
  out << "frames: " << s.frames << "\nmap: " << s.map << ", seed " << s.seed << "\n";
  out << "orders: " << s.orders << ", digest " << s.orderDigest << "\n";
  auto list = [&](const char* label, const std::map<std::string, int>& counts) {
    out << "  " << label << ":";
    if (counts.empty()) out << " none";
    bool first = true;
    for (const auto& [name, n] : counts) {
      out << (first ? " " : ", ") << name << " " << n;
      first = false;
    }
    out << '\n';
  };
  for (const PlayerSummary& p : s.players) {
    out << "player " << p.id << " (" << raceName(p.race) << ", " << p.bot << "): " << p.result << '\n';
    out << "  gathered: " << p.minerals << " minerals, " << p.gas << " gas\n";
    list("produced", p.produced);
    list("lost", p.lost);
    out << std::fixed << std::setprecision(3) << "  frame time: mean " << p.times.mean << " ms, p99 "
        << p.times.p99 << " ms, max " << p.times.max << " ms; frames over 55 ms: " << p.times.over55ms
        << ", over 1 s: " << p.times.over1s << ", over 10 s: " << p.times.over10s << "; onStart "
        << p.times.startMs << " ms -> "
        << (p.times.timeLoss ? "loss by the time rule" : "within the time rule") << '\n';
    out.unsetf(std::ios::floatfield);
  }
}

}  // namespace cli
