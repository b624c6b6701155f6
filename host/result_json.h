#pragma once
// A match's summary (host/match_summary.h) as docs/result.schema.json describes it: the last line
// of a replay, a line of a batch's results, what `match --json` prints.

#include <nlohmann/json.hpp>

#include "host/match_summary.h"

namespace host {

nlohmann::ordered_json resultJson(const MatchSummary& summary);

}  // namespace host
