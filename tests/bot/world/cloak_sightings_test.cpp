/*
 * Checks the life of cloak sightings, a map from position to the frame of the last mark: marking,
 * merging, expiry, clearing and nearest lookup. The fixture gives each test an empty map and a
 * session whose frame the test sets by hand.
 */
#include "world/cloak_sightings.h"

#include <gtest/gtest.h>

#include "tests/support/scenario_harness.h"

namespace {

using BWAPI::Position;

class CloakSightingsTest : public ::testing::Test {
 protected:
  vtest::ScenarioSession session{R"({"units": [], "run": []})"};
  CloakSightings sightings;

  void atFrame(int frame) { session.world().frame = frame; }
  void mark(Position p, int frame) {
    // The frame must be set first, since the mark is stamped with the game's current frame.
    atFrame(frame);
    markCloakSighting(p, sightings, session.game());
  }
};

TEST_F(CloakSightingsTest, MarksWithinMergeRadiusRestampTheExistingSpot) {
  mark({100, 100}, 8);
  mark({300, 100}, 16);  // 200 pixels away
  EXPECT_EQ(sightings, (CloakSightings{{{100, 100}, 16}}));
  mark({356, 100}, 24);  // 256 pixels from (100, 100): a spot of its own
  EXPECT_EQ(sightings, (CloakSightings{{{100, 100}, 16}, {{356, 100}, 24}}));
  // Restamps the nearest spot, not the first one within range.
  mark({300, 100}, 32);
  EXPECT_EQ(sightings, (CloakSightings{{{100, 100}, 16}, {{356, 100}, 32}}));
}

TEST_F(CloakSightingsTest, SpotsExpireAtSeventyFiveFrames) {
  struct Case {
    int frame;
    bool kept;
  };
  // The spot is stamped 5: at frame 79 its age is 74 and it stays, at 80 it is 75 and goes.
  for (const Case c : {Case{40, true}, Case{79, true}, Case{80, false}}) {
    sightings = {{{500, 500}, 5}};
    atFrame(c.frame);
    expireCloakSightings(sightings, session.game());
    EXPECT_EQ(sightings.size(), c.kept ? 1u : 0u) << "frame " << c.frame;
  }
}

TEST_F(CloakSightingsTest, ClearingErasesOnlySpotsStrictlyWithinRange) {
  // (-100, -100) is about 141 pixels from the origin, so it is erased too.
  sightings = {{{255, 0}, 1}, {{256, 0}, 1}, {{0, 255}, 1}, {{-100, -100}, 1}};
  clearCloakSightingsNear(sightings, {0, 0});
  EXPECT_EQ(cloakSightingSpots(sightings), SpotSet{Position(256, 0)});
}

TEST_F(CloakSightingsTest, NearestSighting) {
  // With no sightings the query point itself comes back.
  EXPECT_EQ(nearestCloakSighting(sightings, {70, 80}), Position(70, 80));
  sightings = {{{100, 0}, 1}, {{0, 100}, 1}, {{500, 500}, 1}};
  EXPECT_EQ(nearestCloakSighting(sightings, {400, 400}), Position(500, 500));
  // Equally near: the first in x-then-y order.
  EXPECT_EQ(nearestCloakSighting(sightings, {0, 0}), Position(0, 100));
}

}  // namespace
