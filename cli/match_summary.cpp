// A match's summary, printed: the result document (host/result_json.h) or text for people.

#include "cli/match_summary.h"

#include <iomanip>
#include <ostream>

#include "host/result_json.h"

namespace cli {
namespace {

using host::MatchSummary;
using host::PlayerSummary;

std::string raceName(BWAPI::Race race) { return std::string(race.name()); }

}  // namespace

void printSummary(const MatchSummary& s, bool json, std::ostream& out) {
  if (json) {
    out << host::resultJson(s).dump() << '\n';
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
