// The _vantor extension: the match and environment cores for the vantor
// package (python/vantor/), which gives them their Python shape.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "python/env_core.h"
#include "sim/engine/engine_state.h"

namespace py = pybind11;
using namespace vantor_python;

namespace {

BWAPI::Race raceOf(const std::string& name) {
  const BWAPI::Race race = BWAPI::Race::fromName(name);
  if (race != BWAPI::Races::Terran && race != BWAPI::Races::Zerg && race != BWAPI::Races::Protoss)
    throw py::value_error("unknown race \"" + name + "\" (Terran, Zerg or Protoss)");
  return race;
}

// (kind, library, race) from the Python side.
PlayerSetup playerOf(const py::tuple& t) {
  PlayerSetup p;
  const std::string kind = t[0].cast<std::string>();
  if (kind == "bot")
    p.kind = PlayerSetup::Kind::Bot;
  else if (kind == "idle")
    p.kind = PlayerSetup::Kind::Idle;
  else if (kind == "agent")
    p.kind = PlayerSetup::Kind::Agent;
  else
    throw py::value_error("unknown player kind \"" + kind + "\"");
  p.library = t[1].cast<std::string>();
  p.race = raceOf(t[2].cast<std::string>());
  return p;
}

template <class T>
T typeOf(const py::handle& value, const char* what) {
  if (py::isinstance<py::int_>(value)) {
    const T type(value.cast<int>());
    if (!type.isValid())
      throw py::value_error(std::string("unknown ") + what + " id " + py::str(value).cast<std::string>());
    return type;
  }
  // The game's names, with spaces or with underscores in their place.
  std::string name = value.cast<std::string>();
  std::replace(name.begin(), name.end(), '_', ' ');
  const T type = T::fromName(name);
  if (!type.isValid()) throw py::value_error(std::string("unknown ") + what + " \"" + name + "\"");
  return type;
}

template <class P>
P pointOf(const py::handle& value, const char* key) {
  const py::sequence s = value.cast<py::sequence>();
  if (s.size() != 2) throw py::value_error(std::string(key) + " takes two numbers (x, y)");
  return P{s[0].cast<int>(), s[1].cast<int>()};
}

sim::OrderRecord orderOf(const py::dict& d) {
  sim::OrderRecord o;
  if (!d.contains("unit") || !d.contains("order"))
    throw py::value_error("an order needs \"unit\" and \"order\"");
  for (const auto& [key, value] : d) {
    const std::string k = key.cast<std::string>();
    if (k == "unit")
      o.unit = value.cast<int>();
    else if (k == "order")
      o.order = value.cast<std::string>();
    else if (k == "target")
      o.target = value.cast<int>();
    else if (k == "position")
      o.position = pointOf<BWAPI::Position>(value, "position");
    else if (k == "tile")
      o.tile = pointOf<BWAPI::TilePosition>(value, "tile");
    else if (k == "type")
      o.type = typeOf<BWAPI::UnitType>(value, "unit type");
    else if (k == "tech")
      o.tech = typeOf<BWAPI::TechType>(value, "tech");
    else if (k == "upgrade")
      o.upgrade = typeOf<BWAPI::UpgradeType>(value, "upgrade");
    else
      throw py::value_error("unknown order field \"" + k + "\"");
  }
  return o;
}

py::array_t<std::uint8_t> grid(const sim::World& world, const std::vector<std::uint8_t>& tiles) {
  py::array_t<std::uint8_t> out({world.map.height, world.map.width});
  std::memcpy(out.mutable_data(), tiles.data(), std::min(tiles.size(), std::size_t(out.size())));
  return out;
}

py::dict observe(MatchCore& m, int player) {
  if (player < 1 || player > 2) throw py::value_error("no player " + std::to_string(player));
  const int n = visibleUnits(m, player, nullptr, 0);
  py::array_t<UnitRow> units(n);
  visibleUnits(m, player, units.mutable_data(), n);
  std::int32_t figures[FigureCount];
  playerFigures(m, player, figures);
  py::dict d;
  d["frame"] = figures[0];
  d["units"] = units;
  static constexpr const char* Names[FigureCount] = {"frame",        "minerals",     "gas",
                                                     "supply_used",  "supply_total", "gathered_minerals",
                                                     "gathered_gas", "score",        "enemy_score"};
  py::dict f;
  for (int i = 1; i < FigureCount; ++i) f[Names[i]] = figures[i];
  d["figures"] = f;
  const sim::PlayerState* p = m.world().player(player);
  d["sight"] = grid(m.world(), p->visible);
  d["explored"] = grid(m.world(), p->explored);
  return d;
}

py::list act(MatchCore& m, int player, const py::iterable& orders) {
  py::list answers;
  for (const py::handle& item : orders) {
    const Answer a = m.act(player, orderOf(item.cast<py::dict>()));
    answers.append(py::make_tuple(a.accepted, a.reason));
  }
  return answers;
}

py::dict result(const MatchCore& m) {
  const MatchCore::Outcome o = m.outcome();
  py::dict d;
  d["over"] = m.over();
  d["winner"] = o.decided ? py::object(py::int_(o.winner)) : py::object(py::none());
  d["reason"] = o.reason;
  d["frames"] = m.world().frame;
  d["digest"] = host::hexDigest(m.digest());
  d["orders"] = m.orders();
  d["scores"] = py::make_tuple(m.score(1), m.score(2));
  return d;
}

template <class T>
T* bufferOf(py::dict& buffers, const char* key, std::size_t count) {
  auto a = buffers[key].cast<py::array>();
  if (!(a.flags() & py::array::c_style) || a.nbytes() != py::ssize_t(count * sizeof(T)) || !a.writeable())
    throw py::value_error(std::string("buffer \"") + key + "\" has the wrong size or layout");
  return static_cast<T*>(a.mutable_data());
}

VectorCore::Batch batchOf(VectorCore& v, py::dict& b) {
  const EnvSetup& s = v.env(0).setup();
  const std::size_t n = std::size_t(v.size());
  const std::size_t tiles = std::size_t(s.map->map.width) * std::size_t(s.map->map.height);
  return {bufferOf<UnitRow>(b, "units", n * std::size_t(s.maxUnits)),
          bufferOf<std::int32_t>(b, "count", n),
          bufferOf<std::int32_t>(b, "figures", n * FigureCount),
          bufferOf<std::uint8_t>(b, "sight", n * tiles),
          bufferOf<std::uint8_t>(b, "explored", n * tiles),
          bufferOf<double>(b, "reward", n),
          bufferOf<std::uint8_t>(b, "terminated", n),
          bufferOf<std::uint8_t>(b, "truncated", n),
          bufferOf<std::int32_t>(b, "end_winner", n),
          bufferOf<std::int32_t>(b, "end_frames", n),
          bufferOf<std::uint64_t>(b, "end_digest", n),
          bufferOf<std::uint64_t>(b, "seed", n)};
}

EnvSetup envSetup(const std::string& map, const std::string& race, const py::tuple& opponent,
                  int framesPerStep, int maxFrames, int maxUnits, int seat) {
  EnvSetup s;
  s.map = loadMatchMap(map, s.mapTitle);
  s.race = raceOf(race);
  s.opponent = playerOf(opponent);
  if (s.opponent.kind == PlayerSetup::Kind::Agent) throw py::value_error("the opponent cannot be an agent");
  s.framesPerStep = framesPerStep;
  s.maxFrames = maxFrames;
  s.maxUnits = maxUnits;
  if (seat != 1 && seat != 2) throw py::value_error("the agent's seat is 1 or 2");
  s.agentSeat = seat;
  return s;
}

// A bot that carries its own copy of the C++ runtime raises its exceptions with
// its own unwinder, which then uses our handler's personality routine and our
// unwinder's register table; that table is filled on our first unwind, and
// until then the first such exception aborts. One throw here fills it.
void primeUnwinder() {
  try {
    throw std::runtime_error("priming the unwinder");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

PYBIND11_MODULE(_vantor, m) {
  BWAPI::initTypeTables();
  primeUnwinder();
  PYBIND11_NUMPY_DTYPE(UnitRow, id, type, owner, x, y, hp, shields, energy, order, target, flags);
  m.doc() = "Vantor's match and environment cores (use the vantor package)";
  m.attr("DEFAULT_BOT_LIBRARY") = VANTOR_BOT_LIBRARY;
  m.attr("UNIT_DTYPE") = py::dtype::of<UnitRow>();
  m.attr("FIGURE_COUNT") = FigureCount;
  py::list flags;
  for (const sim::UnitFlagName& f : sim::unitFlagNames) flags.append(std::string(f.name));
  flags.append("completed");
  flags.append("loaded");
  m.attr("FLAG_NAMES") = flags;
  py::list names;
  for (const Command& c : commands()) names.append(c.name);
  m.attr("COMMANDS") = names;
  m.def("unit_type_name", [](int id) { return std::string(BWAPI::UnitType(id).name()); });
  m.def("unit_type_id",
        [](const std::string& name) { return typeOf<BWAPI::UnitType>(py::str(name), "unit type").id(); });
  m.def("order_name", [](int id) { return std::string(BWAPI::Order(id).name()); });

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });

  py::class_<MatchCore>(m, "MatchCore")
      .def(py::init([](const std::string& map, std::uint64_t seed, const py::list& players, int maxFrames) {
             MatchSetup s;
             s.map = loadMatchMap(map, s.mapTitle);
             s.seed = seed;
             s.maxFrames = maxFrames;
             for (const py::handle& p : players) s.players.push_back(playerOf(p.cast<py::tuple>()));
             if (s.players.size() != 2) throw py::value_error("a match has two players");
             return std::make_unique<MatchCore>(std::move(s));
           }),
           py::arg("map"), py::arg("seed"), py::arg("players"), py::arg("max_frames"))
      .def("step", &MatchCore::step, py::arg("frames"), py::call_guard<py::gil_scoped_release>())
      .def_property_readonly("over", &MatchCore::over)
      .def_property_readonly("frame", [](const MatchCore& c) { return c.world().frame; })
      .def_property_readonly(
          "map_size",
          [](const MatchCore& c) { return py::make_tuple(c.world().map.width, c.world().map.height); })
      .def("observe", &observe, py::arg("player"))
      .def("act", &act, py::arg("player"), py::arg("orders"))
      .def("result", &result)
      .def("replay", &MatchCore::startReplay, py::arg("path"));

  py::class_<EnvCore>(m, "EnvCore")
      .def(py::init([](const std::string& map, const std::string& race, const py::tuple& opponent,
                       int framesPerStep, int maxFrames, int maxUnits, int seat) {
             return std::make_unique<EnvCore>(
                 envSetup(map, race, opponent, framesPerStep, maxFrames, maxUnits, seat));
           }),
           py::arg("map"), py::arg("race"), py::arg("opponent"), py::arg("frames_per_step"),
           py::arg("max_frames"), py::arg("max_units"), py::arg("seat"))
      .def("reset", &EnvCore::reset, py::arg("seed"), py::call_guard<py::gil_scoped_release>())
      .def("step",
           [](EnvCore& e, py::array_t<std::int32_t, py::array::c_style | py::array::forcecast> actions) {
             if (actions.size() != e.setup().maxUnits)
               throw py::value_error("the action holds one command per unit row (" +
                                     std::to_string(e.setup().maxUnits) + ")");
             const std::int32_t* a = actions.data();
             EnvCore::Applied applied;
             {
               py::gil_scoped_release release;
               applied = e.step(a);
             }
             return py::make_tuple(applied.accepted, applied.refused);
           })
      .def("observe",
           [](EnvCore& e, py::dict buffers) {
             const std::size_t tiles =
                 std::size_t(e.setup().map->map.width) * std::size_t(e.setup().map->map.height);
             e.observe({bufferOf<UnitRow>(buffers, "units", std::size_t(e.setup().maxUnits)),
                        bufferOf<std::int32_t>(buffers, "count", 1),
                        bufferOf<std::int32_t>(buffers, "figures", FigureCount),
                        bufferOf<std::uint8_t>(buffers, "sight", tiles),
                        bufferOf<std::uint8_t>(buffers, "explored", tiles)});
           })
      .def("mask",
           [](EnvCore& e) {
             py::array_t<std::uint8_t> out({std::size_t(e.setup().maxUnits), commands().size()});
             e.mask(out.mutable_data());
             return out.attr("view")("bool");
           })
      .def("sample",
           [](EnvCore& e, double rate) {
             py::array_t<std::int32_t> out(e.setup().maxUnits);
             e.sample(rate, out.mutable_data());
             return out;
           })
      .def_property_readonly("reward", &EnvCore::reward)
      .def_property_readonly("terminated", &EnvCore::terminated)
      .def_property_readonly("truncated", &EnvCore::truncated)
      .def_property_readonly("seed", &EnvCore::seed)
      .def_property_readonly("map_size",
                             [](const EnvCore& e) {
                               return py::make_tuple(e.setup().map->map.width, e.setup().map->map.height);
                             })
      .def_property_readonly("match", &EnvCore::match, py::return_value_policy::reference_internal);

  py::class_<VectorCore>(m, "VectorCore")
      .def(py::init([](int n, const std::string& map, const std::string& race, const py::tuple& opponent,
                       int framesPerStep, int maxFrames, int maxUnits, int seat, int threads) {
             if (n < 1) throw py::value_error("a vector of environments needs at least one");
             const EnvSetup one = envSetup(map, race, opponent, framesPerStep, maxFrames, maxUnits, seat);
             return std::make_unique<VectorCore>(std::vector<EnvSetup>(std::size_t(n), one), threads);
           }),
           py::arg("n"), py::arg("map"), py::arg("race"), py::arg("opponent"), py::arg("frames_per_step"),
           py::arg("max_frames"), py::arg("max_units"), py::arg("seat"), py::arg("threads"))
      .def("__len__", &VectorCore::size)
      .def("reset",
           [](VectorCore& v, std::uint64_t seed, py::dict buffers) {
             const VectorCore::Batch b = batchOf(v, buffers);
             py::gil_scoped_release release;
             v.reset(seed, b);
           })
      .def("step",
           [](VectorCore& v, py::array_t<std::int32_t, py::array::c_style | py::array::forcecast> actions,
              py::dict buffers) {
             if (actions.size() != py::ssize_t(v.size()) * v.env(0).setup().maxUnits)
               throw py::value_error("the actions hold one command per unit row of each environment");
             const VectorCore::Batch b = batchOf(v, buffers);
             const std::int32_t* a = actions.data();
             py::gil_scoped_release release;
             v.step(a, b);
           })
      .def("mask",
           [](VectorCore& v) {
             const std::size_t rows = std::size_t(v.env(0).setup().maxUnits), count = commands().size();
             py::array_t<std::uint8_t> out({std::size_t(v.size()), rows, count});
             std::uint8_t* data = out.mutable_data();
             {
               py::gil_scoped_release release;
               v.mask(data);
             }
             return out.attr("view")("bool");
           })
      .def("sample",
           [](VectorCore& v, double rate) {
             py::array_t<std::int32_t> out({std::size_t(v.size()), std::size_t(v.env(0).setup().maxUnits)});
             std::int32_t* data = out.mutable_data();
             {
               py::gil_scoped_release release;
               v.sample(rate, data);
             }
             return out;
           })
      .def("env", &VectorCore::env, py::arg("i"), py::return_value_policy::reference_internal);
}
