/*
 * Runs JSON scenarios inside the test process in two ways. The free function plays one from start
 * to finish and splits the captured output into orders, prints and module state. The session loads
 * one and keeps it open, so a test can call into the module and read the lines issued so far. Both
 * reseed the C generator before loading anything and sort lines with the same helper.
 */
#include "tests/support/scenario_harness.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "cli/module_state.h"
#include "host/game_interface.h"

namespace vtest {

namespace {
// A fresh process starts the C library's generator as if seeded with 1; each
// in-process run starts from there too, so a scenario answers the same
// whichever tests ran before it.
void freshRandomState() { std::srand(1); }

// A line with both keys counts as an order only; one with neither, such as the module line, is
// dropped.
void sortLine(const nlohmann::json& line, std::vector<nlohmann::json>& orders,
              std::vector<std::string>& prints) {
  if (line.contains("order"))
    orders.push_back(line);
  else if (line.contains("print"))
    prints.push_back(line["print"].get<std::string>());
}
}  // namespace

ScenarioOutput runScenario(const std::string& scenarioJson) {
  freshRandomState();
  std::ostringstream out, err;
  ScenarioOutput result;
  result.exitCode = cli::runScenario(scenarioJson, "<stdin>", out, err);
  result.error = err.str();
  while (!result.error.empty() && result.error.back() == '\n') result.error.pop_back();
  std::istringstream lines(out.str());
  for (std::string text; std::getline(lines, text);) {
    // Throws on a line that is not JSON, an empty one included.
    nlohmann::json line = nlohmann::json::parse(text);
    sortLine(line, result.orders, result.prints);
    if (line.contains("module")) result.module = line["module"];
    // Moved last, since the steps above still read the line.
    result.lines.push_back(std::move(line));
  }
  return result;
}

ScenarioSession::ScenarioSession(const std::string& scenarioJson) {
  freshRandomState();
  sim::ScenarioError error;
  run_ = cli::ScenarioRun::load(scenarioJson, "<scenario>", nullptr, error);
  // Throwing here means the destructor never runs, so it can dereference run_ unchecked.
  if (run_ == nullptr) throw std::runtime_error(error.message());
}

// The comparison leaves a gameInterface installed by another session alone.
ScenarioSession::~ScenarioSession() {
  // The module must not outlive the view it was given.
  if (gameInterface == &run_->game()) gameInterface = nullptr;
}

BWAPI::Game* ScenarioSession::game() { return &run_->game(); }
BWAPI::Player* ScenarioSession::self() { return run_->game().self(); }
BWAPI::Unit* ScenarioSession::unit(int id) { return run_->game().unit(id); }
VantorAIModule& ScenarioSession::module() { return run_->module(); }
void ScenarioSession::runEvents() { run_->runEvents(); }
sim::World& ScenarioSession::world() { return run_->world(); }

// Parses every line again on each call, so a later call also sees newer orders.
std::vector<nlohmann::json> ScenarioSession::orders() const {
  std::vector<nlohmann::json> orders;
  std::vector<std::string> prints;
  for (const std::string& line : run_->lines()) sortLine(nlohmann::json::parse(line), orders, prints);
  return orders;
}

std::vector<std::string> ScenarioSession::prints() const {
  std::vector<nlohmann::json> orders;
  std::vector<std::string> prints;
  for (const std::string& line : run_->lines()) sortLine(nlohmann::json::parse(line), orders, prints);
  return prints;
}

// Going through text gives the same kind of value as parsing a printed line.
nlohmann::json ScenarioSession::moduleState() const {
  return nlohmann::json::parse(cli::moduleState(run_->module()).dump());
}

}  // namespace vtest
