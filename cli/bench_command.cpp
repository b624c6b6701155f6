// The bench: fixed matches, each played by a `vantor match` process of its own.
//
// Only Terran against Zerg (both ways): the Terran bot alone draws from the C
// library's generator, so the digests are the same whether the two bots have
// a C library each (the normal build) or share one (the sanitizer build).

#include "cli/bench_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "cli/child_process.h"
#include "cli/digest.h"
#include "sim/maps/map_format.h"

namespace cli {
namespace {

constexpr const char* Usage =
    "usage: vantor bench [--max-frames N] [--bot PATH]\n"
    "\n"
    "Plays the fixed bench matches (the default map and \"Four Corners\", seeds 1 and 2,\n"
    "Terran against Zerg and Zerg against Terran, 12000 frames each), each with\n"
    "`vantor match` in a process of its own, and prints one line per match and a last\n"
    "line with one digest of everything the bots ordered: the regression signature of\n"
    "the whole system. A change in behaviour changes it. --max-frames plays each match\n"
    "for N frames instead; --bot loads both players from that library.\n";

struct ProcessOutput {
  int status = 0;
  std::string text;  // standard output and standard error, interleaved
};

ProcessOutput runProcess(const std::string& program, const std::vector<std::string>& args) {
  const ChildPipe process = spawnWithPipe(program, args, ChildStderr::IntoPipe);
  ProcessOutput out;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(process.fd, buffer, sizeof buffer);
    if (n > 0) {
      out.text.append(buffer, std::size_t(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(process.fd);
  while (::waitpid(process.pid, &out.status, 0) < 0 && errno == EINTR) {
  }
  return out;
}

std::string describe(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "ended abnormally";
}

}  // namespace

const std::vector<BenchMatch>& benchMatches() {
  static const std::vector<BenchMatch> matches = [] {
    using BWAPI::Races::Terran;
    using BWAPI::Races::Zerg;
    std::vector<BenchMatch> list;
    for (const std::string& map :
         {std::string(sim::maps::embeddedMaps().front().name), std::string("Four Corners")})
      for (const std::uint64_t seed : {1, 2}) {
        list.push_back({map, seed, {Terran, Zerg}});
        list.push_back({map, seed, {Zerg, Terran}});
      }
    return list;
  }();
  return matches;
}

BenchResult playBenchMatch(const BenchOptions& options, const BenchMatch& match) {
  std::vector<std::string> args{"match",
                                "--map",
                                match.map,
                                "--seed",
                                std::to_string(match.seed),
                                "--race1",
                                std::string(match.race[0].name()),
                                "--race2",
                                std::string(match.race[1].name()),
                                "--max-frames",
                                std::to_string(options.maxFrames),
                                "--json",
                                "--quiet"};
  if (!options.bot.empty()) args.insert(args.end(), {"--bot1", options.bot, "--bot2", options.bot});
  const ProcessOutput out = runProcess(options.program.empty() ? ownProgram() : options.program, args);
  const std::string what = match.map + ", seed " + std::to_string(match.seed);
  if (!WIFEXITED(out.status) || WEXITSTATUS(out.status) != 0)
    throw std::runtime_error(what + ": the match failed (" + describe(out.status) + "): " + out.text);
  BenchResult result;
  result.match = match;
  try {
    const nlohmann::json summary = nlohmann::json::parse(out.text);
    result.frames = summary.at("frames").get<int>();
    result.result = summary.at("result").get<std::string>();
    result.orderDigest = summary.at("orderDigest").get<std::string>();
    result.orders = summary.at("orders").get<std::size_t>();
  } catch (const std::exception& e) {
    throw std::runtime_error(what + ": unreadable match summary (" + e.what() + ")");
  }
  return result;
}

std::string combinedDigest(const std::vector<BenchResult>& results) {
  LineDigest digest;
  for (const BenchResult& r : results) digest.add(r.orderDigest);
  return digest.hex();
}

std::string benchLine(const BenchResult& r) {
  std::ostringstream line;
  line << r.match.map << ", seed " << r.match.seed << ", " << r.match.race[0].name() << " v "
       << r.match.race[1].name() << ": " << r.frames << " frames, " << r.result << ", " << r.orders
       << " orders, digest " << r.orderDigest;
  return line.str();
}

int benchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  BenchOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << Usage;
      return 0;
    }
    if ((a == "--max-frames" || a == "--bot") && i + 1 < args.size()) {
      const std::string& v = args[++i];
      if (a == "--bot") {
        options.bot = v;
        continue;
      }
      try {
        std::size_t used = 0;
        const long long n = std::stoll(v, &used);
        if (used != v.size() || n < 1 || n > 10'000'000) throw std::out_of_range(v);
        options.maxFrames = int(n);
      } catch (const std::exception&) {
        err << "vantor bench: \"" << v << "\" is not a number from 1 to 10000000\n" << Usage;
        return 2;
      }
    } else {
      err << "vantor bench: "
          << (a == "--max-frames" || a == "--bot" ? a + " needs a value" : "unknown option \"" + a + "\"")
          << '\n'
          << Usage;
      return 2;
    }
  }
  std::vector<BenchResult> results;
  long long frames = 0, orders = 0;
  try {
    for (const BenchMatch& match : benchMatches()) {
      results.push_back(playBenchMatch(options, match));
      frames += results.back().frames;
      orders += (long long)results.back().orders;
      out << benchLine(results.back()) << '\n' << std::flush;
    }
  } catch (const std::exception& e) {
    err << "vantor bench: " << e.what() << '\n';
    return 1;
  }
  out << "bench: " << results.size() << " matches, " << frames << " frames, " << orders << " orders, digest "
      << combinedDigest(results) << '\n';
  return 0;
}

}  // namespace cli
