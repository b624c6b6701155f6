#include "cli/plan_file.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "host/digest.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

Json gameJson(const PlannedGame& g, const std::vector<std::string>& matchArgs) {
  return {{"game", g.game},
          {"map", g.map},
          {"seed", g.seed},
          {"races", {g.race[0], g.race[1]}},
          {"bots", {g.bot[0], g.bot[1]}},
          {"args", matchArgs}};
}

// The digest of the games, each line as written less its plan id.
std::string planId(const std::vector<PlannedGame>& games, const std::vector<std::string>& matchArgs) {
  host::LineDigest digest;
  for (const PlannedGame& g : games) digest.add(gameJson(g, matchArgs).dump());
  return digest.hex();
}

}  // namespace

Plan planOf(std::vector<PlannedGame> games, std::vector<std::string> matchArgs) {
  Plan plan;
  plan.games = std::move(games);
  plan.matchArgs = std::move(matchArgs);
  plan.id = planId(plan.games, plan.matchArgs);
  return plan;
}

std::vector<std::string> planLines(const Plan& plan) {
  std::vector<std::string> lines;
  for (const PlannedGame& g : plan.games) {
    Json line = {{"plan", plan.id}};
    const Json game = gameJson(g, plan.matchArgs);
    for (const auto& [key, value] : game.items()) line[key] = value;
    lines.push_back(line.dump());
  }
  return lines;
}

Plan readPlan(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::invalid_argument(file + ": cannot read the plan");
  Plan plan;
  int number = 0;
  for (std::string text; std::getline(in, text);) {
    ++number;
    if (text.empty()) continue;
    const std::string place = file + ": line " + std::to_string(number) + ": ";
    const Json line = Json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object()) throw std::invalid_argument(place + "not JSON");
    try {
      PlannedGame g;
      g.game = line.at("game").get<int>();
      g.map = line.at("map").get<std::string>();
      g.seed = line.at("seed").get<std::uint64_t>();
      for (std::size_t i = 0; i < 2; ++i) {
        g.race[i] = line.at("races").at(i).get<std::string>();
        g.bot[i] = line.at("bots").at(i).get<std::string>();
      }
      const std::vector<std::string> args = line.at("args").get<std::vector<std::string>>();
      if (plan.games.empty()) {
        plan.id = line.at("plan").get<std::string>();
        plan.matchArgs = args;
      }
      if (line.at("plan").get<std::string>() != plan.id || args != plan.matchArgs)
        throw std::invalid_argument("a game of another plan");
      if (g.game != int(plan.games.size()))
        throw std::invalid_argument("game " + std::to_string(g.game) + " where game " +
                                    std::to_string(plan.games.size()) + " belongs");
      plan.games.push_back(g);
    } catch (const nlohmann::json::exception&) {
      throw std::invalid_argument(place + "not a plan's game (game, map, seed, races, bots, args, plan)");
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(place + e.what());
    }
  }
  if (plan.games.empty()) throw std::invalid_argument(file + ": the plan has no games");
  if (planId(plan.games, plan.matchArgs) != plan.id)
    throw std::invalid_argument(file + ": the games do not give the plan's id " + plan.id + " (edited?)");
  return plan;
}

}  // namespace cli
