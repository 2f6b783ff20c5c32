/*
 * Checks how one usage report is turned into the stored line. UsageReportJson must give compact
 * JSON with sorted keys, raw UTF-8 and a final line feed. EncryptUsageReport must give a single
 * Base64 line that the openssl command-line tool decrypts back to the input. UsageTimeText must
 * write local time with zero padding. SmallReport supplies the fixed report the JSON tests start
 * from.
 */
#include "receiver/stats/usage_report.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include "usage_decrypt.h"

namespace {

// Each entry is given in operate, content, number, runtime order, as the expected JSON in the next
// test shows.
UsageReport SmallReport() {
  UsageReport report;
  report.product_name = "Velaport";
  report.edition = "universal";
  report.version = "2.5.1";
  report.system = "Debian GNU/Linux 12 (bookworm)";
  report.machine = "3c97e1a2ff";
  report.start_time = "2026-12-12 09:05:03";
  report.end_time = "2026-12-12 10:00:00";
  report.entries = {{"PCResolution", "1920*1080", "", ""}, {"MirrorAction", "", "", "4000ms"}};
  return report;
}

// The keys come out in alphabetical order at every level, with no spaces. The four fields of each
// item follow that order too.
TEST(UsageReportTest, JsonIsCompactSortedAndEndsWithALineFeed) {
  EXPECT_EQ(
      UsageReportJson(SmallReport()),
      R"j({"behaviourlogInfos":[{"customerInfo":"3c97e1a2ff","endTime":"2026-12-12 10:00:00",)j"
      R"j("logInfoItems":[{"content":"1920*1080","number":"","operate":"PCResolution",)j"
      R"j("runtime":""},{"content":"","number":"","operate":"MirrorAction","runtime":"4000ms"}],)j"
      R"j("os":"Debian GNU/Linux 12 (bookworm)","softName":"Velaport","softVersion":"universal",)j"
      R"j("startTime":"2026-12-12 09:05:03","versionNum":"2.5.1"}],"protocolVersion":"V1"})j"
      "\n");
}

// The Chinese text must appear as raw UTF-8 bytes and not as escapes, while the embedded quotes
// must become backslash escapes.
TEST(UsageReportTest, NonAsciiTextStaysUtf8AndQuotesAreEscaped) {
  UsageReport report = SmallReport();
  report.system = "系统 \"x\"";
  const std::string json = UsageReportJson(report);
  EXPECT_NE(json.find(R"("os":"系统 \"x\"")"), std::string::npos) << json;
}

// Lengths around the cipher's 16-byte block: PKCS #7 always adds 1..16 bytes.
TEST(UsageReportTest, OpensslReadsTheEncryptedLineBack) {
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 5000u}) {
    const std::string plain(length, 'a');
    const std::string line = EncryptUsageReport(plain);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.size(), (length / 16 + 1) * 16 / 3 * 4 + ((length / 16 + 1) * 16 % 3 ? 4 : 0));
    if (length > 0) {
      // Length 0 is skipped here because DecryptWithOpenssl returns an empty string on refusal, so
      // an empty plain text could not be told apart from a failure.
      EXPECT_EQ(DecryptWithOpenssl(line), plain) << "length " << length;
    }
  }
}

// The 3000 identical entries make the Base64 text thousands of characters long. It must still
// contain no CR or LF, because the decrypting side reads it with -A as one unbroken line.
TEST(UsageReportTest, ALongReportIsOneLineThatDecryptsToItsJson) {
  UsageReport report = SmallReport();
  report.entries.assign(3000, UsageEntry{"Delay", "42ms", "", ""});
  const std::string json = UsageReportJson(report);
  const std::string line = EncryptUsageReport(json);
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(DecryptWithOpenssl(line), json);
}

TEST(UsageReportTest, TimesAreLocalWithLeadingZeros) {
  std::tm moment{};
  moment.tm_year = 2026 - 1900;
  moment.tm_mon = 0;
  moment.tm_mday = 2;
  moment.tm_hour = 3;
  moment.tm_min = 4;
  moment.tm_sec = 5;
  // With -1, mktime decides daylight saving itself, so the round trip through local time gives
  // back the same wall-clock fields.
  moment.tm_isdst = -1;
  // Each field below ten must be padded to two digits.
  EXPECT_EQ(UsageTimeText(std::mktime(&moment)), "2026-01-02 03:04:05");
}

}  // namespace
