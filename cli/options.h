#pragma once
// Command-line options as data: each command lists its options once (name,
// value, default, help), and the parser, the usage text and the error lines
// all come from that table.

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class OptionKind {
  Flag,    // takes no value
  Text,    // any non-empty text
  Number,  // a whole number from min to max
};

struct OptionRow {
  std::string_view name;  // "--seed"
  OptionKind kind = OptionKind::Flag;
  std::string_view value;     // how the usage names the value: "N", "FILE"; empty for a flag
  std::string_view fallback;  // the default as the usage shows it; empty: none shown
  std::string_view help;
  long long min = 0, max = 0;       // a Number's range
  std::string_view shortName = {};  // "-o"; empty: none
};

struct CommandTable {
  std::string_view name;      // "match"
  std::string_view operands;  // the usage's operands after the options: "FILE", "FILES..."; empty: none
  std::size_t minOperands = 0, maxOperands = 0;
  std::string_view about;  // paragraphs after the usage line
  std::span<const OptionRow> options;
};

// One option as given, in command-line order.
struct GivenOption {
  const OptionRow* row = nullptr;
  std::string value;  // empty for a flag
  long long number = 0;
};

struct ParsedArgs {
  std::vector<GivenOption> given;
  std::vector<std::string> operands;
  bool help = false;

  bool has(std::string_view name) const;
  // The last value given for the option, or nullptr.
  const std::string* text(std::string_view name) const;
  long long number(std::string_view name, long long fallback) const;
};

// Takes `--opt value`, `--opt=value`, the short names, `--help`/`-h` and, after
// `--`, only operands; `-` alone is an operand (standard input or output).
// nullopt with error set on a fault.
std::optional<ParsedArgs> parseArgs(const CommandTable& command, const std::vector<std::string>& args,
                                    std::string& error);

// The command's arguments by its table, or nullopt when the command line is all the command does:
// a fault (its error lines written to err, status 2) or --help (the usage written to out, status 0).
std::optional<ParsedArgs> commandArgs(const CommandTable& command, const std::vector<std::string>& args,
                                      std::ostream& out, std::ostream& err, int& status);

// "usage: vantor match [OPTIONS] ...", the about text and the option table.
std::string usageText(const CommandTable& command);

// The two lines of a bad command line: "vantor match: MESSAGE" and the hint.
std::string errorLines(const CommandTable& command, std::string_view message);

// Lowercase ASCII, for names compared without case.
std::string lowercase(std::string_view text);

}  // namespace cli
