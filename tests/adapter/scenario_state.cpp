/*
 * Turns a text scenario into the plain numbers of a State, and turns commands back into lines of
 * our own order log. loadState parses the scenario, then playerOf and unitOf flatten its players
 * and units, replacing framework types by their ids. Those ids mean something only next to the
 * list from ourTypeNames, which pairs them with names. commandLine goes the opposite way and reads
 * the ids in a command as ours again.
 */
#include "scenario_state.h"

#include <BWAPI.h>

#include <map>

#include "sim/scenario.h"
#include "sim/world.h"

namespace bridge {

using namespace BWAPI;

namespace {

std::vector<unsigned char> bytes(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

Player playerOf(const sim::PlayerState& p) {
  Player out;
  out.id = p.id;
  out.race = p.race.id();
  out.minerals = p.minerals;
  out.gas = p.gas;
  out.supplyTotal = p.supplyTotal;
  out.supplyUsed = p.supplyUsed;
  out.startX = p.startLocation.x;
  out.startY = p.startLocation.y;
  out.enemies.assign(p.enemies.begin(), p.enemies.end());
  for (const TechType t : p.researched) out.researched.push_back(t.id());
  for (const auto& [upgrade, level] : p.upgrades) out.upgrades.emplace_back(upgrade.id(), level);
  out.explored = bytes(p.explored);
  out.visible = bytes(p.visible);
  return out;
}

// self decides only the accessible flag. The other fields are copied whoever is looking, so a
// hidden enemy still carries its position and hit points.
Unit unitOf(const sim::World& world, int self, const sim::UnitState& u) {
  Unit out;
  out.id = u.id;
  out.type = u.type.id();
  out.owner = u.owner;
  out.x = u.position.x;
  out.y = u.position.y;
  out.hitPoints = u.hitPoints;
  out.shields = u.shields;
  out.energy = u.energy;
  out.resources = u.resources;
  out.completed = u.completed;
  // A dead unit is still copied, but alive is tested first, so it comes out inaccessible whatever
  // visibleTo would answer.
  out.accessible = u.alive && sim::visibleTo(world, self, u);
  out.order = u.order.id();
  out.target = u.target;
  out.orderTarget = u.orderTarget;
  out.loadedIn = u.loadedIn;
  out.addon = u.addon;
  out.buildUnit = u.buildUnit;
  out.buildType = u.buildType.id();
  out.remainingResearchTime = u.remainingResearchTime;
  out.researchTech = u.researchTech.id();
  out.researchUpgrade = u.researchUpgrade.id();
  const sim::UnitFlags& f = u.flags;
  out.beingConstructed = f.beingConstructed;
  out.beingHealed = f.beingHealed;
  out.carryingGas = f.carryingGas;
  out.carryingMinerals = f.carryingMinerals;
  out.constructing = f.constructing;
  out.gatheringGas = f.gatheringGas;
  out.gatheringMinerals = f.gatheringMinerals;
  out.lifted = f.lifted;
  out.morphing = f.morphing;
  out.moving = f.moving;
  out.repairing = f.repairing;
  out.researching = f.researching;
  out.stimmed = f.stimmed;
  out.training = f.training;
  out.unpowered = f.unpowered;
  out.upgrading = f.upgrading;
  out.undetected = f.undetected;
  return out;
}

// Probes the ids 0 to 1023 and keeps those that isValid accepts, so gaps between ids do no harm. A
// type with a higher id would be left out.
template <class Type>
void addNames(std::vector<TypeName>& into, const char* kind) {
  for (int id = 0; id < 1024; ++id) {
    const Type t(id);
    if (t.isValid()) into.push_back({kind, id, std::string(t.name())});
  }
}

}  // namespace

// On failure only error is written: out and eventsLeftOut keep their earlier values, so the caller
// must test the result first.
bool loadState(const std::string& text, const std::string& fileName, State& out, std::string& error,
               int& eventsLeftOut) {
  sim::LoadResult loaded = sim::loadScenario(text, fileName);
  if (!loaded.scenario) {
    error = loaded.error ? loaded.error->message() : fileName + ": cannot be read";
    return false;
  }
  const sim::Scenario& s = *loaded.scenario;
  const sim::World& w = s.world;
  // The lists below are filled by appending, so a reused out would otherwise keep its old players,
  // units and events.
  out = State{};
  out.width = w.map.width;
  out.height = w.map.height;
  out.walkable = bytes(w.map.walkable);
  out.buildable = bytes(w.map.buildable);
  out.creep = bytes(w.map.creep);
  for (const TilePosition t : w.map.startLocations) out.startLocations.emplace_back(t.x, t.y);
  out.frame = w.frame;
  out.replay = w.replay;
  out.self = s.self;
  for (const sim::PlayerState& p : w.players) out.players.push_back(playerOf(p));
  // Entries with id 0 are skipped, so a unit's index in out.units need not match its index in the
  // world.
  for (const sim::UnitState& u : w.units)
    if (u.id != 0) out.units.push_back(unitOf(w, s.self, u));
  eventsLeftOut = 0;
  // The frame number carries over from event to event. With the world at frame 0 and the run
  // gameStarted, frame 40, unitCreated, the events get 0, 40 and 40. A Frame event without a
  // number repeats the last one.
  int frame = w.frame;
  for (std::size_t i = 0; i < s.run.size(); ++i) {
    const sim::ScenarioEvent& e = s.run[i];
    using Kind = sim::ScenarioEvent::Kind;
    // The count includes the step itself: a run of 5 events whose first step is at index 3 copies
    // 3 events and reports 2.
    if (e.kind == Kind::Step) {
      eventsLeftOut = int(s.run.size() - i);
      break;
    }
    Event event;
    switch (e.kind) {
      case Kind::GameStarted:
        event.kind = Event::Kind::GameStarted;
        break;
      case Kind::Frame:
        event.kind = Event::Kind::Frame;
        if (e.frame) frame = *e.frame;
        break;
      case Kind::UnitCreated:
        event.kind = Event::Kind::UnitCreated;
        break;
      case Kind::UnitDestroyed:
        event.kind = Event::Kind::UnitDestroyed;
        break;
      case Kind::Step:
        break;
    }
    event.frame = frame;
    event.unit = e.unit;
    out.run.push_back(event);
  }
  return true;
}

// The kind goes with each name because ids are numbered per class: the same id can be a unit type
// and a tech.
std::vector<TypeName> ourTypeNames() {
  std::vector<TypeName> names;
  addNames<UnitType>(names, "unit");
  addNames<TechType>(names, "tech");
  addNames<UpgradeType>(names, "upgrade");
  addNames<Order>(names, "order");
  addNames<Race>(names, "race");
  return names;
}

std::string commandLine(const Command& c) {
  if (c.type == "Printf") return sim::printLine(c.frame, c.text);
  sim::OrderRecord o;
  o.frame = c.frame;
  o.unit = c.unit;
  o.accepted = true;
  const auto target = [&] { o.target = c.target; };
  const auto position = [&] { o.position = Position(c.x, c.y); };
  // Two commands can share one order name. Both right clicks print as rightClick, and the target
  // or position set below tells them apart.
  static const std::map<std::string, std::string> names = {
      {"Attack_Unit", "attack"},
      {"Build", "build"},
      {"Build_Addon", "buildAddon"},
      {"Train", "train"},
      {"Morph", "morph"},
      {"Research", "research"},
      {"Upgrade", "upgrade"},
      {"Repair", "repair"},
      {"Siege", "siege"},
      {"Unsiege", "unsiege"},
      {"Lift", "lift"},
      {"Right_Click_Unit", "rightClick"},
      {"Right_Click_Position", "rightClick"},
      {"Cancel_Construction", "cancelConstruction"},
      {"Use_Tech", "useTech"},
      {"Use_Tech_Position", "useTech"},
  };
  const auto name = names.find(c.type);
  // A command our bot never gives comes out under the real name, so it cannot match.
  o.order = name != names.end() ? name->second : c.type;
  if (c.type == "Attack_Unit" || c.type == "Repair" || c.type == "Right_Click_Unit") target();
  if (c.type == "Right_Click_Position" || c.type == "Use_Tech_Position") position();
  // Here x and y count build tiles, while position() above reads them as pixels.
  if (c.type == "Build") o.tile = TilePosition(c.x, c.y);
  // extra is an id whose class depends on the command: a unit type here, a tech or an upgrade
  // below.
  if (c.type == "Build" || c.type == "Build_Addon" || c.type == "Train" || c.type == "Morph")
    o.type = UnitType(c.extra);
  if (c.type == "Research" || c.type == "Use_Tech" || c.type == "Use_Tech_Position")
    o.tech = TechType(c.extra);
  if (c.type == "Upgrade") o.upgrade = UpgradeType(c.extra);
  return sim::orderLine(o);
}

}  // namespace bridge
