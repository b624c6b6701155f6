// What a bot says of its failure reaches the summary as one line of valid
// UTF-8, whatever bytes it gave: the JSON writer refuses anything else, which
// would leave the match with no summary at all.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "host/match_play.h"

namespace {

TEST(PrintableText, KeepsWholeCharactersOnOneLineAndMarksTheRest) {
  const struct {
    const char* name;
    std::string given, printed;
  } cases[] = {
      {"ascii", "the bot gave up", "the bot gave up"},
      {"lines", "forged\nresult: player 1 wins\r\t", "forged result: player 1 wins  "},
      {"delete",
       "a\x7f"
       "b",
       "a b"},
      {"two_and_four_bytes", "caf\xc3\xa9 \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xf0\x9f\x8e\xae"},
      {"stray_bytes",
       "\xff\x80"
       "x",
       "??x"},
      {"cut_off", "caf\xc3", "caf?"},
      {"overlong", "\xc0\xaf \xe0\x80\xaf", "?? ???"},
      {"surrogate", "\xed\xa0\x80", "???"},
      {"past_the_last", "\xf4\x90\x80\x80", "????"},
  };
  for (const auto& c : cases) {
    const std::string printed = host::printableText(c.given);
    EXPECT_EQ(printed, c.printed) << c.name;
    EXPECT_NO_THROW((void)nlohmann::json(printed).dump()) << c.name;
  }
}

}  // namespace
