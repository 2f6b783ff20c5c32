/*
 * Tests VPDisplayActionProcessor against fakes. JSON act 7 commands go in through
 * ProcessJsonCommand: cmd 1 starts, cmd 2 stops and cmd 3 sets the rotation. They drive a
 * FakeDisplay, and replies are recorded by FakeSender. Chunks sent to the stream port, each a
 * 4-byte big-endian length followed by its bytes, end up in a QueueSink. FakeDisplay and QueueSink
 * share one ChunkQueue: the display's Start clears it on success and its Stop aborts it, so a
 * reader blocked on a full queue is released. The last two tests use the real VPVideoDisplay
 * singleton and put back what they change.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "common/device_json.h"
#include "platform/socket.h"
#include "receiver/media/vp_display_action_processor.h"
#include "receiver/media/vp_video_display.h"

namespace {

using namespace std::chrono_literals;

// This limits WaitAttempts and the asynchronous stop, so a hang fails the test instead of stalling
// it.
constexpr auto kDeadline = 10s;

struct Reply {
  std::string json;
  std::string address;
};

// The mutex guards the list between replies sent from processor threads and reads from the test
// thread. Replies() returns a copy.
class FakeSender : public JsonReplySender {
 public:
  int SendReply(const std::string& json, const std::string& address) override {
    std::lock_guard lock(lock_);
    replies_.push_back({json, address});
    return 0;
  }
  std::vector<Reply> Replies() {
    std::lock_guard lock(lock_);
    return replies_;
  }

 private:
  std::mutex lock_;
  std::vector<Reply> replies_;
};

// Records what the processor asks of the display; its stop aborts the sink,
// as the real display's stop aborts its chunk queue.
class FakeDisplay : public MirrorDisplay {
 public:
  // queue_ is the sink's queue, which the display does not own. Start clears it and Stop aborts
  // it, as in the real display.
  explicit FakeDisplay(ChunkQueue* queue) : queue_(queue) {}
  void SetConfiguredSize(int32_t width, int32_t height) override {
    width_ = width;
    height_ = height;
  }
  void SetRotation(int32_t rotation) override { rotation_ = rotation; }
  // on_start_ runs before the outcome is decided, so a test can observe the processor from inside
  // Start. The queue is cleared only when the start succeeds.
  bool Start() override {
    ++starts_;
    if (on_start_) on_start_();
    if (start_result_) queue_->Clear();
    return start_result_;
  }
  void Stop() override {
    ++stops_;
    queue_->Abort();
  }

  ChunkQueue* queue_;
  // rotation_ starts at -1 so that SetRotation(0) can be told apart from no call.
  int32_t width_ = 0, height_ = 0, rotation_ = -1;
  int starts_ = 0, stops_ = 0;
  bool start_result_ = true;
  std::function<void()> on_start_;
};

// The chunk queue as the sink, with a capacity the test chooses.
class QueueSink : public ChunkSink {
 public:
  explicit QueueSink(size_t capacity) : queue_(capacity) {}
  // The push comes first and may block while the queue is full. The attempt is counted and waiters
  // are woken only after Push returns, whatever it returned, so WaitAttempts(n) means that n
  // pushes have finished.
  int PushChunk(std::unique_ptr<EncodedChunk> chunk) override {
    int pushed = queue_.Push(std::move(chunk));
    std::lock_guard lock(lock_);
    ++attempts_;
    changed_.notify_all();
    return pushed;
  }
  // Returns false if fewer than n attempts finish within kDeadline.
  bool WaitAttempts(int n) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, kDeadline, [&] { return attempts_ >= n; });
  }
  // Waits up to 10000 ms. The pointer starts empty and is returned as PopFor left it, so callers
  // check it.
  std::unique_ptr<EncodedChunk> Take() {
    std::unique_ptr<EncodedChunk> chunk;
    queue_.PopFor(chunk, 10000);
    return chunk;
  }

  ChunkQueue queue_;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int attempts_ = 0;
};

// peer_ip is the address the processor replies to; it defaults to 127.0.0.1.
JsonCommand Command(const std::string& text, const char* peer = "127.0.0.1") {
  JsonCommand command;
  platform::TextToIpv4(peer, &command.peer_ip);
  ParseDeviceJson(text, &command.value);
  return command;
}

// A reply is expected to be exactly the JSON text of MakeCommand(7, cmd), for example ReplyText(2)
// for a stop.
std::string ReplyText(int cmd) { return DeviceJsonText(MakeCommand(7, cmd)); }

// EXPECT rather than ASSERT lets the socket be returned even when the connect fails.
platform::Socket ConnectStream(uint16_t port) {
  platform::Socket socket = platform::Socket::Tcp();
  EXPECT_EQ(socket.Connect(platform::LoopbackIpv4(), port, 5000), 0);
  return socket;
}

// The length goes first, most significant byte first: "first" gives 00 00 00 05 then its five
// bytes. An empty chunk sends the prefix alone. A failed ASSERT here returns only from this
// helper.
void SendChunk(platform::Socket& socket, const std::string& bytes) {
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  const uint8_t prefix[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  ASSERT_TRUE(socket.SendAll(prefix, 4));
  if (n) {
    ASSERT_TRUE(socket.SendAll(bytes.data(), bytes.size()));
  }
}

std::string Bytes(const EncodedChunk& chunk) {
  return std::string(reinterpret_cast<const char*>(chunk.data.get()), chunk.length);
}

// Declaration order matters. sink_ must exist before display_ takes its queue, and processor_,
// built from all three, comes last and so is destroyed first.
class DisplayActionProcessorTest : public ::testing::Test {
 protected:
  QueueSink sink_{500};
  FakeDisplay display_{&sink_.queue_};
  FakeSender sender_;
  VPDisplayActionProcessor processor_{display_, sink_, sender_, 0, [](uint32_t) { return true; }};

  void StartMirroring() {
    processor_.ProcessJsonCommand(
        Command(R"({"act":7,"cmd":1,"width":720,"height":1280,"rotation":1})"));
    ASSERT_TRUE(processor_.IsMirroringActive());
  }
};

// Each reply goes to the peer of the command that caused it: the start is answered to .5 and the
// stop to .7. The rotation from .6 gets no reply, hence two replies.
TEST_F(DisplayActionProcessorTest, StartRotateStopAnswerTheLastSender) {
  processor_.ProcessJsonCommand(
      Command(R"({"act":7,"cmd":1,"width":720,"height":1280,"rotation":1})", "127.0.0.5"));
  EXPECT_TRUE(processor_.IsMirroringActive());
  EXPECT_EQ(display_.width_, 720);
  EXPECT_EQ(display_.height_, 1280);
  EXPECT_EQ(display_.rotation_, 1);
  processor_.ProcessJsonCommand(Command(R"({"act":7,"cmd":3,"rotation":7})", "127.0.0.6"));
  EXPECT_EQ(display_.rotation_, 7);
  processor_.ProcessJsonCommand(Command(R"({"act":7,"cmd":2})", "127.0.0.7"));
  EXPECT_FALSE(processor_.IsMirroringActive());
  EXPECT_EQ(display_.stops_, 1);
  auto replies = sender_.Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].json, ReplyText(1));
  EXPECT_EQ(replies[0].address, "127.0.0.5");
  EXPECT_EQ(replies[1].json, ReplyText(2));
  EXPECT_EQ(replies[1].address, "127.0.0.7");
}

// A stop while inactive, a second start while active, a repeated stop and the unknown cmd 9 are
// all ignored. Only the first start and the first stop are answered.
TEST_F(DisplayActionProcessorTest, StartWhileActiveAndStopWhileInactiveDoNothing) {
  processor_.ProcessJsonCommand(Command(R"({"act":7,"cmd":2})"));
  EXPECT_EQ(display_.stops_, 0);
  StartMirroring();
  processor_.ProcessJsonCommand(
      Command(R"({"act":7,"cmd":1,"width":1920,"height":1080,"rotation":0})"));
  EXPECT_EQ(display_.starts_, 1);
  EXPECT_EQ(display_.width_, 720);
  processor_.ProcessJsonCommand(Command(R"({"act":7,"cmd":2})"));
  processor_.ProcessJsonCommand(Command(R"({"act":7,"cmd":2})"));
  processor_.ProcessJsonCommand(Command(R"({"act":7,"cmd":9})"));
  auto replies = sender_.Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].json, ReplyText(1));
  EXPECT_EQ(replies[1].json, ReplyText(2));
}

TEST_F(DisplayActionProcessorTest, FailedStartSendsNothingAndClosesTheStreamPort) {
  display_.start_result_ = false;
  uint16_t port = 0;
  // Reading StreamPort inside the display's Start shows that the stream port is already open
  // before the display starts.
  display_.on_start_ = [&] { port = processor_.StreamPort(); };
  processor_.ProcessJsonCommand(Command(R"({"act":7,"cmd":1,"width":64,"height":64})"));
  ASSERT_NE(port, 0);
  EXPECT_FALSE(processor_.IsMirroringActive());
  EXPECT_TRUE(sender_.Replies().empty());
  platform::Socket probe = platform::Socket::Tcp();
  // kSockErrConnRefused after the failed start means the stream port was closed again.
  EXPECT_EQ(probe.Connect(platform::LoopbackIpv4(), port, 5000), platform::kSockErrConnRefused);
  // Not stuck in the active state: the next cmd 1 tries again.
  display_.start_result_ = true;
  StartMirroring();
  EXPECT_EQ(display_.starts_, 2);
}

// The squatter holds the port passed to the processor as its stream port. The start therefore
// fails before the display is asked (starts_ stays 0) and nothing is answered.
TEST(DisplayActionProcessorBind, TakenStreamPortIsNotAnsweredAsStarted) {
  platform::Socket squatter = platform::Socket::Tcp();
  ASSERT_TRUE(squatter.Bind(0, 0) && squatter.Listen(1));
  QueueSink sink{500};
  FakeDisplay display{&sink.queue_};
  FakeSender sender;
  VPDisplayActionProcessor processor(display, sink, sender, squatter.LocalAddress().port,
                                     [](uint32_t) { return true; });
  processor.ProcessJsonCommand(Command(R"({"act":7,"cmd":1,"width":64,"height":64})"));
  EXPECT_FALSE(processor.IsMirroringActive());
  EXPECT_EQ(display.starts_, 0);
  EXPECT_TRUE(sender.Replies().empty());
  // Once the port is free, the next cmd 1 starts.
  squatter.Close();
  processor.ProcessJsonCommand(Command(R"({"act":7,"cmd":1,"width":64,"height":64})"));
  EXPECT_TRUE(processor.IsMirroringActive());
  ASSERT_EQ(sender.Replies().size(), 1u);
  // Mirroring is stopped explicitly before the processor is destroyed.
  processor.StopMirroring();
}

TEST(DisplayActionProcessorAdmission, StreamsFromUnpairedAddressesNeverReachTheSink) {
  QueueSink sink{500};
  FakeDisplay display{&sink.queue_};
  FakeSender sender;
  const uint32_t paired_ip = platform::LoopbackIpv4();
  VPDisplayActionProcessor processor(display, sink, sender, 0,
                                     [paired_ip](uint32_t ip) { return ip == paired_ip; });
  processor.ProcessJsonCommand(Command(R"({"act":7,"cmd":1,"width":64,"height":64})"));
  ASSERT_TRUE(processor.IsMirroringActive());
  uint32_t stranger_ip = 0;
  platform::TextToIpv4("127.0.0.9", &stranger_ip);
  platform::Socket stranger = platform::Socket::Tcp();
  ASSERT_TRUE(stranger.Bind(stranger_ip, 0));
  ASSERT_EQ(stranger.Connect(paired_ip, processor.StreamPort(), 5000), 0);
  // May meet the close already, or land in the kernel's buffer before it.
  const char chunk_bytes[] = {0, 0, 0, 8, 's', 't', 'r', 'a', 'n', 'g', 'e', 'r'};
  stranger.SendAll(chunk_bytes, sizeof chunk_bytes);
  char byte;
  stranger.SetReceiveTimeout(5000);
  // Zero or an error both count as closed here.
  EXPECT_LE(stranger.Recv(&byte, 1), 0);  // closed at once, nothing read
  platform::Socket device = ConnectStream(processor.StreamPort());
  SendChunk(device, "device");
  ASSERT_TRUE(sink.WaitAttempts(1));
  auto chunk = sink.Take();
  ASSERT_TRUE(chunk);
  // The first chunk taken is the device's, so the stranger's chunk was never pushed.
  EXPECT_EQ(Bytes(*chunk), "device");
  processor.StopMirroring();
}

// Waiting for each attempt before the next send fixes the order across the two connections. The
// empty chunk still arrives as a non-null chunk with length 0.
TEST_F(DisplayActionProcessorTest, ChunksFromTwoConnectionsReachTheSinkInOrder) {
  StartMirroring();
  platform::Socket a = ConnectStream(processor_.StreamPort());
  platform::Socket b = ConnectStream(processor_.StreamPort());
  SendChunk(a, "first");
  ASSERT_TRUE(sink_.WaitAttempts(1));
  SendChunk(b, "second");
  ASSERT_TRUE(sink_.WaitAttempts(2));
  SendChunk(a, "");  // an empty chunk is still a chunk
  ASSERT_TRUE(sink_.WaitAttempts(3));
  EXPECT_EQ(Bytes(*sink_.Take()), "first");
  EXPECT_EQ(Bytes(*sink_.Take()), "second");
  auto empty = sink_.Take();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length, 0u);
}

// The first connection closes after 2 of the 4 prefix bytes, and the second after 3 of 100
// promised bytes. Neither pushes anything: only "after" is queued, and the queue is empty once it
// has been taken.
TEST_F(DisplayActionProcessorTest, BrokenConnectionsEndQuietlyAndMirroringStays) {
  StartMirroring();
  {
    platform::Socket half = ConnectStream(processor_.StreamPort());
    const uint8_t two_of_four[2] = {0, 0};
    ASSERT_TRUE(half.SendAll(two_of_four, 2));
  }
  {
    // A chunk cut short: its length promises more than arrives.
    platform::Socket cut = ConnectStream(processor_.StreamPort());
    const uint8_t prefix[4] = {0, 0, 0, 100};
    ASSERT_TRUE(cut.SendAll(prefix, 4));
    ASSERT_TRUE(cut.SendAll("abc", 3));
  }
  platform::Socket good = ConnectStream(processor_.StreamPort());
  SendChunk(good, "after");
  ASSERT_TRUE(sink_.WaitAttempts(1));
  EXPECT_EQ(Bytes(*sink_.Take()), "after");
  EXPECT_TRUE(processor_.IsMirroringActive());
  EXPECT_EQ(sink_.queue_.Size(), 0u);
}

// The prefix alone, announcing kMaxChunkLength + 1 bytes, is enough for the receiver to close the
// connection before any body is sent. The limit is inclusive.
TEST_F(DisplayActionProcessorTest, OversizedChunkClosesItsConnection) {
  StartMirroring();
  platform::Socket socket = ConnectStream(processor_.StreamPort());
  const uint32_t n = RecorderWorkItem::kMaxChunkLength + 1;
  const uint8_t prefix[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  ASSERT_TRUE(socket.SendAll(prefix, 4));
  socket.SetReceiveTimeout(10000);
  char byte;
  EXPECT_EQ(socket.Recv(&byte, 1), 0) << "the receiver should close the connection";
  EXPECT_EQ(sink_.queue_.Size(), 0u);
  // A chunk of exactly the limit is still accepted.
  platform::Socket big = ConnectStream(processor_.StreamPort());
  SendChunk(big, std::string(RecorderWorkItem::kMaxChunkLength, 'x'));
  ASSERT_TRUE(sink_.WaitAttempts(1));
  EXPECT_EQ(sink_.Take()->length, RecorderWorkItem::kMaxChunkLength);
}

// With a capacity of 1, the first chunk fills the queue and the second push blocks. The stop runs
// through std::async so that a hang shows up as a time-out.
TEST(DisplayActionProcessorStop, ReaderBlockedOnAFullQueueIsReleased) {
  QueueSink sink(1);
  FakeDisplay display(&sink.queue_);
  FakeSender sender;
  VPDisplayActionProcessor processor(display, sink, sender, 0, [](uint32_t) { return true; });
  processor.ProcessJsonCommand(Command(R"({"act":7,"cmd":1,"width":64,"height":64})"));
  platform::Socket socket = ConnectStream(processor.StreamPort());
  SendChunk(socket, "fills the queue");
  SendChunk(socket, "waits for room");
  ASSERT_TRUE(sink.WaitAttempts(1));
  // The second push is waiting now (or about to): stopping must not hang on it.
  auto stopped = std::async(std::launch::async,
                            [&] { processor.ProcessJsonCommand(Command(R"({"act":7,"cmd":2})")); });
  ASSERT_EQ(stopped.wait_for(kDeadline), std::future_status::ready);
  // The display's Stop aborts the queue, which lets the blocked push return and count as attempt
  // 2.
  ASSERT_TRUE(sink.WaitAttempts(2));
  EXPECT_FALSE(processor.IsMirroringActive());
  EXPECT_EQ(sender.Replies().back().json, ReplyText(2));
  // The connection was closed by the stop.
  socket.SetReceiveTimeout(10000);
  char byte;
  EXPECT_EQ(socket.Recv(&byte, 1), 0);
}

// The real display, refusing for want of a known display adapter.
TEST(DisplayAdapterRefusal, NoKnownAdapterWarnsAndAnswersNothing) {
  // The real singleton serves as both display and sink. Its adapter source is replaced by a list
  // holding one emulated adapter, and is put back at the end.
  VPVideoDisplay& display = VPVideoDisplay::Instance();
  std::vector<std::string> warnings;
  display.SetAdapterSource([] {
    platform::DisplayAdapter emulated;
    emulated.description = "QEMU standard VGA display adapter (bochs-drm)";
    return std::vector<platform::DisplayAdapter>{emulated};
  });
  display.SetDriverWarning([&](const std::string& key) { warnings.push_back(key); });
  FakeSender sender;
  VPDisplayActionProcessor processor(display, display, sender, 0, [](uint32_t) { return true; });
  // Every refused start warns again with the same key, and the processor stays inactive and sends
  // no reply.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    processor.ProcessJsonCommand(Command(R"({"act":7,"cmd":1,"width":640,"height":360})"));
    EXPECT_FALSE(processor.IsMirroringActive());
    EXPECT_FALSE(display.IsRunning());
    ASSERT_EQ(warnings.size(), static_cast<size_t>(attempt));
    EXPECT_EQ(warnings.back(), "no_install_video_driver");
  }
  EXPECT_TRUE(sender.Replies().empty());
  display.SetAdapterSource([] { return platform::ListDisplayAdapters(); });
}

TEST(VideoDisplayRotation, DeviceRotationsMapToTheFourFlags) {
  VPVideoDisplay& display = VPVideoDisplay::Instance();
  // Rotations 0 to 3 are kept as given, while 7 and -1 both come out as 3. The singleton is reset
  // to 0 afterwards.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {-1, 3}};
  for (auto [given, expected] : cases) {
    display.SetRotation(given);
    EXPECT_EQ(display.Rotation(), expected) << given;
  }
  display.SetRotation(0);
}

}  // namespace
