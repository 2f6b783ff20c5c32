/*
 * Checks the parsing of the kernel's aggregate CPU line and of os-release text, then that the live
 * readers return something.
 */
#include <gtest/gtest.h>

#include "platform/os_name.h"
#include "platform/processor_times.h"

namespace {

// user is 10+2 = 12 and idle is 400+5 = 405; kernel is 30+6+7+8 plus that idle, 456, and the last
// two fields are not used.
TEST(ProcessorTimesTest, KernelTimeIncludesIdleAsTheSamplerExpects) {
  platform::ProcessorTimes t;
  ASSERT_TRUE(platform::ParseProcessorTimes(
      "cpu  10 2 30 400 5 6 7 8 9 1\ncpu0 1 1 1 1 1 1 1 1 1 1\n", &t));
  EXPECT_EQ(t.user, 12u);
  EXPECT_EQ(t.idle, 405u);
  EXPECT_EQ(t.kernel, 30u + 6 + 7 + 8 + 405);
  // Old kernels list only four fields.
  ASSERT_TRUE(platform::ParseProcessorTimes("cpu 1 2 3 4\n", &t));
  // With four fields, kernel is system 3 plus idle 4.
  EXPECT_EQ(t.kernel, 7u);
  for (const char* bad : {"", "cpu0 1 2 3 4", "cpu 1 2", "intr 1 2 3 4"})
    EXPECT_FALSE(platform::ParseProcessorTimes(bad, &t)) << bad;
  EXPECT_TRUE(platform::GetProcessorTimes(&t));
  EXPECT_GT(t.kernel + t.user, 0u);
}

// PRETTY_NAME wins over NAME; otherwise NAME and VERSION are joined by a space, with single quotes
// and escaped quotes handled, and text without '=' gives an empty name.
TEST(OsNameTest, PrettyNameElseNameAndVersion) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
       "(bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Foo\nVERSION='1 (a\"b)'\n", "Foo 1 (a\"b)"},
      {"# comment\nPRETTY_NAME=\"quote \\\" inside\"\n", "quote \" inside"},
      {"NAME=Only\n", "Only"},
      {"garbage without equals\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ParseOsReleaseName(c.text), c.name) << c.text;
  EXPECT_FALSE(platform::OperatingSystemName().empty());
}

}  // namespace
