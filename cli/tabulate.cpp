#include "cli/tabulate.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "cli/options.h"

namespace cli {
namespace {

// Game time at Fastest: 42 ms a frame.
std::string gameTime(double frames) {
  const long seconds = long(frames * 42 / 1000);
  std::ostringstream out;
  out << seconds / 60 << ':' << std::setw(2) << std::setfill('0') << seconds % 60;
  return out.str();
}

std::string percent(double rate) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << rate * 100 << '%';
  return out.str();
}

std::string eloText(const Pairing& p) {
  if (!p.elo) return p.score >= 1 ? "+inf" : "-inf";
  std::ostringstream out;
  out << std::showpos << std::fixed << std::setprecision(0) << *p.elo << std::noshowpos << " +- "
      << *p.eloError;
  return out.str();
}

std::string csvField(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

constexpr OptionRow TabulateOptionTable[] = {
    {"--format", OptionKind::Text, "text|csv|json", "text", "how the table is printed"},
};

constexpr CommandTable TabulateTable{
    "tabulate",
    "FILES...",
    1,
    1'000'000,
    "Reads results files (JSON Lines, as match --games --results writes them; - reads standard\n"
    "input) and prints one table of them all: per pairing of two players (a bot and its race)\n"
    "the games, wins, losses and draws from the first player's side, the score (a win 1, a\n"
    "draw 1/2) with its 95 % interval, and the Elo difference that score means, with the\n"
    "error of its 95 % interval; per player its bot failures and frame times. A game found\n"
    "twice, or games of two plans, are refused.\n",
    TabulateOptionTable};

}  // namespace

std::string playerName(const std::string& bot, const std::string& race) {
  std::string name = bot;
  if (bot != "idle") {
    name = std::filesystem::path(bot).filename().string();
    if (name.starts_with("lib")) name.erase(0, 3);
    if (name.ends_with(".so")) name.erase(name.size() - 3);
    if (name == "vantor_bot" || name.empty()) name = "vantor";
  }
  return name + " " + race;
}

GameRecord gameFromLine(const nlohmann::ordered_json& line) {
  GameRecord g;
  g.line = line;
  try {
    g.game = line.contains("game") ? line.at("game").get<int>() : -1;
    g.plan = line.value("plan", "");
    g.seed = line.at("seed").get<std::uint64_t>();
    g.map = line.at("map").get<std::string>();
    if (line.contains("unplayed")) {
      g.unplayed = line.at("unplayed").get<std::string>();
      for (int i = 0; i < 2; ++i) {
        g.bot[i] = line.value("bots", nlohmann::ordered_json::array({"", ""})).at(std::size_t(i));
        g.race[i] = line.value("races", nlohmann::ordered_json::array({"", ""})).at(std::size_t(i));
      }
      return g;
    }
    g.played = true;
    if (!line.at("winner").is_null()) g.winner = line.at("winner").get<int>();
    g.reasonCode = line.at("reason").at("code").get<std::string>();
    g.reason = line.at("reason").at("text").get<std::string>();
    g.frames = line.at("frames").get<int>();
    g.orderDigest = line.at("orderDigest").get<std::string>();
    const auto& players = line.at("players");
    if (players.size() != 2) throw std::invalid_argument("not two players");
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& p = players[i];
      g.bot[i] = p.at("bot").get<std::string>();
      g.race[i] = p.at("race").get<std::string>();
      if (!p.at("failure").is_null()) g.failure[i] = p.at("failure").at("kind").get<std::string>();
      const auto& t = p.at("frameTime");
      g.maxFrameMs[i] = t.at("maxMs").get<double>();
      g.over55ms[i] = t.at("over55ms").get<int>();
      g.timeLoss[i] = t.at("verdict").get<std::string>() == "loss";
    }
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    if (const std::size_t at = what.find("] "); at != std::string::npos) what.erase(0, at + 2);
    throw std::invalid_argument("not a result (" + what + ")");
  }
  return g;
}

void rate(Pairing& p) {
  p.elo.reset();
  p.eloError.reset();
  if (p.games == 0) return;
  const double n = p.games;
  p.score = (p.wins + 0.5 * p.draws) / n;
  // The spread of one game's points (1, 1/2, 0) about the mean, over n games.
  const double s = p.score;
  const double variance =
      (p.wins * (1 - s) * (1 - s) + p.draws * (0.5 - s) * (0.5 - s) + p.losses * s * s) / n;
  const double halfWidth = 1.959964 * std::sqrt(variance / n);
  p.low = std::max(0.0, s - halfWidth);
  p.high = std::min(1.0, s + halfWidth);
  if (s <= 0 || s >= 1) return;
  // The logistic rating difference that expects this score, and its error by the slope there.
  p.elo = 400 * std::log10(s / (1 - s));
  p.eloError = halfWidth * 400 / (std::log(10.0) * s * (1 - s));
}

ResultTable tabulate(const std::vector<GameRecord>& games) {
  ResultTable t;
  std::map<std::pair<std::string, std::string>, Pairing> pairings;
  std::map<std::string, PlayerFigures> players;
  long long frames = 0;
  for (const GameRecord& g : games) {
    ++t.games;
    if (!g.played) {
      ++t.unplayed;
      continue;
    }
    frames += g.frames;
    if (!g.winner) ++t.draws;
    std::string names[2] = {playerName(g.bot[0], g.race[0]), playerName(g.bot[1], g.race[1])};
    if (names[0] == names[1]) names[0] += " #1", names[1] += " #2";  // a mirror: the seats tell them apart
    const int first = names[0] <= names[1] ? 0 : 1;  // the pairing counts from its first name's side
    Pairing& p = pairings[{names[first], names[1 - first]}];
    p.a = names[first];
    p.b = names[1 - first];
    ++p.games;
    if (!g.winner)
      ++p.draws;
    else if (*g.winner == first + 1)
      ++p.wins;
    else
      ++p.losses;
    for (int i = 0; i < 2; ++i) {
      const bool failed = !g.failure[i].empty();
      p.failures[i == first ? 0 : 1] += failed;
      PlayerFigures& f = players[names[i]];
      f.name = names[i];
      ++f.games;
      f.failures += failed;
      f.timeLosses += g.timeLoss[i];
      f.framesOver55ms += g.over55ms[i];
      f.maxFrameMs = std::max(f.maxFrameMs, g.maxFrameMs[i]);
    }
  }
  const int played = t.games - t.unplayed;
  t.meanFrames = played ? double(frames) / played : 0;
  for (auto& [names, p] : pairings) {
    rate(p);
    t.pairings.push_back(p);
  }
  for (auto& [name, f] : players) t.players.push_back(f);
  return t;
}

nlohmann::ordered_json tableJson(const ResultTable& t) {
  nlohmann::ordered_json doc = {{"games", t.games},
                                {"unplayed", t.unplayed},
                                {"draws", t.draws},
                                {"meanFrames", t.meanFrames},
                                {"pairings", nlohmann::ordered_json::array()},
                                {"players", nlohmann::ordered_json::array()}};
  for (const Pairing& p : t.pairings)
    doc["pairings"].push_back({{"players", {p.a, p.b}},
                               {"games", p.games},
                               {"wins", p.wins},
                               {"losses", p.losses},
                               {"draws", p.draws},
                               {"score", p.score},
                               {"interval", {p.low, p.high}},
                               {"elo", p.elo ? nlohmann::ordered_json(*p.elo) : nullptr},
                               {"eloError", p.eloError ? nlohmann::ordered_json(*p.eloError) : nullptr},
                               {"botFailures", {p.failures[0], p.failures[1]}}});
  for (const PlayerFigures& f : t.players)
    doc["players"].push_back({{"player", f.name},
                              {"games", f.games},
                              {"botFailures", f.failures},
                              {"timeRuleLosses", f.timeLosses},
                              {"maxFrameMs", f.maxFrameMs},
                              {"framesOver55ms", f.framesOver55ms}});
  return doc;
}

void printTable(const ResultTable& t, TableFormat format, std::ostream& out) {
  if (format == TableFormat::Json) {
    out << tableJson(t).dump() << '\n';
    return;
  }
  if (format == TableFormat::Csv) {
    out << "player_a,player_b,games,wins,losses,draws,score,low,high,elo,elo_error,bot_failures_a,"
           "bot_failures_b\n";
    for (const Pairing& p : t.pairings) {
      out << csvField(p.a) << ',' << csvField(p.b) << ',' << p.games << ',' << p.wins << ',' << p.losses
          << ',' << p.draws << ',' << p.score << ',' << p.low << ',' << p.high << ',';
      if (p.elo)
        out << *p.elo << ',' << *p.eloError;
      else
        out << ',';
      out << ',' << p.failures[0] << ',' << p.failures[1] << '\n';
    }
    return;
  }
  out << "games: " << t.games << ", unplayed: " << t.unplayed << ", draws: " << t.draws
      << ", mean length: " << std::fixed << std::setprecision(0) << t.meanFrames << " frames ("
      << gameTime(t.meanFrames) << " game time)\n";
  std::size_t width = 7;
  for (const Pairing& p : t.pairings) width = std::max(width, p.a.size() + 3 + p.b.size());
  out << std::left << std::setw(int(width)) << "pairing" << std::right
      << "  games  wins  losses  draws   score  95% interval      Elo difference  bot failures\n";
  for (const Pairing& p : t.pairings) {
    out << std::left << std::setw(int(width)) << p.a + " v " + p.b << std::right << std::setw(7) << p.games
        << std::setw(6) << p.wins << std::setw(8) << p.losses << std::setw(7) << p.draws << std::setw(8)
        << percent(p.score) << "  " << std::left << std::setw(16)
        << "[" + percent(p.low) + ", " + percent(p.high) + "]" << std::right << std::setw(16) << eloText(p)
        << "  " << p.failures[0] << " v " << p.failures[1] << '\n';
  }
  width = 6;
  for (const PlayerFigures& f : t.players) width = std::max(width, f.name.size());
  out << std::left << std::setw(int(width)) << "player" << std::right
      << "  games  bot failures  time-rule losses  max frame ms  frames over 55 ms\n";
  for (const PlayerFigures& f : t.players)
    out << std::left << std::setw(int(width)) << f.name << std::right << std::setw(7) << f.games
        << std::setw(14) << f.failures << std::setw(18) << f.timeLosses << std::setw(14)
        << std::setprecision(3) << f.maxFrameMs << std::setw(19) << f.framesOver55ms << '\n';
  out.unsetf(std::ios::floatfield);
  out << std::setprecision(6);
}

std::vector<GameRecord> readResults(const std::vector<std::string>& files) {
  std::vector<GameRecord> games;
  std::set<std::tuple<int, std::uint64_t, std::string, std::string, std::string, std::string, std::string>>
      seen;
  for (const std::string& file : files) {
    std::ifstream stream;
    if (file != "-") stream.open(file);
    std::istream& in = file == "-" ? std::cin : stream;
    std::error_code fault;
    if (!in || (file != "-" && std::filesystem::is_directory(file, fault)))
      throw std::invalid_argument(file + ": cannot read the file");
    int number = 0;
    for (std::string text; std::getline(in, text);) {
      ++number;
      if (text.empty()) continue;
      const std::string place = file + ": line " + std::to_string(number) + ": ";
      const auto line = nlohmann::ordered_json::parse(text, nullptr, false);
      if (line.is_discarded() || !line.is_object()) throw std::invalid_argument(place + "not JSON");
      GameRecord g;
      try {
        g = gameFromLine(line);
      } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(place + e.what());
      }
      if (!games.empty() && g.plan != games.front().plan)
        throw std::invalid_argument(place + "a game of another plan (" + (g.plan.empty() ? "none" : g.plan) +
                                    ", not " + (games.front().plan.empty() ? "none" : games.front().plan) +
                                    ")");
      if (!seen.insert({g.game, g.seed, g.map, g.bot[0], g.bot[1], g.race[0], g.race[1]}).second)
        throw std::invalid_argument(place + "game " + std::to_string(g.game) + " (seed " +
                                    std::to_string(g.seed) + ") is there twice");
      games.push_back(std::move(g));
    }
  }
  return games;
}

int tabulateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int status = 0;
  const std::optional<ParsedArgs> parsed = commandArgs(TabulateTable, args, out, err, status);
  if (!parsed) return status;
  TableFormat format = TableFormat::Text;
  if (const std::string* f = parsed->text("--format")) {
    const std::string name = lowercase(*f);
    if (name == "csv")
      format = TableFormat::Csv;
    else if (name == "json")
      format = TableFormat::Json;
    else if (name != "text") {
      err << errorLines(TabulateTable, "unknown format \"" + *f + "\" (text, csv or json)");
      return 2;
    }
  }
  try {
    printTable(tabulate(readResults(parsed->operands)), format, out);
  } catch (const std::invalid_argument& e) {
    err << "vantor tabulate: " << e.what() << '\n';
    return 2;
  }
  return 0;
}

}  // namespace cli
