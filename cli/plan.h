#pragma once
// `vantor plan`: prints a batch's sweep as numbered games, one JSON line each (cli/plan_file.h),
// which `vantor match --plan FILE --shard I/N` plays the games I, I + N, ... of, so that many
// machines or cluster tasks share one sweep and `vantor tabulate` merges what they wrote.

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/plan_file.h"

namespace cli {

// The plan of a batch's sweep.
Plan makePlan(const BatchOptions& options);
// `vantor plan SWEEP OPTIONS`: the plan on standard output; 0, or 2 on bad arguments.
int planCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cli
