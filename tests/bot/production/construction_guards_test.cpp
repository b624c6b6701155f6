#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>

#include "core/vantor_ai_module.h"
#include "production/research_buildings.h"
#include "production/training_buildings.h"
#include "tests/support/scenario_builder.h"

namespace production {
namespace {

using namespace vtest;

using Routine = std::function<void(BWAPI::Unit*, VantorAIModule&)>;

const std::map<std::string, Routine>& routines() {
  static const std::map<std::string, Routine> table = {
      {"Terran Command Center", controlCommandCenter},
      {"Terran Barracks", controlBarracks},
      {"Terran Factory", [](BWAPI::Unit* u, VantorAIModule&) { controlFactory(u); }},
      {"Terran Starport", [](BWAPI::Unit* u, VantorAIModule&) { controlStarport(u); }},
      {"Terran Machine Shop", [](BWAPI::Unit* u, VantorAIModule&) { controlMachineShop(u); }},
      {"Terran Comsat Station", controlComsatStation},
      {"Terran Academy", [](BWAPI::Unit* u, VantorAIModule&) { controlAcademy(u); }},
      {"Terran Armory", [](BWAPI::Unit* u, VantorAIModule&) { controlArmory(u); }},
      {"Terran Science Facility", [](BWAPI::Unit* u, VantorAIModule&) { controlScienceFacility(u); }},
      {"Terran Physics Lab", [](BWAPI::Unit* u, VantorAIModule&) { controlPhysicsLab(u); }},
      {"Terran Engineering Bay", controlEngineeringBay},
  };
  return table;
}

enum class Site { Built, Attended, Unattended };

struct GuardCase {
  std::string building;
  Site site;
  std::string threat;        // enemy type east of the building, or none
  int threatDistance;        // pixels
  std::vector<json> orders;  // an order's name, or the whole order
};

// "Terran Command Center" -> "CommandCenter".
std::string identifier(const std::string& typeName) {
  std::string out;
  for (std::size_t at = typeName.find(' ') + 1; at < typeName.size(); ++at)
    if (std::isalnum(static_cast<unsigned char>(typeName[at]))) out += typeName[at];
  return out;
}

// A readable test name, e.g. "CommandCenterAttendedZerglingAt100" or "BarracksUnattended".
std::string caseName(const testing::TestParamInfo<GuardCase>& test) {
  const GuardCase& c = test.param;
  static constexpr const char* SiteNames[] = {"Built", "Attended", "Unattended"};
  std::string name = identifier(c.building) + SiteNames[int(c.site)];
  if (!c.threat.empty()) name += identifier(c.threat) + "At" + std::to_string(c.threatDistance);
  return name;
}

void PrintTo(const GuardCase& c, std::ostream* os) {
  *os << c.building << " site " << int(c.site) << " threat " << c.threat << "@" << c.threatDistance;
}

class ConstructionGuardTest : public ::testing::TestWithParam<GuardCase> {};

// No stock at all, so a guard that lets the call through leads to no order of the body, except the
// Engineering Bay's lift-off.
TEST_P(ConstructionGuardTest, GivesTheBuildingsOwnOrders) {
  const GuardCase& c = GetParam();
  json flags = json::array();
  if (c.site == Site::Attended) flags.push_back("beingConstructed");
  json units =
      json::array({own(1, c.building, 1000, 1000, {{"completed", c.site == Site::Built}, {"flags", flags}})});
  if (!c.threat.empty()) units.push_back(unit(2, c.threat, 2, 1000 + c.threatDistance, 1000));
  vtest::ScenarioSession session(versus("Terran", "Zerg", units).stock({}).text());
  routines().at(c.building)(session.unit(1), session.module());
  json expected = json::array();
  for (const json& o : c.orders) expected.push_back(o.is_string() ? order(1, o.get<std::string>()) : o);
  EXPECT_EQ(briefOrders(session), expected);
}

constexpr const char* Cancel = "cancelConstruction";

INSTANTIATE_TEST_SUITE_P(
    Buildings, ConstructionGuardTest,
    ::testing::Values(
        // Threatened while an SCV works on it: cancelled, except that the Command Center ignores
        // enemy workers and the threat must be strictly within 128 pixels.
        GuardCase{"Terran Command Center", Site::Attended, "Zerg Zergling", 100, {Cancel}},
        GuardCase{"Terran Command Center", Site::Attended, "Zerg Drone", 100, {}},
        GuardCase{"Terran Barracks", Site::Attended, "Zerg Drone", 100, {Cancel}},
        GuardCase{"Terran Barracks", Site::Attended, "Zerg Zergling", 128, {}},
        GuardCase{"Terran Factory", Site::Attended, "Zerg Zergling", 127, {Cancel}},
        GuardCase{"Terran Starport", Site::Attended, "Zerg Zergling", 100, {}},
        GuardCase{"Terran Academy", Site::Attended, "Zerg Zergling", 100, {}},
        // A finished building is never cancelled, threat or not.
        GuardCase{"Terran Barracks", Site::Built, "Zerg Zergling", 100, {}},
        // Nobody constructing it: cancelled, once or twice by the guard's two tests; left alone by
        // the Factory, Armory, Machine Shop, Comsat Station and Physics Lab; cancelled and then
        // still visited by the Science Facility and Engineering Bay. The cancel gives back 75 % at
        // once: 75 minerals and 112 gas of the Science Facility's 100 / 150 pay for the Physics Lab
        // (50 / 50) it then asks for, refused on the unfinished building.
        GuardCase{"Terran Command Center", Site::Unattended, "", 0, {Cancel}},
        GuardCase{"Terran Barracks", Site::Unattended, "", 0, {Cancel}},
        GuardCase{"Terran Factory", Site::Unattended, "", 0, {}},
        GuardCase{"Terran Starport", Site::Unattended, "", 0, {Cancel, Cancel}},
        GuardCase{"Terran Academy", Site::Unattended, "", 0, {Cancel, Cancel}},
        GuardCase{"Terran Armory", Site::Unattended, "", 0, {Cancel}},
        GuardCase{
            "Terran Science Facility", Site::Unattended, "", 0, {Cancel, addon(1, "Terran Physics Lab")}},
        GuardCase{"Terran Engineering Bay", Site::Unattended, "", 0, {Cancel, "lift"}},
        GuardCase{"Terran Machine Shop", Site::Unattended, "", 0, {}},
        GuardCase{"Terran Comsat Station", Site::Unattended, "", 0, {}},
        GuardCase{"Terran Physics Lab", Site::Unattended, "", 0, {}},
        // Being constructed, no threat: every building waits.
        GuardCase{"Terran Command Center", Site::Attended, "", 0, {}},
        GuardCase{"Terran Starport", Site::Attended, "", 0, {}},
        GuardCase{"Terran Engineering Bay", Site::Attended, "", 0, {}},
        GuardCase{"Terran Science Facility", Site::Attended, "", 0, {}},
        GuardCase{"Terran Comsat Station", Site::Attended, "", 0, {}},
        GuardCase{"Terran Physics Lab", Site::Attended, "", 0, {}}),
    caseName);

}  // namespace
}  // namespace production
