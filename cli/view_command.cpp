#include "cli/view_command.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/viewer_page.h"
#include "sim/json_reader.h"

namespace cli {
namespace {

constexpr OptionRow ViewOptionTable[] = {
    {"--output", OptionKind::Text, "FILE", "", "the page to write (-: standard output)", 0, 0, "-o"},
};

constexpr CommandTable ViewTable{
    "view",
    "REPLAY.jsonl",
    1,
    1,
    "Writes the match viewer, one self-contained HTML page, from a replay written by\n"
    "vantor match --replay (- reads standard input). vantor match --html FILE writes the\n"
    "same page directly.\n",
    ViewOptionTable};

// The default match's replay holds about 8 MiB.
constexpr std::size_t MaxReplayBytes = std::size_t(256) << 20;

}  // namespace

int viewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int status = 0;
  const std::optional<ParsedArgs> parsed = commandArgs(ViewTable, args, out, err, status);
  if (!parsed) return status;
  if (!parsed->has("--output")) {
    err << errorLines(ViewTable, "needs -o FILE");
    return 2;
  }
  const std::string& replay = parsed->operands[0];
  const std::string& output = *parsed->text("--output");
  if (output != "-")
    if (const std::string fault = outputFault(output); !fault.empty()) {
      err << "vantor view: " << output << ": cannot write the page (" << fault << ")\n";
      return 2;
    }
  std::ifstream file;
  std::error_code fault;
  if (replay != "-") file.open(replay);
  std::istream& in = replay == "-" ? std::cin : file;
  if (!in || (replay != "-" && std::filesystem::is_directory(replay, fault))) {
    err << "vantor view: " << replay << ": cannot read the file\n";
    return 2;
  }
  std::string text;
  if (const sim::ReadAll read = sim::readAll(in, text, MaxReplayBytes); read != sim::ReadAll::Read) {
    err << "vantor view: " << replay << ": "
        << (read == sim::ReadAll::TooLarge ? sim::tooLargeFault(MaxReplayBytes) : "cannot read the file")
        << '\n';
    return 2;
  }
  std::string page;
  try {
    std::istringstream lines(std::move(text));
    page = viewerPage(readLines(lines));
  } catch (const std::invalid_argument& e) {
    err << "vantor view: " << replay << ": " << e.what() << '\n';
    return 2;
  }
  std::ofstream pageFile;
  if (output != "-") pageFile.open(output, std::ios::binary);
  std::ostream& pageOut = output == "-" ? out : pageFile;
  if (!(pageOut << page) || !pageOut.flush()) {
    err << "vantor view: " << output << ": cannot write the page\n";
    return 1;
  }
  return 0;
}

}  // namespace cli
