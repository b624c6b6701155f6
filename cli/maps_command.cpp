#include "cli/maps_command.h"

#include <ostream>

#include "cli/options.h"
#include "sim/maps/map_format.h"

namespace cli {
namespace {

constexpr CommandTable MapsTable{"maps",
                                 "",
                                 0,
                                 0,
                                 "Lists the built-in maps, the default first: name, size in build tiles and\n"
                                 "start locations. --map takes a name in any case, or a map file.\n",
                                 {}};

}  // namespace

int mapsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int status = 0;
  const std::optional<ParsedArgs> parsed = commandArgs(MapsTable, args, out, err, status);
  if (!parsed) return status;
  for (const sim::maps::EmbeddedMap& entry : sim::maps::embeddedMaps()) {
    const sim::maps::MapLoad load = sim::maps::loadMap(std::string(entry.name));
    out << entry.name;
    if (load.map)
      out << "  " << load.map->map.width << "x" << load.map->map.height << ", "
          << load.map->map.startLocations.size() << " start locations";
    out << '\n';
  }
  return 0;
}

}  // namespace cli
