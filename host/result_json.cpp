// A match's summary as docs/result.schema.json describes it.

#include "host/result_json.h"

#include "host/version.h"

namespace host {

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
         {"race", std::string(p.race.name())},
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

}  // namespace host
