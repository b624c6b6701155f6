#include "cli/view_command.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "cli/viewer_page.h"

namespace cli {
namespace {

constexpr const char* Usage =
    "usage: vantor view REPLAY.jsonl -o FILE\n"
    "\n"
    "Writes the match viewer, one self-contained HTML page, from a replay written by\n"
    "vantor match --replay. vantor match --html FILE writes the same page directly.\n";

}  // namespace

int viewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string replay, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << Usage;
      return 0;
    }
    if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size()) {
        err << "vantor view: " << a << " needs a value\n" << Usage;
        return 2;
      }
      output = args[++i];
    } else if (replay.empty() && !a.starts_with("-")) {
      replay = a;
    } else {
      err << "vantor view: unexpected argument \"" << a << "\"\n" << Usage;
      return 2;
    }
  }
  if (replay.empty() || output.empty()) {
    err << "vantor view: needs a replay and -o FILE\n" << Usage;
    return 2;
  }
  std::error_code error;
  std::ifstream in(replay);
  if (!in || std::filesystem::is_directory(replay, error)) {
    err << "vantor view: " << replay << ": cannot read the file\n";
    return 2;
  }
  std::string page;
  try {
    page = viewerPage(readLines(in));
  } catch (const std::invalid_argument& e) {
    err << "vantor view: " << replay << ": " << e.what() << '\n';
    return 2;
  }
  std::ofstream file(output, std::ios::binary);
  if (!(file << page) || !file.flush()) {
    err << "vantor view: " << output << ": cannot write the page\n";
    return 1;
  }
  return 0;
}

}  // namespace cli
