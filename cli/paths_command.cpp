#include "cli/paths_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/options.h"
#include "sim/json_reader.h"
#include "sim/path/problem_run.h"

namespace cli {
namespace {

constexpr OptionRow PathsOptionTable[] = {
    {"--size", OptionKind::Text, "CLASS", "small", "the unit's size class: small, medium or large"},
    {"--json", OptionKind::Flag, "", "", "one JSON object a line"},
};

constexpr CommandTable PathsTable{
    "paths",
    "MAP.map SCEN.scen",
    2,
    2,
    "Answers every problem of a grid benchmark problem file (the Moving AI formats) with the\n"
    "engine's path planner for a unit of the size class and prints, per problem, the published\n"
    "shortest length, our path's length in walk tiles and the time, then a summary.\n",
    PathsOptionTable};

std::string fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// The file's text, read up to the host's input cap; false with the one line printed on a fault.
bool readFile(const std::string& path, std::string& text, std::ostream& err) {
  std::error_code error;
  std::ifstream in(path);
  if (!in || std::filesystem::is_directory(path, error)) {
    err << "vantor paths: " << path << ": cannot read the file\n";
    return false;
  }
  if (const sim::ReadAll read = sim::readAll(in, text); read != sim::ReadAll::Read) {
    err << "vantor paths: " << path << ": "
        << (read == sim::ReadAll::TooLarge ? sim::tooLargeFault() : "cannot read the file") << '\n';
    return false;
  }
  return true;
}

void printText(const sim::path::ProblemRun& run, std::ostream& out) {
  out << "problem optimal length us\n";
  for (std::size_t i = 0; i < run.results.size(); ++i) {
    const sim::path::ProblemResult& r = run.results[i];
    out << i << ' ' << fixed(r.optimal, 5) << ' ' << (r.length ? fixed(*r.length, 5) : "-") << ' '
        << fixed(r.us, 1) << '\n';
  }
  const sim::path::RunSummary& s = run.summary;
  out << "solved " << s.solved << ", not solved " << s.unsolved << ", longer than published " << s.longer
      << ", longest excess " << fixed(s.longestExcess, 5) << " tiles\n"
      << "microseconds per problem: median " << fixed(s.medianUs, 1) << ", p99 " << fixed(s.p99Us, 1)
      << ", max " << fixed(s.maxUs, 1) << '\n'
      << "set-up " << fixed(s.setupMs, 1) << " ms, memory " << fixed(s.memoryMB, 1) << " MB\n";
}

void printJson(const sim::path::ProblemRun& run, std::ostream& out) {
  for (std::size_t i = 0; i < run.results.size(); ++i) {
    const sim::path::ProblemResult& r = run.results[i];
    nlohmann::ordered_json line{{"problem", i}, {"optimal", r.optimal}, {"length", nullptr}, {"us", r.us}};
    if (r.length) line["length"] = *r.length;
    out << line.dump() << '\n';
  }
  const sim::path::RunSummary& s = run.summary;
  const nlohmann::ordered_json summary{
      {"solved", s.solved}, {"unsolved", s.unsolved}, {"medianUs", s.medianUs}, {"p99Us", s.p99Us},
      {"maxUs", s.maxUs},   {"setupMs", s.setupMs},   {"memoryMB", s.memoryMB}};
  out << nlohmann::ordered_json{{"summary", summary}}.dump() << '\n';
}

}  // namespace

int pathsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int status = 0;
  const std::optional<ParsedArgs> parsed = commandArgs(PathsTable, args, out, err, status);
  if (!parsed) return status;
  int sizeClass = 0;
  const std::string size = parsed->text("--size") ? lowercase(*parsed->text("--size")) : "small";
  if (size == "medium") {
    sizeClass = 1;
  } else if (size == "large") {
    sizeClass = 2;
  } else if (size != "small") {
    err << errorLines(PathsTable, "--size takes small, medium or large");
    return 2;
  }
  const std::string &mapPath = parsed->operands[0], &scenPath = parsed->operands[1];
  std::string mapText, scenText;
  if (!readFile(mapPath, mapText, err) || !readFile(scenPath, scenText, err)) return 2;
  std::istringstream mapIn(std::move(mapText)), scenIn(std::move(scenText));
  const sim::path::MapRead map = sim::path::readGridMap(mapIn, mapPath);
  if (map.error) {
    err << "vantor paths: " << map.error->message() << '\n';
    return 2;
  }
  const sim::path::ProblemsRead problems =
      sim::path::readProblems(scenIn, scenPath, map.map->width, map.map->height);
  if (problems.error) {
    err << "vantor paths: " << problems.error->message() << '\n';
    return 2;
  }
  const sim::path::ProblemRun run = sim::path::runProblems(*map.map, problems.problems, sizeClass);
  if (parsed->has("--json")) {
    printJson(run, out);
  } else {
    printText(run, out);
  }
  return 0;
}

}  // namespace cli
