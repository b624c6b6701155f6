#pragma once
// The event interface a bot implements. The slot order of the virtual
// operations is part of the binary contract with the host: never reorder.

#include <BWAPI/Position.h>

#include <string>

namespace BWAPI {

class Player;
class Unit;

class AIModule {
 public:
  virtual ~AIModule() = default;                                           // 1
  virtual void gameStarted() {}                                            // 2
  virtual void gameEnded(int /*isWinner*/) {}                              // 3
  virtual void frameTick() {}                                              // 4
  virtual void textEntered(std::string /*text*/) {}                        // 5
  virtual void messageReceived(Player* /*from*/, std::string /*text*/) {}  // 6
  virtual void playerLeft(Player* /*player*/) {}                           // 7
  virtual void nuclearLaunchDetected(Position /*target*/) {}               // 8
  virtual void unitDiscovered(Unit* /*unit*/) {}                           // 9
  virtual void unitEvaded(Unit* /*unit*/) {}                               // 10
  virtual void unitShown(Unit* /*unit*/) {}                                // 11
  virtual void unitHidden(Unit* /*unit*/) {}                               // 12
  virtual void unitCreated(Unit* /*unit*/) {}                              // 13
  virtual void unitDestroyed(Unit* /*unit*/) {}                            // 14
  virtual void unitMorphed(Unit* /*unit*/) {}                              // 15
  virtual void unitRenegaded(Unit* /*unit*/) {}                            // 16
  virtual void gameSaved(std::string /*name*/) {}                          // 17
};

}  // namespace BWAPI
