// Deaths, scores and the end of a match.

#include "sim/engine/outcome.h"

#include <vector>

#include "sim/engine/abilities.h"
#include "sim/engine/orders.h"

namespace sim::engine {
namespace {

namespace UT = BWAPI::UnitTypes;

bool isContestant(const PlayerState& player) { return player.id != NeutralPlayer; }

bool hasBuilding(const World& world, int player) {
  for (const Unit& unit : world.units)
    if (unit.exists() && unit.owner == player && unit.type.isBuilding()) return true;
  return false;
}

void credit(World& world, const Unit& dead) {
  const int scorer = dead.engine->combat.lastAttacker;
  if (scorer == NeutralPlayer || scorer == dead.owner) return;
  auto& scores = dead.type.isBuilding() ? world.engine->combat.razingScore : world.engine->combat.killScore;
  scores[scorer] += destroyValue(dead.type);
}

void destroy(World& world, Unit& dead) {
  if (dead.type == UT::Terran_Bunker) unloadAll(world, dead);
  // What it was training dies with it; its add-on is left standing, ownerless.
  if (dead.type.isBuilding()) {
    if (Unit* trainee = findUnit(world, dead.engine->trainee); trainee && !trainee->completed)
      removeUnit(world, *trainee, Removal::Destroyed);
    if (Unit* addon = findUnit(world, dead.addon)) addon->owner = NeutralPlayer;
    dead.addon = 0;
  }
  // Whoever was building it, repairing it or walking to it stops.
  if (Unit* builder = findUnit(world, dead.engine->builder); builder && builder->engine->goalUnit == dead.id)
    becomeIdle(world, *builder);
  // A builder that dies leaves its building unattended at once.
  if (dead.engine->activity == Activity::Construct) becomeIdle(world, dead);
  credit(world, dead);
  const bool creep = dead.type.has(BWAPI::ProducesCreep);
  removeUnit(world, dead, Removal::Destroyed);
  if (creep) sim::spreadCreep(world);
}

}  // namespace

int destroyValue(UnitType type) {
  const int value = type.mineralPrice() + type.gasPrice();
  return type.has(BWAPI::TwoUnitsInOneEgg) ? value / 2 : value;
}

void resolveDeaths(World& world) {
  const auto dies = [](const Unit& unit) {
    return unit.exists() && unit.hitPoints <= 0 && unit.type.maxHitPoints() > 0 &&
           !unit.type.has(BWAPI::Invincible);
  };
  const Actors actors = actorsOf(world);
  // On nearly every frame nobody dies: a loop that keeps no list settles that.
  Actors::iterator it = actors.begin();
  while (it != actors.end() && !dies(*it)) ++it;
  if (!(it != actors.end())) return;
  std::vector<int> dying;
  for (; it != actors.end(); ++it)
    if (dies(*it)) dying.push_back((*it).id);
  for (int id : dying)
    if (Unit* unit = findUnit(world, id)) destroy(world, *unit);
}

long long killScore(const World& world, int player) {
  const auto& scores = world.engine->combat.killScore;
  const auto it = scores.find(player);
  return it == scores.end() ? 0 : it->second;
}

long long razingScore(const World& world, int player) {
  const auto& scores = world.engine->combat.razingScore;
  const auto it = scores.find(player);
  return it == scores.end() ? 0 : it->second;
}

const MatchOutcome& decideOutcome(World& world, int maxFrames) {
  MatchOutcome& outcome = world.engine->combat.outcome;
  if (outcome.decided) return outcome;
  // On nearly every frame each side still has a building and the limit is ahead: counting settles
  // that without lists.
  int standingCount = 0;
  bool anyFallen = false;
  for (const PlayerState& player : world.players) {
    if (!isContestant(player)) continue;
    if (hasBuilding(world, player.id))
      ++standingCount;
    else
      anyFallen = true;
  }
  if (!(anyFallen && standingCount <= 1) && world.frame < maxFrames) return outcome;
  std::vector<int> standing, fallen;
  for (const PlayerState& player : world.players) {
    if (!isContestant(player)) continue;
    (hasBuilding(world, player.id) ? standing : fallen).push_back(player.id);
  }
  if (!fallen.empty() && standing.size() <= 1) {
    outcome.decided = true;
    outcome.frame = world.frame;
    if (standing.size() == 1) {
      outcome.winner = standing.front();
      outcome.reason = "player " + std::to_string(fallen.front()) + " lost every building";
      for (std::size_t i = 1; i < fallen.size(); ++i)
        outcome.reason += ", player " + std::to_string(fallen[i]) + " too";
    } else {
      outcome.winner = 0;
      outcome.reason = "every player lost the last building on the same frame";
    }
    return outcome;
  }
  if (world.frame < maxFrames) return outcome;
  outcome.decided = true;
  outcome.byScore = true;
  outcome.frame = world.frame;
  long long best = -1;
  int leader = 0, leaders = 0;
  std::string scores;
  for (int id : standing) {
    const long long score = killScore(world, id) + razingScore(world, id);
    if (!scores.empty()) scores += ", ";
    scores += "player " + std::to_string(id) + " " + std::to_string(score);
    if (score > best)
      best = score, leader = id, leaders = 1;
    else if (score == best)
      ++leaders;
  }
  outcome.winner = leaders == 1 ? leader : 0;
  outcome.reason = "frame limit " + std::to_string(maxFrames) + " reached; kills plus razings: " + scores +
                   (leaders == 1 ? "" : " (tie)");
  return outcome;
}

std::string resultFor(const MatchOutcome& outcome, int player) {
  if (!outcome.decided) return "";
  if (outcome.winner == 0) return "draw";
  return outcome.winner == player ? "win" : "loss";
}

}  // namespace sim::engine
