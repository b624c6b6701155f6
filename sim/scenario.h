#pragma once
// Scenario files: one exact game state, the bot events to run on it, and the
// JSON Lines a run prints. Loading never throws; a fault comes back as a value
// naming the file, the JSON path and what is wrong.

#include <BWAPI.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/game_view.h"
#include "sim/world.h"

namespace sim {

struct ScenarioError {
  std::string file;
  std::string path;  // JSON path, "$" for the whole document
  std::string fault;
  // The one line the front end prints: "FILE: $.path: fault". Control
  // characters (a newline inside a quoted name) come out escaped, as in JSON.
  std::string message() const;
};

struct ScenarioEvent {
  enum class Kind { GameStarted, Frame, UnitCreated, UnitDestroyed, Step };
  Kind kind = Kind::GameStarted;
  std::optional<int> frame;  // Frame: the frame number to set (default: the current one)
  int unit = 0;              // UnitCreated, UnitDestroyed
  int frames = 1;            // Step
};

struct Scenario {
  World world;
  int self = 1;  // the player whose view the bot gets
  // The "module" object as written (null when absent); its members belong to
  // the bot, so the front end reads it (cli/module_state.h).
  nlohmann::json module;
  std::vector<ScenarioEvent> run;
};

struct LoadResult {
  std::optional<Scenario> scenario;
  std::optional<ScenarioError> error;
};

// fileName only names the source in error messages.
LoadResult loadScenario(std::string_view text, const std::string& fileName);

// Runs events on a module that was handed view (the self player's view of
// world). A step simulates frames with the engine; after each frame the
// created and destroyed units the player may know of are reported, then the
// frame event is called. Exceptions of the bot or the engine pass through.
void runScenarioEvent(World& world, GameView& view, BWAPI::AIModule& module, const ScenarioEvent& event);

// Output lines, as printed (fields in this order, ", " and ": " separators).
std::string orderLine(const OrderRecord& order);
std::string printLine(int frame, std::string_view text);
std::string jsonLine(const nlohmann::ordered_json& value);

// Reading JSON with paths, shared with the front end's module reader. Every
// reader throws JsonFault on a fault; loadScenario turns it into a value.
namespace scenario_json {
struct JsonFault {
  std::string path;
  std::string fault;
};
std::string childPath(const std::string& path, std::string_view key);
std::string childPath(const std::string& path, std::size_t index);
void expectObject(const nlohmann::json& value, const std::string& path);
void expectArray(const nlohmann::json& value, const std::string& path);
// Every key of the object must be one of known.
void checkKeys(const nlohmann::json& object, const std::string& path,
               std::initializer_list<std::string_view> known);
int readInt(const nlohmann::json& value, const std::string& path, long long min, long long max);
bool readBool(const nlohmann::json& value, const std::string& path);
std::string readString(const nlohmann::json& value, const std::string& path);
// [x, y] or [x, y, z]: count integers.
std::vector<int> readInts(const nlohmann::json& value, const std::string& path, std::size_t count);
}  // namespace scenario_json

}  // namespace sim
