#include "sim/path/problem_run.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

namespace sim::path {
namespace {

// This thread's processor time in microseconds: a query's own time on its core, which a machine
// shared with other work does not stretch by taking the core away.
double threadMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// The value at fraction q of the sorted times (nearest rank).
double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const auto rank = std::size_t(std::ceil(q * double(sorted.size())));
  return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

}  // namespace

bool withinPublished(double length, double published) {
  if (published <= 0) return length <= 1e-9;
  // Half a unit of the sixth significant digit, plus the drift of a sum in single precision: the
  // published lengths were summed so (a length of 226.76450 is published as 226.764).
  const double unit = std::pow(10.0, std::floor(std::log10(published)) - 5);
  return length <= published + unit / 2 + published * 1e-6;
}

ProblemRun runProblems(const GridMap& map, const std::vector<Problem>& problems, int sizeClass) {
  ProblemRun run;
  const double setupStart = threadMicroseconds();
  Planner planner(map.width, map.height, map.blocked);
  run.summary.setupMs = (threadMicroseconds() - setupStart) / 1000;
  std::vector<double> times;
  run.summary.longestExcess = -std::numeric_limits<double>::infinity();
  for (const Problem& p : problems) {
    const double start = threadMicroseconds();
    const Route route = planner.find(sizeClass, p.start, p.goal);
    ProblemResult result{p.optimal, std::nullopt, threadMicroseconds() - start};
    if (route.reachesGoal) {
      result.length = route.length;
      ++run.summary.solved;
      if (!withinPublished(route.length, p.optimal)) ++run.summary.longer;
      run.summary.longestExcess = std::max(run.summary.longestExcess, route.length - p.optimal);
    } else {
      ++run.summary.unsolved;
    }
    times.push_back(result.us);
    run.results.push_back(result);
  }
  if (run.summary.solved == 0) run.summary.longestExcess = 0;
  std::sort(times.begin(), times.end());
  run.summary.medianUs = quantile(times, 0.5);
  run.summary.p99Us = quantile(times, 0.99);
  run.summary.maxUs = times.empty() ? 0 : times.back();
  run.summary.memoryMB = double(planner.memoryBytes()) / (1024.0 * 1024.0);
  return run;
}

}  // namespace sim::path
