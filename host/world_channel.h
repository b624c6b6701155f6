#pragma once
// A player's world as it crosses the channel. The host's WorldSender writes,
// each round, what changed since the last round it sent of what that player
// may read (WorldSender says what), so a round costs what the frame changed
// and the bot's process never holds what its player may not know; it applies
// the round to a replica World with WorldReplica, and the framework view over
// that replica answers the bot exactly as the host's own view would (the same
// sim code reads it).

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "sim/world.h"

namespace host {

struct WorldEventEntry {
  std::int32_t index;  // the event's place in the step's list: its slot
  std::int32_t kind;   // 0 created, 1 destroyed
  std::int32_t unit;
};

// A payload under construction, in a fixed area.
class PayloadWriter {
 public:
  PayloadWriter(std::uint8_t* at, std::size_t capacity) : at_(at), capacity_(capacity) {}
  void put(const void* data, std::size_t n);
  void putInt(std::int32_t v) { put(&v, sizeof v); }
  // A count written once what it counts is: its place now, its value later.
  std::size_t mark() {
    putInt(0);
    return size_ - sizeof(std::int32_t);
  }
  void patch(std::size_t at, std::int32_t v) { std::memcpy(at_ + at, &v, sizeof v); }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* at_;
  std::size_t capacity_, size_ = 0;
};

class PayloadReader {
 public:
  PayloadReader(const std::uint8_t* at, std::size_t size) : at_(at), size_(size) {}
  void get(void* data, std::size_t n);
  std::int32_t getInt() {
    std::int32_t v = 0;
    get(&v, sizeof v);
    return v;
  }
  // A count of items of itemBytes each that the rest of the payload can hold.
  std::size_t getCount(std::size_t itemBytes);

 private:
  const std::uint8_t* at_;
  std::size_t size_, used_ = 0;
};

// One unit slot as it crosses: plain 32-bit fields, compared as bytes.
struct UnitWire {
  std::int32_t id, type, owner, x, y, hitPoints, shields, energy, resources, order, target, orderTarget,
      loadedIn, addon, buildUnit, buildType, remainingResearchTime, researchTech, researchUpgrade;
  std::uint32_t bits;  // completed, alive, then the kept flags in unitFlagNames order
  std::int32_t trainee, queueCount;
  std::int32_t queue[8];
};

// Every unit slot of the world as it crosses, made once a round for every
// player's sender. A dead unit's slot is made once: the engine leaves the dead alone.
class UnitWires {
 public:
  void update(const sim::World& world);
  const std::vector<UnitWire>& wires() const { return wires_; }
  // Numbers the updates of every UnitWires of the process alike, so that a
  // sender can tell which slots changed since it last wrote.
  std::uint64_t serial() const { return serial_; }
  std::uint64_t changedAt(std::size_t id) const { return changedAt_[id]; }

 private:
  std::vector<UnitWire> wires_;
  std::vector<std::uint64_t> changedAt_;  // the update a slot's wire last changed in
  std::uint64_t serial_ = 0;
};

// One player's part of the world, as its sender writes it each round: its own
// state whole; of other players what their Player answers (race, start,
// enemies); its own sight and explored rows, and creep where it sees (and on
// its add-on rooms, which the add-on rule reads unseen); unit slots of the
// units it reaches now (another player's without what the view never tells:
// research, queue, cargo, resources left), of the units told in the round's
// events as they stood, and of the resources, which the town hall rule reads
// unseen, as type and place alone. A slot once sent stays, as what the view
// keeps of a unit out of reach (its id: the type last seen is the view's own).
class WorldSender {
 public:
  explicit WorldSender(int player) : player_(player) {}
  // Writes the round's world (the map too on the first call) and events;
  // units holds the world's slots as they stand.
  void write(const sim::World& world, const UnitWires& units, const std::vector<WorldEventEntry>& events,
             PayloadWriter& out);

 private:
  enum class Access : std::uint8_t { None, Reached, Told };
  void rows(const std::vector<std::uint8_t>& grid, std::vector<std::uint8_t>& last, int width,
            PayloadWriter& out);
  // The slot as this player is sent it this round.
  UnitWire slotFor(const sim::World& world, const UnitWire& full, std::size_t id) const;
  int player_;
  bool started_ = false;
  std::vector<UnitWire> units_;              // as last sent
  std::vector<Access> access_, lastAccess_;  // this round's and the last written one's, by id
  std::uint64_t lastSerial_ = 0;             // the units' serial at the last write
  std::vector<std::uint8_t> known_;          // reached or told at some round, by id
  std::vector<sim::TileRect> rooms_;         // this round's add-on rooms of the player
  std::size_t sentSlots_ = 0;                // one past the highest slot ever sent
  std::vector<std::uint8_t> explored_, visible_, creep_, creepSeen_;
};

class WorldReplica {
 public:
  explicit WorldReplica(int player) : player_(player) {}
  // Applies a round's payload; the events it carried are returned. A frame
  // other than the last one's ends the compensation of the orders given in it.
  std::vector<WorldEventEntry> apply(int frame, PayloadReader& in);
  sim::World& world() { return world_; }
  bool started() const { return started_; }

 private:
  int player_;
  sim::World world_;
  bool started_ = false;
};

}  // namespace host
