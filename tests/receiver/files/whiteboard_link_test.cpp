/*
 * Tests WhiteboardLink, which sends requests to a whiteboard program over TCP and reads one answer
 * per connection. FakeWhiteboard answers with the bytes it is given and records the frames each
 * connection sent. Every exchange seen here carries three frames: an opening frame with code 1,
 * the request frame, and a closing frame with code 2. A query answered with code 20 gives the
 * number in the first Paras entry, another code is itself the result, and malformed, oversized or
 * missing answers give 0. Whether the whiteboard runs is decided by process name alone.
 */
#include <chrono>
#include <gtest/gtest.h>

#include "fake_whiteboard.h"
#include "receiver/control/whiteboard_link.h"

namespace {

const uint32_t kLoopbackIp = htonl(INADDR_LOOPBACK);

// Asserts that one connection sent exactly three frames, in this order: opening frame, the given
// request, closing frame with empty Paras.
void ExpectFramed(const std::vector<WhiteboardFrame>& frames, int code, const std::string& json) {
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].code, 1);
  EXPECT_EQ(frames[0].json, R"({"Paras":["Velaport"]})");
  EXPECT_EQ(frames[1].code, code);
  EXPECT_EQ(frames[1].json, json);
  EXPECT_EQ(frames[2].code, 2);
  EXPECT_EQ(frames[2].json, R"({"Paras":[]})");
}

TEST(WhiteboardLink, QueryAnswersTheWhiteboardsNumber) {
  FakeWhiteboard fake(FakeWhiteboard::AnswerFrame(20, R"({"Paras":["1"]})"));
  WhiteboardLink link(kLoopbackIp, fake.Port(), "no-such-program");
  // The answer frame's Paras ["1"] is parsed into the returned 1.
  EXPECT_EQ(link.QueryWhiteboard(), 1);
  auto exchanges = fake.Exchanges();
  ASSERT_EQ(exchanges.size(), 1u);
  ExpectFramed(exchanges[0], 21, R"({"Paras":["Velaport"]})");
}

TEST(WhiteboardLink, RequestsAreFramedWithOpeningAndClosing) {
  FakeWhiteboard fake({});
  WhiteboardLink link(kLoopbackIp, fake.Port(), "no-such-program");
  EXPECT_EQ(link.OpenInWhiteboard("/home/a user/Velaport/dev/报告.pdf"), 1);
  EXPECT_TRUE(link.SendWhiteboardRequest(60, "/r/1.mp4"));
  auto exchanges = fake.Exchanges();
  ASSERT_EQ(exchanges.size(), 2u);
  ExpectFramed(exchanges[0], 65, R"({"Paras":["/home/a user/Velaport/dev/报告.pdf"]})");
  ExpectFramed(exchanges[1], 60, R"({"Paras":["/r/1.mp4"]})");
}

struct AnswerCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int result;
};

TEST(WhiteboardLink, AnswersThatDoNotFitOrDoNotParseGiveZero) {
  std::vector<uint8_t> long_answer =
      FakeWhiteboard::AnswerFrame(20, R"({"Paras":["1"],"pad":")" + std::string(240, 'x') + "\"}");
  // The padding is sized so that the whole frame is 260 bytes, which the next line asserts. This
  // answer still parses to 7, while the longer one above gives 0.
  std::vector<uint8_t> exactly_256 = FakeWhiteboard::AnswerFrame(
      20, R"({"Paras":["7"],"p":")" + std::string(256 - 4 - 22, 'x') + "\"}");
  ASSERT_EQ(exactly_256.size(), 260u);
  const AnswerCase cases[] = {
      {"OverBuffer", long_answer, 0},
      {"ExactlyTheBuffer", exactly_256, 7},
      {"OtherCodeIsTheAnswer", FakeWhiteboard::AnswerFrame(33, ""), 33},
      {"ZeroLength", {0, 0, 0, 0}, 0},
      {"ShortLength", {2, 0, 0, 0, 20, 0}, 0},
      {"NotJson", FakeWhiteboard::AnswerFrame(20, "{{{"), 0},
      {"NotText", FakeWhiteboard::AnswerFrame(20, R"({"Paras":[5]})"), 0},
      {"EmptyParas", FakeWhiteboard::AnswerFrame(20, R"({"Paras":[]})"), 0},
      {"Nothing", {}, 0},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWhiteboard fake(c.bytes);
    WhiteboardLink link(kLoopbackIp, fake.Port(), "no-such-program");
    EXPECT_EQ(link.QueryWhiteboard(), c.result);
  }
}

TEST(WhiteboardLink, WithoutWhiteboardTheQueryGivesZeroAtOnce) {
  platform::Socket probe = platform::Socket::Tcp();
  // Binding to port 0 and closing yields a port that was just free, so connecting is refused at
  // once. The 2 s bound shows that no call waits on a timeout.
  probe.Bind(kLoopbackIp, 0);
  const uint16_t unused = probe.LocalAddress().port;
  probe.Close();
  WhiteboardLink link(kLoopbackIp, unused, "no-such-program");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.QueryWhiteboard(), 0);
  EXPECT_EQ(link.OpenInWhiteboard("/x"), 0);
  EXPECT_FALSE(link.SendWhiteboardRequest(73, "Velaport"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(link.IsWhiteboardRunning());
}

TEST(WhiteboardLink, RunningIsAProcessOfThatExactName) {
  // The test program itself is a running process of its own name.
  WhiteboardLink self(kLoopbackIp, 1, "receiver_files_tests");
  EXPECT_TRUE(self.IsWhiteboardRunning());
  // The process name is matched case-sensitively.
  WhiteboardLink other_case(kLoopbackIp, 1, "Receiver_files_tests");
  EXPECT_FALSE(other_case.IsWhiteboardRunning());
}

}  // namespace
