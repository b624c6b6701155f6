#include "cli/options.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace cli {
namespace {

const OptionRow* find(const CommandTable& command, std::string_view name) {
  for (const OptionRow& o : command.options)
    if (o.name == name || (!o.shortName.empty() && o.shortName == name)) return &o;
  return nullptr;
}

bool parseNumber(const std::string& text, long long min, long long max, long long& out) {
  try {
    std::size_t used = 0;
    out = std::stoll(text, &used);
    return used == text.size() && out >= min && out <= max;
  } catch (const std::exception&) {
    return false;
  }
}

std::string label(const OptionRow& o) {
  std::string text;
  if (!o.shortName.empty()) text = std::string(o.shortName) + ", ";
  text += o.name;
  if (!o.value.empty()) text += " " + std::string(o.value);
  return text;
}

}  // namespace

bool ParsedArgs::has(std::string_view name) const {
  return std::any_of(given.begin(), given.end(), [&](const GivenOption& g) { return g.row->name == name; });
}

const std::string* ParsedArgs::text(std::string_view name) const {
  for (auto it = given.rbegin(); it != given.rend(); ++it)
    if (it->row->name == name) return &it->value;
  return nullptr;
}

long long ParsedArgs::number(std::string_view name, long long fallback) const {
  for (auto it = given.rbegin(); it != given.rend(); ++it)
    if (it->row->name == name) return it->number;
  return fallback;
}

std::optional<ParsedArgs> parseArgs(const CommandTable& command, const std::vector<std::string>& args,
                                    std::string& error) {
  ParsedArgs parsed;
  bool operandsOnly = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (operandsOnly || a == "-" || !a.starts_with("-")) {
      parsed.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      operandsOnly = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      parsed.help = true;
      return parsed;
    }
    const std::size_t equals = a.starts_with("--") ? a.find('=') : std::string::npos;
    const std::string name = a.substr(0, equals);
    const OptionRow* row = find(command, name);
    if (!row) {
      error = "unknown option \"" + name + "\"";
      return std::nullopt;
    }
    GivenOption given{row, {}, 0};
    if (row->kind == OptionKind::Flag) {
      if (equals != std::string::npos) {
        error = name + " takes no value";
        return std::nullopt;
      }
      parsed.given.push_back(std::move(given));
      continue;
    }
    if (equals != std::string::npos) {
      given.value = a.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      given.value = args[++i];
    } else {
      error = name + " needs a value (" + std::string(row->value) + ")";
      return std::nullopt;
    }
    if (given.value.empty()) {
      error = name + " needs a value (" + std::string(row->value) + ")";
      return std::nullopt;
    }
    if (row->kind == OptionKind::Number && !parseNumber(given.value, row->min, row->max, given.number)) {
      error = name + ": \"" + given.value + "\" is not a number from " + std::to_string(row->min) + " to " +
              std::to_string(row->max);
      return std::nullopt;
    }
    parsed.given.push_back(std::move(given));
  }
  if (parsed.operands.size() < command.minOperands) {
    error = "needs " + std::string(command.operands);
    return std::nullopt;
  }
  if (parsed.operands.size() > command.maxOperands) {
    error = "unexpected argument \"" + parsed.operands[command.maxOperands] + "\"";
    return std::nullopt;
  }
  return parsed;
}

std::string usageText(const CommandTable& command) {
  std::string text = "usage: vantor " + std::string(command.name);
  if (!command.options.empty()) text += " [OPTIONS]";
  if (!command.operands.empty()) text += " " + std::string(command.operands);
  text += "\n\n" + std::string(command.about);
  if (command.options.empty()) return text;
  std::size_t width = 0;
  for (const OptionRow& o : command.options) width = std::max(width, label(o).size());
  text += "\noptions:\n";
  width = std::max<std::size_t>(width, 10);  // "-h, --help"
  auto row = [&](const std::string& l, std::string help) {
    // The help wraps at LineWidth columns, its lines under one another.
    constexpr std::size_t LineWidth = 100;
    const std::size_t indent = width + 4, room = LineWidth > indent + 30 ? LineWidth - indent : 30;
    text += "  " + l + std::string(width - l.size() + 2, ' ');
    while (help.size() > room) {
      std::size_t cut = help.rfind(' ', room);
      if (cut == std::string::npos || cut == 0) cut = help.find(' ', room);
      if (cut == std::string::npos) break;
      text += help.substr(0, cut) + "\n" + std::string(indent, ' ');
      help.erase(0, cut + 1);
    }
    text += help + '\n';
  };
  for (const OptionRow& o : command.options)
    row(label(o),
        std::string(o.help) + (o.fallback.empty() ? "" : " (default " + std::string(o.fallback) + ")"));
  row("-h, --help", "this text");
  return text;
}

std::optional<ParsedArgs> commandArgs(const CommandTable& command, const std::vector<std::string>& args,
                                      std::ostream& out, std::ostream& err, int& status) {
  std::string error;
  std::optional<ParsedArgs> parsed = parseArgs(command, args, error);
  if (!parsed) {
    err << errorLines(command, error);
    status = 2;
    return std::nullopt;
  }
  if (parsed->help) {
    out << usageText(command);
    status = 0;
    return std::nullopt;
  }
  return parsed;
}

std::string errorLines(const CommandTable& command, std::string_view message) {
  const std::string name = "vantor " + std::string(command.name);
  return name + ": " + std::string(message) + "\ntry '" + name + " --help'\n";
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace cli
