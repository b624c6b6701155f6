#pragma once
// Runs scenarios (the JSON format of `vantor scenario`) in-process for tests.

#include <BWAPI.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/scenario_command.h"
#include "core/vantor_ai_module.h"
#include "sim/world.h"

namespace vtest {

struct ScenarioOutput {
  int exitCode = 0;                    // 0 ok, 1 bot/host failure, 2 unreadable scenario
  std::string error;                   // the one stderr line on exit 2
  std::vector<nlohmann::json> lines;   // every stdout line, in order
  std::vector<nlohmann::json> orders;  // the order lines only
  std::vector<std::string> prints;     // texts printed by the bot
  nlohmann::json module;               // the object inside the final {"module": ...} line
};

// Same as `vantor scenario -` with the text on standard input.
ScenarioOutput runScenario(const std::string& scenarioJson);

// A loaded scenario, for calling bot routines directly.
class ScenarioSession {
 public:
  explicit ScenarioSession(const std::string& scenarioJson);  // throws std::runtime_error on a load error
  ~ScenarioSession();
  ScenarioSession(const ScenarioSession&) = delete;
  ScenarioSession& operator=(const ScenarioSession&) = delete;

  BWAPI::Game* game();  // the self player's view; also installed as gameInterface
  BWAPI::Player* self();
  BWAPI::Unit* unit(int id);  // the self player's handle for that unit id (nullptr if none)
  VantorAIModule& module();   // the module, with the scenario's "module" content applied
  void runEvents();           // runs the scenario's "run" list ("run" may be [])
  std::vector<nlohmann::json> orders()
      const;  // order lines issued so far, as the scenario command prints them
  std::vector<std::string> prints() const;
  sim::World& world();

  // The final {"module": ...} object as a scenario run would print it now.
  nlohmann::json moduleState() const;

 private:
  std::unique_ptr<cli::ScenarioRun> run_;
};

}  // namespace vtest
