// Requests against a server of the test's own on a loopback port: normal
// answers, and servers that never answer or trickle, which must end within
// the limits instead of hanging.
#include "platform/http.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time on the steady clock, in fractional seconds, so the timing checks below are not
// upset if the wall clock is changed during a test.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The stall limit is left at zero so that, in the silent-server test, only the 3 s whole-transfer
// limit is expected to end the request; that test checks for at least 2.5 s.
platform::HttpLimits Short() {
  platform::HttpLimits limits;
  limits.connect_ms = 2000;
  limits.total_ms = 3000;
  limits.stall_ms = 0;
  return limits;
}

TEST(HttpTest, GetDeliversTheBodyAndStatus) {
  TempDir root;
  // The trailing "end" makes a body that is cut short or shifted fail the comparison, not just one
  // of the wrong length.
  WriteBytes(root.File("a.bin"), std::string(300000, 'x') + "end");
  HttpTestServer server(root.Path());
  std::string body;
  auto response = platform::HttpGetToString(server.BaseUrl() + "a.bin", Short(), &body);
  EXPECT_EQ(response.result, 0);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(body, std::string(300000, 'x') + "end");
}

// A 404 is still a finished transfer: result reports the transport and stays 0, while status
// carries the server's answer and the body holds its error page.
TEST(HttpTest, MissingFileGivesTheErrorPageAnd404) {
  TempDir root;
  HttpTestServer server(root.Path());
  std::string body;
  auto response = platform::HttpGetToString(server.BaseUrl() + "none", Short(), &body);
  EXPECT_EQ(response.result, 0);  // the transfer itself completed
  EXPECT_EQ(response.status, 404);
  EXPECT_NE(body.find("404 Not Found"), std::string::npos);
}

// Requests on one HttpConnection share one connection, an error page and a
// body refused by its cap included; requests of their own each open one.
TEST(HttpTest, AConnectionCarriesItsRequestsOnOneConnection) {
  TempDir root;
  WriteBytes(root.File("a"), "first");
  WriteBytes(root.File("b"), std::string(100000, 'b'));
  HttpTestServer server(root.Path());
  platform::HttpConnection connection;
  // The default cap of 1u << 20 (1048576 bytes) is far above the 100000-byte file, so only the
  // explicit 1000 below refuses a body; every call goes through the same connection object.
  auto get = [&](const std::string& name, uint64_t cap = 1u << 20) {
    std::string body;
    platform::HttpLimits limits = Short();
    limits.max_body_bytes = cap;
    auto response = connection.Get(server.BaseUrl() + name, limits, [&](const char* d, size_t n) {
      body.append(d, n);
      return true;
    });
    return std::make_pair(response, body);
  };
  EXPECT_EQ(get("a").second, "first");
  // The error page is read to its end, so the connection stays usable and the count below is still
  // one.
  EXPECT_EQ(get("none").first.status, 404);
  EXPECT_EQ(get("b").second, std::string(100000, 'b'));
  EXPECT_EQ(server.Connections(), 1u);
  // A refused body ends that connection; the next request opens another.
  EXPECT_EQ(get("b", 1000).first.result, platform::kHttpWriteError);
  EXPECT_EQ(get("a").second, "first");
  // The connection that refused the body was closed, so the request after it needed a second one.
  EXPECT_EQ(server.Connections(), 2u);
  std::string body;
  // Each standalone request opens its own connection, so two more bring the count from 2 to 4.
  platform::HttpGetToString(server.BaseUrl() + "a", Short(), &body);
  platform::HttpGetToString(server.BaseUrl() + "a", Short(), &body);
  EXPECT_EQ(server.Connections(), 4u);
}

// The server is started and destroyed in an inner scope, so the port is known and nothing listens
// on it any more.
TEST(HttpTest, RefusedConnectionFailsAtOnce) {
  uint16_t port;
  {
    TempDir root;
    HttpTestServer server(root.Path());
    port = server.Port();
  }
  std::string body;
  auto start = Clock::now();
  auto response = platform::HttpGetToString(
      "http://127.0.0.1:" + std::to_string(port) + "/x", Short(), &body);
  EXPECT_NE(response.result, 0);
  // -1 is what an empty URL gives (see the last test), so a refused connect must report a
  // different failure code.
  EXPECT_NE(response.result, -1);
  // The bound leaves half a second over the 2 s connect limit.
  EXPECT_LT(SecondsSince(start), 2.5);
}

// At least 2.5 s shows the request waited for the 3 s whole-transfer limit instead of failing
// early; under 20 s shows it did not hang.
TEST(HttpTest, ServerThatNeverAnswersEndsAtTheWholeTransferLimit) {
  TempDir root;
  HttpTestServer server(root.Path(), HttpTestServer::Mode::kSilent);
  std::string body;
  auto start = Clock::now();
  auto response = platform::HttpGetToString(server.BaseUrl() + "Release.txt", Short(), &body);
  double took = SecondsSince(start);
  EXPECT_EQ(response.result, platform::kHttpTimedOut);
  EXPECT_GE(took, 2.5);
  EXPECT_LT(took, 20.0);
  EXPECT_TRUE(body.empty());
}

// The total limit is 60 s and the stall limit 2 s, so finishing under 30 s shows the stall limit
// ended the transfer.
TEST(HttpTest, TricklingServerEndsAtTheStallLimitBeforeTheWholeLimit) {
  TempDir root;
  HttpTestServer server(root.Path(), HttpTestServer::Mode::kTrickle);
  platform::HttpLimits limits;
  limits.connect_ms = 2000;
  limits.total_ms = 60000;
  limits.stall_ms = 2000;
  std::string body;
  auto start = Clock::now();
  auto response = platform::HttpGetToString(server.BaseUrl() + "big", limits, &body);
  double took = SecondsSince(start);
  EXPECT_EQ(response.result, platform::kHttpTimedOut);
  EXPECT_LT(took, 30.0);
  EXPECT_LT(body.size(), 60u);  // a byte a second
}

// A cap of 50000 against a 100000-byte file gives the same code as a refusing sink, and no more
// than the cap is ever stored.
TEST(HttpTest, BodyBeyondItsCapIsRefused) {
  TempDir root;
  WriteBytes(root.File("big"), std::string(100000, 'y'));
  HttpTestServer server(root.Path());
  auto limits = Short();
  limits.max_body_bytes = 50000;
  std::string body;
  auto response = platform::HttpGetToString(server.BaseUrl() + "big", limits, &body);
  EXPECT_EQ(response.result, platform::kHttpWriteError);
  EXPECT_LE(body.size(), 50000u);
}

// The sink refuses its first chunk; exactly one call shows the transfer stops there although
// 1000000 bytes were on offer.
TEST(HttpTest, SinkThatRefusesAbortsTheTransfer) {
  TempDir root;
  WriteBytes(root.File("big"), std::string(1000000, 'y'));
  HttpTestServer server(root.Path());
  size_t calls = 0;
  auto response = platform::HttpGet(server.BaseUrl() + "big", Short(), [&](const char*, size_t) {
    ++calls;
    return false;
  });
  EXPECT_EQ(response.result, platform::kHttpWriteError);
  EXPECT_EQ(calls, 1u);
}

TEST(HttpTest, PostSendsTheBodyAndReadsTheAnswer) {
  TempDir root;
  HttpTestServer server(root.Path());
  std::string body(5000, 'p');
  // A NUL and a \x01 byte at the end check that the body is sent by its length, not as a C string;
  // the test server echoes it back as the answer.
  body += std::string("\0\x01", 2);
  std::string answer;
  auto response =
      platform::HttpPost(server.BaseUrl() + "report", body, "text/plain", Short(), &answer);
  EXPECT_EQ(response.result, 0);
  EXPECT_EQ(response.status, 200);
  ASSERT_EQ(server.PostBodies().size(), 1u);
  EXPECT_EQ(server.PostBodies()[0], body);
  EXPECT_EQ(answer, body);
}

// HEAD has no body to deliver, so only the status is compared.
TEST(HttpTest, HeadReportsTheStatusOnly) {
  TempDir root;
  WriteBytes(root.File("here"), "abc");
  HttpTestServer server(root.Path());
  EXPECT_EQ(platform::HttpHead(server.BaseUrl() + "here", Short()).status, 200);
  EXPECT_EQ(platform::HttpHead(server.BaseUrl() + "gone", Short()).status, 404);
}

TEST(HttpTest, OnlyHttpIsSpoken) {
  TempDir root;
  WriteBytes(root.File("secret"), "abc");
  std::string body;
  auto response = platform::HttpGetToString("file://" + root.File("secret"), Short(), &body);
  EXPECT_NE(response.result, 0);
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(platform::HttpGetToString("", Short(), &body).result, -1);
}

}  // namespace
