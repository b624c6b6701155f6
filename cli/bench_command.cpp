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
#include "cli/options.h"
#include "host/digest.h"
#include "host/version.h"
#include "sim/maps/map_format.h"

namespace cli {
namespace {

constexpr OptionRow BenchOptionTable[] = {
    {"--max-frames", OptionKind::Number, "N", "12000", "frames each match is played for", 1, 10'000'000},
    {"--bot", OptionKind::Text, "PATH", "the Vantor library", "the library both players load"},
    {"--json", OptionKind::Flag, "", "",
     "print one JSON document: every match's result (docs/result.schema.json) and the signature"},
};

constexpr CommandTable BenchTable{
    "bench",
    "",
    0,
    0,
    "Plays the fixed bench matches (the default map and \"Four Corners\", seeds 1 and 2,\n"
    "Terran against Zerg and Zerg against Terran), each with `vantor match` in a process of\n"
    "its own, and prints one line per match and a last line with one digest of everything\n"
    "the bots ordered: the regression signature of the whole system. A change in behaviour\n"
    "changes it.\n",
    BenchOptionTable};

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
    const nlohmann::ordered_json summary = nlohmann::ordered_json::parse(out.text);
    result.frames = summary.at("frames").get<int>();
    result.result = summary.at("result").get<std::string>();
    result.orderDigest = summary.at("orderDigest").get<std::string>();
    result.orders = summary.at("orders").get<std::size_t>();
    result.json = summary;
  } catch (const std::exception& e) {
    throw std::runtime_error(what + ": unreadable match summary (" + e.what() + ")");
  }
  return result;
}

std::string combinedDigest(const std::vector<BenchResult>& results) {
  host::LineDigest digest;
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
  int status = 0;
  const std::optional<ParsedArgs> parsed = commandArgs(BenchTable, args, out, err, status);
  if (!parsed) return status;
  BenchOptions options;
  options.maxFrames = int(parsed->number("--max-frames", options.maxFrames));
  if (const std::string* bot = parsed->text("--bot")) options.bot = *bot;
  const bool json = parsed->has("--json");
  std::vector<BenchResult> results;
  long long frames = 0, orders = 0;
  try {
    for (const BenchMatch& match : benchMatches()) {
      results.push_back(playBenchMatch(options, match));
      frames += results.back().frames;
      orders += (long long)results.back().orders;
      if (!json) out << benchLine(results.back()) << '\n' << std::flush;
    }
  } catch (const std::exception& e) {
    err << "vantor bench: " << e.what() << '\n';
    return 1;
  }
  if (json) {
    nlohmann::ordered_json doc = {{"version", host::Version}, {"matches", nlohmann::ordered_json::array()}};
    for (const BenchResult& r : results) doc["matches"].push_back(r.json);
    doc["frames"] = frames;
    doc["orders"] = orders;
    doc["signature"] = combinedDigest(results);
    out << doc.dump() << '\n';
    return 0;
  }
  out << "bench: " << results.size() << " matches, " << frames << " frames, " << orders << " orders, digest "
      << combinedDigest(results) << '\n';
  return 0;
}

}  // namespace cli
