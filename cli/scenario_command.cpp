#include "cli/scenario_command.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/module_state.h"
#include "cli/options.h"
#include "sim/json_reader.h"

// The library's factory (bot/host/entry.cpp), linked in statically.
extern "C" BWAPI::AIModule* newAIModule(BWAPI::Game* game);

namespace cli {

namespace {

constexpr OptionRow ScenarioOptionTable[] = {
    {"--state", OptionKind::Flag, "", "", "print the whole world's state after the module state"},
};

constexpr CommandTable ScenarioTable{
    "scenario",
    "FILE",
    1,
    1,
    "Runs the scenario in FILE (- reads standard input) and prints one JSON line per order and\n"
    "printed text, then the bot's module state.\n"
    "Exit status: 0 ok, 1 bot or host failure, 2 bad arguments or an unreadable scenario.\n",
    ScenarioOptionTable};

}  // namespace

ScenarioRun::ScenarioRun(sim::Scenario scenario, std::ostream* sink)
    : scenario_(std::move(scenario)), sink_(sink) {
  view_ =
      std::make_unique<sim::GameView>(scenario_.world, scenario_.self, static_cast<sim::ViewListener*>(this));
  BWAPI::AIModule* module = newAIModule(view_.get());
  module_.reset(static_cast<VantorAIModule*>(module));
}

ScenarioRun::~ScenarioRun() = default;

std::unique_ptr<ScenarioRun> ScenarioRun::load(std::string_view text, const std::string& fileName,
                                               std::ostream* sink, sim::ScenarioError& error) {
  sim::LoadResult loaded = sim::loadScenario(text, fileName);
  if (loaded.error) {
    error = *loaded.error;
    return nullptr;
  }
  std::unique_ptr<ScenarioRun> run(new ScenarioRun(std::move(*loaded.scenario), sink));
  if (auto fault = applyModuleState(run->scenario_.module, *run->module_, *run->view_)) {
    error = sim::ScenarioError{fileName, fault->path, fault->fault};
    return nullptr;
  }
  return run;
}

void ScenarioRun::runEvents() {
  for (const sim::ScenarioEvent& event : scenario_.run)
    sim::runScenarioEvent(scenario_.world, *view_, *module_, event);
}

std::string ScenarioRun::moduleLine() const {
  nlohmann::ordered_json line;
  line["module"] = moduleState(*module_);
  return sim::jsonLine(line);
}

std::string ScenarioRun::stateLine() const { return sim::stateLine(scenario_.world); }

void ScenarioRun::onOrder(const sim::OrderRecord& order) { emit(sim::orderLine(order)); }
void ScenarioRun::onPrint(int frame, const std::string& text) { emit(sim::printLine(frame, text)); }

void ScenarioRun::emit(std::string line) {
  if (sink_ != nullptr) *sink_ << line << '\n';
  lines_.push_back(std::move(line));
}

int runScenario(std::string_view text, const std::string& fileName, std::ostream& out, std::ostream& err,
                bool printState) {
  sim::ScenarioError error;
  std::unique_ptr<ScenarioRun> run;
  // Loading issues no order, so an unreadable scenario leaves out empty.
  try {
    run = ScenarioRun::load(text, fileName, &out, error);
  } catch (const std::exception& e) {
    err << fileName << ": host failure while loading: " << e.what() << '\n';
    return 1;
  }
  if (run == nullptr) {
    err << error.message() << '\n';
    return 2;
  }
  try {
    run->runEvents();
    out << run->moduleLine() << '\n';
    if (printState) out << run->stateLine() << '\n';
  } catch (const std::exception& e) {
    out.flush();
    err << fileName << ": bot or host failure: " << e.what() << '\n';
    return 1;
  } catch (...) {
    out.flush();
    err << fileName << ": bot or host failure\n";
    return 1;
  }
  out.flush();
  return 0;
}

int scenarioCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                    std::ostream& err) {
  int status = 0;
  const std::optional<ParsedArgs> parsed = commandArgs(ScenarioTable, args, out, err, status);
  if (!parsed) return status;
  const bool printState = parsed->has("--state");
  const std::string& file = parsed->operands[0];
  std::string text;
  if (file == "-") {
    if (const sim::ReadAll read = sim::readAll(in, text); read != sim::ReadAll::Read) {
      err << "<stdin>: "
          << (read == sim::ReadAll::TooLarge ? sim::tooLargeFault() : "cannot read standard input") << '\n';
      return 2;
    }
    return runScenario(text, "<stdin>", out, err, printState);
  }
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    err << file << ": cannot open the file\n";
    return 2;
  }
  if (const sim::ReadAll read = sim::readAll(stream, text); read != sim::ReadAll::Read) {
    err << file << ": " << (read == sim::ReadAll::TooLarge ? sim::tooLargeFault() : "cannot read the file")
        << '\n';
    return 2;
  }
  return runScenario(text, file, out, err, printState);
}

}  // namespace cli
