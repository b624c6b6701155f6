// `vantor match`: the command, a single match or a batch (cli/batch.h), and a match's outputs (the
// replay and the viewer page, opened before it plays and finished with its summary) around the
// supervisor that plays it (host/supervisor.h).

#include "cli/match_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "cli/batch.h"
#include "cli/match_args.h"
#include "cli/match_summary.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/viewer_page.h"
#include "host/match_play.h"
#include "host/replay_recorder.h"
#include "host/supervisor.h"
#include "sim/maps/map_format.h"

namespace cli {

MatchSummary runMatch(const MatchOptions& options, std::ostream* progress) {
  const std::string mapName =
      options.map.empty() ? std::string(sim::maps::embeddedMaps().front().name) : options.map;
  sim::maps::MapLoad load = sim::maps::loadMap(mapName);
  if (load.error) throw std::invalid_argument(load.error->message());
  const sim::maps::MapData& mapData = *load.map;
  if (mapData.map.startLocations.size() < 2)
    throw std::invalid_argument(sim::LoadError{
        mapName, "$.startLocations",
        "the map has " + std::to_string(mapData.map.startLocations.size()) + " start location for 2 players"}
                                    .message());
  const std::string mapTitle = mapData.name.empty() ? mapName : mapData.name;

  // The replay is opened before playing, so that a path it cannot be written
  // to costs no match.
  int replayFd = -1;
  if (!options.replayFile.empty()) {
    replayFd = options.replayFile == "-"
                   ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                   : ::open(options.replayFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (replayFd < 0)
      throw std::invalid_argument(options.replayFile + ": cannot write the replay (" + std::strerror(errno) +
                                  ")");
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } replayCloser{replayFd};
  const std::string headerLine = host::replayHeader(
      mapTitle, options.seed, options.maxFrames,
      {{{options.race[0], host::botName(options, 0)}, {options.race[1], host::botName(options, 1)}}});
  // The viewer page, opened before the match too; its snapshots come back
  // from the match process through an unnamed file.
  std::ofstream htmlFile;
  std::ostream* html = nullptr;
  FILE* snapshots = nullptr;
  if (!options.htmlFile.empty()) {
    if (options.htmlFile != "-") htmlFile.open(options.htmlFile, std::ios::binary);
    html = options.htmlFile == "-" ? &std::cout : &htmlFile;
    if (!*html) throw std::invalid_argument(options.htmlFile + ": cannot write the page");
    if (options.htmlFile != "-")
      if (const std::string fault = outputFault(options.htmlFile); !fault.empty())
        throw std::invalid_argument(options.htmlFile + ": cannot write the page (" + fault + ")");
    snapshots = std::tmpfile();
    if (!snapshots) throw std::runtime_error(std::string("tmpfile: ") + std::strerror(errno));
  }
  struct FileCloser {
    FILE* file;
    ~FileCloser() {
      if (file) std::fclose(file);
    }
  } snapshotsCloser{snapshots};
  const bool recording = replayFd >= 0 || snapshots;
  const std::string terrain = recording ? host::terrainLine(mapData) : std::string();
  if (replayFd >= 0) {
    // The first write is where a full device shows: it too costs no match.
    try {
      host::writeAll(replayFd, headerLine + "\n" + terrain + "\n",
                     options.replayFile + ": cannot write the replay");
    } catch (const std::runtime_error& e) {
      throw std::invalid_argument(e.what());
    }
  }

  MatchSummary summary = host::superviseMatch(
      options, mapData, mapTitle, {replayFd, snapshots ? ::fileno(snapshots) : -1, recording}, progress);
  std::ostringstream text;
  printSummary(summary, true, text);
  std::string summaryLine = text.str();
  if (replayFd >= 0) host::writeAll(replayFd, summaryLine, options.replayFile + ": cannot write the replay");
  if (html) {
    // The page: the replay's lines less the orders, which it does not show.
    std::vector<std::string> lines = {headerLine, terrain};
    std::rewind(snapshots);
    for (char* line = nullptr;;) {
      std::size_t size = 0;
      const ssize_t n = ::getline(&line, &size, snapshots);
      if (n <= 0) {
        std::free(line);
        break;
      }
      lines.emplace_back(line, std::size_t(n) - (line[n - 1] == '\n'));
      std::free(line);
      line = nullptr;
    }
    if (!summaryLine.empty() && summaryLine.back() == '\n') summaryLine.pop_back();
    lines.push_back(summaryLine);
    if (!(*html << viewerPage(lines)) || !html->flush())
      throw std::runtime_error(options.htmlFile + ": cannot write the page");
  }
  return summary;
}

int matchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int status = 0;
  const std::optional<ParsedArgs> parsed = commandArgs(matchTable(), args, out, err, status);
  if (!parsed) return status;
  std::string error;
  const std::optional<MatchOptions> options = parseMatchOptions(*parsed, error);
  if (!options) {
    err << errorLines(matchTable(), error);
    return 2;
  }
  for (const std::string& line : raceWarnings(*options)) err << "vantor match: " << line << '\n';
  // --games N [--jobs J]: many games, one process each (cli/batch.cpp).
  const std::optional<BatchOptions> batch = parseBatchOptions(*parsed, error);
  if (!error.empty()) {
    err << errorLines(matchTable(), error);
    return 2;
  }
  if (batch) return batchCommand(*batch, out, err);
  MatchSummary summary;
  try {
    summary = runMatch(*options, options->progress ? &err : nullptr);
  } catch (const std::invalid_argument& e) {
    err << "vantor match: " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    err << "vantor match: " << e.what() << '\n';
    return 1;
  }
  // With the replay or the page on standard output, the result is already its last line.
  if (options->replayFile != "-" && options->htmlFile != "-") printSummary(summary, options->json, out);
  return 0;
}

}  // namespace cli
