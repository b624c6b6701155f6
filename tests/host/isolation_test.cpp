// Isolation changes nothing a bot does: the same match played with each bot in
// a sandboxed process of its own and with both inside the match's process.

#include <gtest/gtest.h>

#include "cli/match_command.h"

namespace {

TEST(Isolation, PlaysTheSameMatchAsTrustedBots) {
  // Both races, so that unit events, morphs and fights come into it.
  for (const bool zergFirst : {false, true}) {
    host::MatchOptions options;
    options.progress = false;
    options.maxFrames = 6000;
    if (zergFirst) std::swap(options.race[0], options.race[1]);
    const host::MatchSummary isolated = cli::runMatch(options, nullptr);
    options.trusted = true;
    const host::MatchSummary trusted = cli::runMatch(options, nullptr);
    EXPECT_GT(isolated.orders, 100u);
    EXPECT_EQ(isolated.orders, trusted.orders);
    EXPECT_EQ(isolated.orderDigest, trusted.orderDigest);
    EXPECT_EQ(isolated.result, trusted.result);
    EXPECT_EQ(isolated.frames, trusted.frames);
  }
}

}  // namespace
