#include "core/frame_scheduler.h"

#include <initializer_list>

#include "core/module_state.h"
#include "host/game_interface.h"
#include "production/research_buildings.h"
#include "production/training_buildings.h"
#include "units/goliath.h"
#include "units/marine.h"
#include "units/medic.h"
#include "units/mutalisk.h"
#include "units/siege_tank.h"
#include "units/wraith_battlecruiser.h"
#include "units/zergling.h"
#include "workers/scv.h"
#include "workers/unit_queries.h"
#include "zerg/zerg_economy.h"

namespace {

using namespace BWAPI::UnitTypes;
using Module = ModuleState;

constexpr int PassOnePeriod = 8;   // frames
constexpr int PassTwoPeriod = 20;  // frames; with the 8-frame test, every 40th frame
constexpr int SunkenColonyMinerals = 50;

// Adapters from each routine's own arguments to a table row.
template <void (*Routine)(BWAPI::Unit*)>
void withUnit(BWAPI::Unit* unit, Module&) {
  Routine(unit);
}
template <void (*Routine)(BWAPI::Unit*, Module&)>
void withModule(BWAPI::Unit* unit, Module& module) {
  Routine(unit, module);
}

// Adding a row: include the routine's header above, then add one line to the table of the pass
// that calls it, in the place the order of the tables gives it (first match wins):
//   {Terran_Wraith, withModule<controlWraith>},   // routine(unit, module)
//   {Terran_Academy, withUnit<controlAcademy>},   // routine(unit)
// A routine with other arguments gets a lambda row, as the Marine and Battlecruiser have. Leave a
// row out until its routine exists; never add one that does nothing.

// Every 8th frame.
constexpr std::initializer_list<DispatchRow> PassOneRows = {
    {Terran_Marine,
     [](BWAPI::Unit* unit, Module& module) { controlMarine(module.marineStates, unit, module); }},
    {Terran_Siege_Tank_Tank_Mode, withModule<controlSiegeTank>},
    {Terran_Siege_Tank_Siege_Mode, withModule<controlSiegeTank>},
    {Terran_Wraith, withModule<controlWraith>},
    {Terran_Goliath, withModule<controlGoliath>},
    {Terran_Battlecruiser,
     [](BWAPI::Unit* unit, Module&) {
       if (!unit->isBeingConstructed()) controlBattlecruiser(gameInterface, unit);
     }},
    {Terran_Engineering_Bay, withModule<controlEngineeringBay>},
    {Terran_Science_Facility, withUnit<controlScienceFacility>},
    {Terran_Physics_Lab, withUnit<controlPhysicsLab>},
    {Zerg_Zergling, withModule<controlZergling>},
    {Zerg_Mutalisk, withModule<controlMutalisk>},
    {Zerg_Creep_Colony, withUnit<controlCreepColony>},
};

// Every 40th frame, after the world-model refresh.
constexpr std::initializer_list<DispatchRow> PassTwoRows = {
    {Terran_SCV, withModule<controlScv>},
    {Terran_Medic, withModule<controlMedic>},
    {Terran_Academy, withUnit<controlAcademy>},
    {Terran_Armory, withUnit<controlArmory>},
    {Terran_Command_Center, withModule<controlCommandCenter>},
    {Terran_Comsat_Station, withModule<controlComsatStation>},
    {Terran_Barracks, withModule<controlBarracks>},
    {Terran_Factory, withUnit<controlFactory>},
    {Terran_Machine_Shop, withUnit<controlMachineShop>},
    {Terran_Starport, withUnit<controlStarport>},
    {Zerg_Larva, withUnit<controlLarva>},
    {Zerg_Drone, withUnit<controlDrone>},
    {Zerg_Hatchery, withUnit<controlHatchery>},
};

void dispatch(std::initializer_list<DispatchRow> rows, const UnitList& units, Module& module) {
  for (BWAPI::Unit* unit : units) {
    const BWAPI::UnitType type = unit->type();
    for (const DispatchRow& row : rows) {
      if (row.type == type) {
        const UnitTurn turn(unit);
        row.routine(unit, module);
        break;
      }
    }
  }
}

}  // namespace

void controlCreepColony(BWAPI::Unit* colony) {
  if (gameInterface->self()->minerals() >= SunkenColonyMinerals) morphUnit(colony, Zerg_Sunken_Colony);
}

void refreshWorldModel(Module& module, BWAPI::Game* game) {
  expireCloakSightings(module.cloakSightings, game);
  refreshResourceSpots(module.resourceSpots, game);
  const UnitList own = ownUnits(game), enemies = enemyUnits(game);
  refreshBaseTracker(module.baseTracker, game, own.units(), enemies.units());
  exploreFromSeeds(module.walkGrid, game, {});
}

void runFrame(Module& module, BWAPI::Game* game) {
  if (game->isReplay()) return;
  if (game->frameCount() % PassOnePeriod != 0) return;
  // Only acting frames ask anything of the host, so only they hold the event's queries.
  const EventQueries queries(game);
  // One list for both passes, the event's own units in handle order: units that routines create or
  // destroy wait for the next acting frame.
  const UnitList units = ownUnits(game);
  dispatch(PassOneRows, units, module);
  if (game->frameCount() % PassTwoPeriod != 0) return;
  refreshWorldModel(module, game);
  dispatch(PassTwoRows, units, module);
}
