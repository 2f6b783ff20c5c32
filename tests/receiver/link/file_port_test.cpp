/*
 * Tests reading a file-port header and the listener that takes device connections on that port. A
 * header is two length bytes, high byte first, then that many bytes of JSON. ReadFileHeader pulls
 * it from a ByteSource that may return short reads, and the cases check its result code and the
 * cmd it parsed. The FilePortListener tests start the listener on loopback with a RecordingRole,
 * connect as a device, send a header and any content, half-close, and read whatever comes back.
 * They call Stop before reading the role's recorded fields. Which peers get in is decided by the
 * address predicate given to the listener's constructor.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "link_fakes.h"
#include "receiver/link/file_header_reader.h"
#include "receiver/link/file_port_listener.h"
#include "receiver/link/file_transfer_role.h"

namespace {

// For the 49-byte kUpload the prefix is 0x00 0x31, so the whole header is 51 bytes.
std::string Header(const std::string& json) {
  std::string header = {static_cast<char>(json.size() >> 8), static_cast<char>(json.size() & 0xFF)};
  return header + json;
}

// Hands out the bytes in pieces of at most step bytes.
class PiecewiseSource : public ByteSource {
 public:
  PiecewiseSource(std::string bytes, size_t step) : bytes_(std::move(bytes)), step_(step) {}
  int Read(void* buffer, size_t size) override {
    // n is the smallest of the caller's buffer, step_ and the bytes left. Once at_ reaches the
    // end, Read returns 0, which is how ShortJson runs out of input partway through its JSON.
    const size_t n = std::min({size, step_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<int>(n);
  }

 private:
  std::string bytes_;
  size_t step_;
  size_t at_ = 0;
};

// Holds the input bytes, the read size each Read allows, and the expected result and cmd. PrintTo
// makes gtest print the case name instead of dumping the raw bytes.
struct HeaderCase {
  const char* name;
  std::string bytes;
  size_t step;
  int result;
  int cmd;
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class FileHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(FileHeaderTest, ReadsLengthThenJson) {
  PiecewiseSource source(GetParam().bytes, GetParam().step);
  FileHeader header;
  EXPECT_EQ(ReadFileHeader(source, &header), GetParam().result);
  if (GetParam().result == 0) {
    EXPECT_EQ(header.cmd, GetParam().cmd);
    // Re-encoding the parsed text must give back exactly the input's first text.size()+2 bytes. In
    // WholeHeader this shows that the trailing "file bytes" were not taken into the header.
    EXPECT_EQ(Header(header.text), GetParam().bytes.substr(0, header.text.size() + 2));
  }
}

const std::string kUpload = R"({"act":5,"cmd":1,"filename":"a.txt","filesize":0})";

// NotJson, EmptyHeader and the 1200 '[' bytes (length 0x04 0xB0, read 512 at a time) are all read
// in full and give result 0 but cmd 0. OneLengthByte supplies only one of the two length bytes.
// ShortJson keeps 20 bytes, which is 2 length bytes plus 18 of the 49 announced, so both of these
// give -1.
INSTANTIATE_TEST_SUITE_P(
    Headers, FileHeaderTest,
    testing::Values(HeaderCase{"WholeHeader", Header(kUpload) + "file bytes", 4096, 0, 1},
                    HeaderCase{"ByteByByte", Header(kUpload), 1, 0, 1},
                    HeaderCase{"Download", Header(R"({"cmd":5})"), 3, 0, 5},
                    HeaderCase{"NotJson", Header("cmd 1"), 100, 0, 0},
                    HeaderCase{"EmptyHeader", Header(""), 100, 0, 0},
                    HeaderCase{"NestingBeyondParserLimit", Header(std::string(1200, '[')), 512, 0,
                               0},
                    HeaderCase{"OneLengthByte", std::string(1, '\0'), 100, -1, 0},
                    HeaderCase{"ShortJson", Header(kUpload).substr(0, 20), 7, -1, 0}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// Appends every chunk to a vector owned by RecordingRole, which outlives the sink. AnnouncedSize
// returns the filesize taken from the upload header.
class RecordingUpload : public FileUploadSink {
 public:
  RecordingUpload(int64_t size, std::vector<std::string>* chunks) : size_(size), chunks_(chunks) {}
  void OnChunk(const uint8_t* data, size_t size) override {
    chunks_->emplace_back(reinterpret_cast<const char*>(data), size);
  }
  int64_t AnnouncedSize() const override { return size_; }

 private:
  int64_t size_;
  std::vector<std::string>* chunks_;
};

// The listener calls this role, and the test reads its public fields only after Stop.
class RecordingRole : public FileTransferRole {
 public:
  std::unique_ptr<FileUploadSink> BeginUpload(const std::string& json, uint32_t peer_ip) override {
    Json::Value value;
    ParseDeviceJson(json, &value);
    upload_peer = platform::Ipv4ToText(peer_ip);
    // filesize is 0 for kUpload and 30000 in UploadBytesArriveInOrder.
    return std::make_unique<RecordingUpload>(JsonInt(value, "filesize"), &chunks);
  }
  void ServeDownload(const std::string& json, platform::Socket& connection,
                     const platform::SocketAddress& peer) override {
    download_json = json;
    download_peer = platform::Ipv4ToText(peer.ip);
    // The download test expects exactly these 12 bytes, followed by a close.
    connection.SendAll("file content", 12);
  }

  std::vector<std::string> chunks;
  std::string upload_peer, download_json, download_peer;
};

class FilePortTest : public testing::Test {
 protected:
  void StartWith(FileTransferRole* role) {
    // An ASSERT in a void helper returns only from the helper, so the calling test carries on
    // after a failed Start.
    ASSERT_TRUE(listener_.Start(platform::LoopbackIpv4(), 0, role));
  }
  platform::Socket Connect() {
    platform::Socket device = platform::Socket::Tcp();
    // Start was given port 0, so Port() reports the port that was actually bound. The 10-second
    // receive timeout makes ReadToEnd end with "<timeout>" instead of waiting forever.
    EXPECT_EQ(device.Connect(platform::LoopbackIpv4(), listener_.Port(), 5000), 0);
    device.SetReceiveTimeout(10000);
    return device;
  }
  // Everything the receiver sends until it closes; "<timeout>" if it does
  // not, "<reset>" if it aborts the connection.
  static std::string ReadToEnd(platform::Socket& device) {
    std::string all;
    char buffer[256];
    for (;;) {
      int got = device.Recv(buffer, sizeof buffer);
      // Recv returning 0 means the receiver closed in order. A negative value is told apart by the
      // last socket error.
      if (got == 0) return all;
      if (got < 0)
        return all + (platform::LastSocketError() == platform::kSockErrTimedOut ? "<timeout>"
                                                                                : "<reset>");
      all.append(buffer, static_cast<size_t>(got));
    }
  }

  // The admission predicate lets every peer address in.
  FilePortListener listener_{[](uint32_t) { return true; }};
};

TEST_F(FilePortTest, OtherCommandsAreClosedAtOnce) {
  StartWith(nullptr);
  platform::Socket device = Connect();
  // cmd 2 matches neither the upload header (cmd 1) nor the download header (cmd 5), so the test
  // expects a close with no bytes sent.
  const std::string header = Header(R"({"act":5,"cmd":2})");
  ASSERT_TRUE(device.SendAll(header.data(), header.size()));
  EXPECT_EQ(ReadToEnd(device), "");
}

TEST_F(FilePortTest, UploadsAreClosedWhileNoRoleIsRegistered) {
  // Clears any role registered earlier in the process, and Start also gets nullptr, so an upload
  // finds no role at all.
  SetFileTransferRole(nullptr);
  StartWith(nullptr);
  platform::Socket device = Connect();
  const std::string header = Header(kUpload);
  ASSERT_TRUE(device.SendAll(header.data(), header.size()));
  EXPECT_EQ(ReadToEnd(device), "");
}

TEST_F(FilePortTest, EmptyFileCompletesWhenTheDeviceCloses) {
  RecordingRole role;
  StartWith(&role);
  platform::Socket device = Connect();
  const std::string header = Header(kUpload);
  ASSERT_TRUE(device.SendAll(header.data(), header.size()));
  ::shutdown(device.Fd(), SHUT_WR);
  EXPECT_EQ(ReadToEnd(device), "");
  listener_.Stop();
  EXPECT_EQ(role.upload_peer, "127.0.0.1");
  // With filesize 0, the half-close alone ends the upload, and the sink gets exactly one empty
  // chunk.
  EXPECT_EQ(role.chunks, std::vector<std::string>{""});
}

TEST_F(FilePortTest, UploadBytesArriveInOrder) {
  RecordingRole role;
  StartWith(&role);
  platform::Socket device = Connect();
  std::string content(30000, 'x');
  // The letters cycle a to z, so a reordered, lost or repeated chunk changes the joined result.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  const std::string message = Header(R"({"act":5,"cmd":1,"filesize":30000})") + content;
  ASSERT_TRUE(device.SendAll(message.data(), message.size()));
  ::shutdown(device.Fd(), SHUT_WR);
  EXPECT_EQ(ReadToEnd(device), "");
  listener_.Stop();
  std::string received;
  for (const auto& chunk : role.chunks) {
    // 30000 bytes arrive as several chunks, each non-empty and no larger than kChunkSize.
    EXPECT_LE(chunk.size(), FilePortListener::kChunkSize);
    EXPECT_FALSE(chunk.empty());
    received += chunk;
  }
  EXPECT_EQ(received, content);
}

TEST_F(FilePortTest, DownloadIsServedOverTheConnection) {
  RecordingRole role;
  StartWith(&role);
  platform::Socket device = Connect();
  const std::string json = R"({"act":5,"cmd":5,"filename":"a.txt","startposition":0})";
  const std::string header = Header(json);
  ASSERT_TRUE(device.SendAll(header.data(), header.size()));
  EXPECT_EQ(ReadToEnd(device), "file content");
  listener_.Stop();
  EXPECT_EQ(role.download_json, json);
  EXPECT_EQ(role.download_peer, "127.0.0.1");
}

TEST_F(FilePortTest, StopEndsConnectionsThatWaitForTheirHeader) {
  RecordingRole role;
  StartWith(&role);
  platform::Socket device = Connect();
  // Sends only one of the two length bytes, so the connection is still waiting for its header when
  // Stop runs. Either a close or a reset counts as ended.
  ASSERT_TRUE(device.SendAll("\x00", 1));
  listener_.Stop();
  EXPECT_THAT(ReadToEnd(device), testing::AnyOf("", "<reset>"));
}

}  // namespace

namespace {

TEST(FilePortAdmission, UnpairedAddressGetsNothingAndNoRoleIsCalled) {
  RecordingRole role;
  // The predicate refuses every address, so the role must stay untouched and Recv must give 0 or
  // an error.
  FilePortListener listener([](uint32_t) { return false; });
  ASSERT_TRUE(listener.Start(platform::LoopbackIpv4(), 0, &role));
  platform::Socket stranger = platform::Socket::Tcp();
  ASSERT_EQ(stranger.Connect(platform::LoopbackIpv4(), listener.Port(), 5000), 0);
  const std::string header =
      Header(R"({"act":5,"cmd":5,"filename":"a.txt","startposition":0})");
  stranger.SendAll(header.data(), header.size());  // may meet the close already
  stranger.SetReceiveTimeout(5000);
  char buffer[64];
  EXPECT_LE(stranger.Recv(buffer, sizeof buffer), 0);
  listener.Stop();
  EXPECT_TRUE(role.download_json.empty());
  EXPECT_TRUE(role.chunks.empty());
}

}  // namespace
