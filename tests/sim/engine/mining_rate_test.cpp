// Income against the game's published figures (a game minute is 1,428.6 frames
// at 23.81 frames per second; a trip brings 8 minerals or 8 gas).

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/sim_world.h"

namespace {

using vtest::SimWorld;
namespace UT = BWAPI::UnitTypes;
namespace O = BWAPI::Orders;

constexpr double FramesPerMinute = 1428.6;
constexpr int MeasuredMinutes = 4;

// A Command Center at tile (10, 10) and a column of fields three tiles to its
// left, one worker sent to each field in turn; income over four minutes after
// the first 1,500 frames.
double mineralsPerMinute(int workers, int fields) {
  SimWorld w;
  w.addBuilding(UT::Terran_Command_Center, 1, 10, 10);
  std::vector<int> ids;
  for (int i = 0; i < fields; ++i) ids.push_back(w.addMinerals(5, 11 - fields / 2 + i, 50000));
  for (int i = 0; i < workers; ++i)
    w.rightClick(w.add(UT::Terran_SCV, 1, 330, 400 + 4 * (i % 16)), ids[std::size_t(i % fields)]);
  w.step(1500);
  const int before = w.player(1).minerals;
  w.step(int(MeasuredMinutes * FramesPerMinute));
  return double(w.player(1).minerals - before) / MeasuredMinutes;
}

// A Refinery three tiles above the Command Center.
double gasPerMinute(int workers) {
  SimWorld w;
  w.addBuilding(UT::Terran_Command_Center, 1, 10, 10);
  const int refinery = w.addBuilding(UT::Terran_Refinery, 1, 10, 5);
  w.unit(refinery).resources = 5000;
  for (int i = 0; i < workers; ++i) w.rightClick(w.add(UT::Terran_SCV, 1, 330 + 8 * i, 300), refinery);
  w.step(1500);
  const int before = w.player(1).gas;
  w.step(int(MeasuredMinutes * FramesPerMinute));
  return double(w.player(1).gas - before) / MeasuredMinutes;
}

// One field yields at most 8 minerals per 80 frames of mining: 142.9 a minute.
constexpr double FieldLimit = 8.0 / 80 * FramesPerMinute;

struct IncomeCase {
  const char* name;
  int workers, fields;
  double published;  // minerals per game minute
  double tolerance;  // share of the published figure
};

// Published: about 65 a minute for one worker on a near field (8 minerals per
// 176-frame trip), and as much per worker up to one per field; past that each
// worker adds about 39 up to three per field, where a field gives its limit:
// 520 + 16 x 39 = 1,144 against 8 x 142.9 = 1,143, and 9 x 142.9 = 1,286 for
// a nine-field base (published: near 1,285). The community figures are
// rounded measurements over fields near and far, hence 10 % below
// saturation; at saturation the fields' limit is exact.
const IncomeCase incomeCases[] = {
    {"OneWorker", 1, 8, 65, 0.10},
    {"OnePerField", 8, 8, 8 * 65, 0.10},
    {"TwoPerField", 16, 8, 8 * 65 + 8 * 39, 0.10},
    {"ThreePerField", 24, 8, 8 * FieldLimit, 0.05},
    {"NineFieldBaseSaturated", 27, 9, 9 * FieldLimit, 0.05},
};

class Income : public testing::TestWithParam<IncomeCase> {};

TEST_P(Income, MatchesThePublishedFigure) {
  const IncomeCase& c = GetParam();
  EXPECT_NEAR(mineralsPerMinute(c.workers, c.fields), c.published, c.published * c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Mining, Income, testing::ValuesIn(incomeCases),
                         [](const testing::TestParamInfo<IncomeCase>& param) { return param.param.name; });

TEST(Income, ExtraWorkersPastThreePerFieldAddNothing) {
  EXPECT_LE(mineralsPerMinute(32, 8), 8 * FieldLimit * 1.01);
}

// Saturation comes near three per field, not before: at two and a half the
// published figure is 520 + 12 x 39 = 988, 86 % of the fields' limit.
TEST(Income, TwoAndAHalfPerFieldStayClearOfTheLimit) {
  EXPECT_LT(mineralsPerMinute(20, 8), 8 * FieldLimit * 0.93);
}

TEST(Income, ASecondWorkerPerFieldAddsLessThanTheFirst) {
  const double one = mineralsPerMinute(8, 8), two = mineralsPerMinute(16, 8);
  EXPECT_LT(two - one, one * 0.75);  // published: 39 against 65
}

// Gas: 37 frames inside, one worker at a time: 8 / 37 x 1,428.6 = 309 a minute,
// reached with three workers (103 each).
TEST(Income, ThreeWorkersSaturateAGeyser) {
  EXPECT_NEAR(gasPerMinute(3), 309, 309 * 0.03);
  EXPECT_NEAR(gasPerMinute(4), 309, 309 * 0.03);
}

}  // namespace
