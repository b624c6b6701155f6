// vantor_bridge FILE: runs a scenario's events through the real framework's
// client library and the real module, and prints the commands the module
// queued in the lines `vantor scenario` prints for accepted orders.
#include <fstream>
#include <iostream>
#include <sstream>

#include "real_host.h"
#include "scenario_state.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vantor_bridge MODULE FILE\n";
    return 2;
  }
  const std::string modulePath = argv[1];
  const std::string file = argv[2];
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << file << ": cannot read the file\n";
    return 2;
  }
  bridge::State state;
  std::string error;
  int eventsLeftOut = 0;
  if (!bridge::loadState(text.str(), file, state, error, eventsLeftOut)) {
    std::cerr << error << "\n";
    return 2;
  }
  const std::vector<bridge::Command> commands =
      bridge::runThroughRealFramework(state, bridge::ourTypeNames(), modulePath, error);
  if (!error.empty()) {
    std::cerr << file << ": " << error << "\n";
    return 1;
  }
  for (const bridge::Command& c : commands) std::cout << bridge::commandLine(c) << "\n";
  if (eventsLeftOut > 0)
    std::cerr << file << ": " << eventsLeftOut << " events from the first step on left out\n";
  return 0;
}
