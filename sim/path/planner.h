#pragma once
// Shortest ground paths over walk tiles (8 pixels), per size class: 8-connected, a straight step
// costs 1 and a diagonal one sqrt(2), and a diagonal step needs both tiles beside it open (no
// corner cutting). A unit of size class k stands where every tile within k of its own (a
// (2k + 1)-square) is on the map and free, as the engine's clearance rule says.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace sim::path {

// Small, medium and large boxes (the engine's sizeClass).
constexpr int SizeClasses = 3;

struct Cell {
  int x = 0, y = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Route {
  // True when the path ends at the goal; false when the goal cannot be reached and the path ends
  // at the reachable tile nearest to it (Euclidean), or nothing can be reached at all.
  bool reachesGoal = false;
  // The start, every turn, the end. Consecutive tiles lie on one straight or diagonal line, but
  // for a start where the class cannot stand, whose first leg goes to the nearest open tile.
  std::vector<Cell> turns;
  double length = 0;  // walk tiles along turns
};

class Planner {
 public:
  // blocked: width x height, row-major, nonzero where terrain or a building stands.
  Planner(int width, int height, const std::vector<std::uint8_t>& blocked);

  int width() const { return width_; }
  int height() const { return height_; }
  bool open(int sizeClass, int x, int y) const { return layers_[sizeClass].rows.test(y, x); }
  // Tiles a unit of the class can walk between share a component, and only those (0 where it
  // cannot stand).
  std::uint32_t component(int sizeClass, int x, int y) const;

  // Tiles [x0, x1] x [y0, y1] (inclusive) changed in blocked: a building placed, lifted or
  // destroyed. Updates the classes' open tiles and their components around them.
  void update(const std::vector<std::uint8_t>& blocked, int x0, int y0, int x1, int y1);

  // A shortest path for the class from start to goal (tiles on the map). Not const: it reuses
  // the search's scratch arrays.
  Route find(int sizeClass, Cell start, Cell goal);

  // Bytes held: bitmaps, components and the search's scratch arrays.
  std::size_t memoryBytes() const;
  // The components updates have added: the rise in their count over each update that raised it
  // (a building that cuts one in two adds one).
  int splits() const { return splits_; }

 private:
  // Bits by line (row or column), with a blocked margin of at least 64 bits and one line either
  // side, so that scans read 64-bit windows and neighbouring lines unchecked.
  struct Bitmap {
    int stride = 0;  // words per line
    std::vector<std::uint64_t> words;
    void reset(int bits, int lines);
    const std::uint64_t* line(int i) const { return words.data() + std::size_t(i + 1) * std::size_t(stride); }
    bool test(int i, int bit) const {
      const std::uint64_t* l = line(i);
      const unsigned b = unsigned(bit + 64);
      return (l[b >> 6] >> (b & 63)) & 1;
    }
    void set(int i, int bit, bool on);
  };
  // Tiles to the jump point along each straight direction (d > 0), or, with none, -d open tiles
  // before a wall; together, as a diagonal step reads two.
  struct Jumps {
    std::int16_t east = 0, west = 0, south = 0, north = 0;
  };
  enum Direction { East, West, South, North, Directions };
  static constexpr std::uint8_t OpenFlag = 1;
  static constexpr std::uint8_t foundFlag(Direction d) { return std::uint8_t(2 << d); }
  static void setFlag(std::uint8_t& flags, std::uint8_t flag, bool on) {
    flags = on ? std::uint8_t(flags | flag) : std::uint8_t(flags & ~flag);
  }
  // Components are kept per sector of SectorSize x SectorSize tiles: the pieces its open tiles
  // form within it, and the links between pieces across its east and south edges. A change
  // relabels the few sectors it touches and joins the pieces of the whole map again, which takes
  // time in proportion to the pieces, never to the tiles a component spans.
  static constexpr int SectorBits = 5, SectorSize = 1 << SectorBits;
  struct Link {
    std::uint16_t here, there;  // pieces, this sector's and the neighbour's
  };
  struct Sector {
    std::uint32_t first = 0;  // the number of its first piece over the map
    std::uint16_t pieces = 0;
    std::vector<Link> east, south;
  };
  struct Layer {
    Bitmap rows;               // open tiles
    std::vector<Jumps> jumps;  // per tile
    // Per tile, with a border of closed tiles: OpenFlag, and a FoundFlag per direction where the
    // tile's jump finds a jump point; a diagonal step reads three of these bytes.
    std::vector<std::uint8_t> flags;
    std::uint8_t& flag(int stride, int x, int y) {
      return flags[std::size_t(y + 1) * std::size_t(stride) + std::size_t(x + 1)];
    }
    std::vector<std::uint16_t> local;  // per tile: 0 closed, else its piece of its sector (from 1)
    std::vector<Sector> sectors;       // by row of sectors, then column
    std::vector<std::uint32_t> root;   // per piece (numbered by sector): its component's first piece
    int components = 0;
  };
  struct Node {
    double g;
    int parent;
    std::uint32_t mark;  // the search's epoch times two, plus one once expanded
  };
  struct Open {
    double f, g;
    int node;
  };

  bool fits(int k, int x, int y) const;
  int sectorsAcross() const { return (width_ + SectorSize - 1) >> SectorBits; }
  void labelSector(int k, int sx, int sy);
  void linkSector(int k, int sx, int sy);
  // Joins the pieces into components.
  void connect(int k);
  // The tile of the component (any open one for 0) nearest to from, or {-1, -1}.
  Cell nearest(int k, std::uint32_t component, Cell from) const;
  void jumpRow(int k, int y, int lo, int hi);
  void jumpColumn(int k, int x, int lo, int hi);
  Route search(int k, Cell start, Cell goal);
  void placeLandmarks();
  // Distances from source over the small class's open tiles, in fifths of a tile, with a
  // diagonal step costing 7 (1.4 tiles, under sqrt(2)): so they never exceed the true distance
  // and differ by at most a step's length between neighbours. Far where it cannot reach.
  void measureFrom(int source, std::vector<std::uint32_t>& dist) const;

  int width_, height_;
  Layer layers_[SizeClasses];
  std::vector<std::uint8_t> blocked_;  // 1 where blocked, as last given
  std::vector<Node> nodes_;
  std::uint32_t epoch_ = 0;
  std::vector<Open> heap_;
  std::vector<int> fill_;  // labelSector's stack
  // Landmarks for the search's estimate (differential heuristics): per tile, its distance from
  // each, measured at set-up for the small class, whose distances no class's are shorter than.
  static constexpr int Landmarks = 4;
  static constexpr std::uint32_t Far = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint16_t Unmeasured = 0xFFFF;  // out of the landmarks' component, or too far
  int landmarks_ = 0;                            // those measured; 0 once a tile closed at set-up has opened
  std::vector<std::uint16_t> landmarkDistance_;  // Landmarks a tile
  Bitmap setupOpen_;                             // the small class's open tiles at set-up
  int splits_ = 0;
};

}  // namespace sim::path
