/*
 * Runs ParseReceiverOptions once per table entry below and compares its to_tray and headless flags
 * with the expected ones.
 */
#include "receiver/core/receiver_options.h"

#include <gtest/gtest.h>

namespace {

// One command line and the two flags it must yield. An empty args list expects both flags false.
struct OptionsCase {
  std::vector<std::string> args;
  bool to_tray;
  bool headless;
};

// Lets gtest label each parameterised case by its arguments, so a failure shows which command line
// broke.
void PrintTo(const OptionsCase& c, std::ostream* os) {
  *os << "[";
  for (const std::string& arg : c.args) *os << " " << arg;
  *os << " ]";
}

class ReceiverOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

// "-toTray" counts anywhere in the command line, even inside a word, and
// only in this spelling; "--headless" only as a whole argument.
TEST_P(ReceiverOptionsTest, TrayAnywhereInTheCommandLineHeadlessExactly) {
  const ReceiverOptions options = ParseReceiverOptions(GetParam().args);
  EXPECT_EQ(options.to_tray, GetParam().to_tray);
  EXPECT_EQ(options.headless, GetParam().headless);
}

// The sixth case is one argument with a quoted path followed by -toTray, so the match is found
// inside a single argument. The seventh shows that --headless embedded in a longer word does not
// count.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ReceiverOptionsTest,
    ::testing::Values(OptionsCase{{}, false, false},
                      OptionsCase{{"-toTray"}, true, false},
                      OptionsCase{{"a", "-toTray", "b"}, true, false},
                      OptionsCase{{"-totray", "toTray", "-TOTRAY"}, false, false},
                      OptionsCase{{"-toTrayX"}, true, false},
                      OptionsCase{{"\"C:/x y/Velaport\" -toTray"}, true, false},
                      OptionsCase{{"--headlessly", "x--headless"}, false, false},
                      OptionsCase{{"x", "--headless", "-toTray"}, true, true}));

}  // namespace
