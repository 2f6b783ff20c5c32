/*
 * Tests DeviceListeners, which accepts device packets as UDP datagrams and as length-framed TCP
 * connections. The listeners hand packets through PacketQueue to PacketProcessor, which calls the
 * handlers registered for JSON "act" values or byte packet types. RecordingHandler logs each call
 * as text, so tests can compare arrival order and transport. The fixture binds every port to 0 on
 * loopback so the system picks free ones, and reads them back through UdpPort and FramePort. The
 * final test wires a real PairingHandler and checks that a discovery datagram is answered.
 */
#include "receiver/link/device_listeners.h"

#include <gtest/gtest.h>

#include "link_fakes.h"
#include "receiver/link/client_list.h"
#include "receiver/link/packet_processor.h"
#include "receiver/link/packet_queue.h"
#include "receiver/link/pairing_handler.h"
#include "common/settings_store.h"

namespace {

// Handlers are called from listener threads, so seen_ is guarded and Seen returns a copy. JSON
// entries read "cmd@peer/tcp" or ".../udp", depending on whether the command has a connection
// socket.
class RecordingHandler : public JsonCommandHandler, public BytePacketHandler {
 public:
  int ProcessJsonCommand(const JsonCommand& command) override {
    std::lock_guard lock(lock_);
    seen_.push_back(std::to_string(JsonInt(command.value, "cmd")) + "@" + command.PeerText() +
                    (command.connection_socket ? "/tcp" : "/udp"));
    return 0;
  }
  int ProcessBytePacket(const Packet& packet) override {
    std::lock_guard lock(lock_);
    seen_.push_back("byte " + std::to_string(packet.payload[0]));
    return 0;
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(lock_);
    return seen_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> seen_;
};

std::string TcpFrame(const std::string& json) {
  // The header is a two-byte big-endian total length that counts its own 3 bytes, then type byte
  // 1. An 18-byte JSON gives a total of 21, so the header is 00 15 01.
  const size_t total = json.size() + 3;
  return std::string{static_cast<char>(total >> 8), static_cast<char>(total & 0xFF), '\x01'} + json;
}

class DeviceListenersTest : public testing::Test {
 protected:
  void SetUp() override {
    // The handler is registered for JSON act 2 and 3 and for byte type 0x90.
    processor_.RegisterJsonHandler(2, &handler_);
    processor_.RegisterJsonHandler(3, &handler_);
    processor_.RegisterByteHandler(0x90, &handler_);
    clients_.Add("emulator", "127.0.0.1");
    DeviceLinkConfig config;
    config.bind_ip = platform::LoopbackIpv4();
    // Port 0 for each listener lets the system choose free ports.
    config.udp_port = config.frame_port = config.file_port = 0;
    ASSERT_EQ(listeners_.Start(config), 0);
  }

  platform::Socket ConnectFrames() {
    platform::Socket device = platform::Socket::Tcp();
    EXPECT_EQ(device.Connect(platform::LoopbackIpv4(), listeners_.FramePort(), 5000), 0);
    device.SetReceiveTimeout(10000);
    return device;
  }

  ManualClock clock_;
  RecordingSender sender_;
  ClientList clients_{clock_, sender_, 7990};
  PacketProcessor processor_{clients_, [](std::string_view) {}};
  RecordingHandler handler_;
  PacketQueue queue_;
  DeviceListeners listeners_{queue_, processor_, [](uint32_t) { return true; }};
};

TEST_F(DeviceListenersTest, DatagramsReachTheirHandlers) {
  platform::Socket device = platform::Socket::Udp();
  // A JSON datagram starts with type byte 1, the same type byte TcpFrame puts in its header.
  const std::string json = std::string("\x01") + R"({"act":2,"cmd":7})";
  const uint8_t pointer[] = {0x00, 0x91, 0x00, 0x10, 0x00, 0x20};
  device.SendTo(json.data(), json.size(), platform::LoopbackIpv4(), listeners_.UdpPort());
  device.SendTo(pointer, sizeof pointer, platform::LoopbackIpv4(), listeners_.UdpPort());
  ASSERT_TRUE(WaitUntil([&] { return handler_.Seen().size() == 2; }));
  // The byte entry shows payload[0] as 145, which is 0x91 from the datagram.
  EXPECT_EQ(handler_.Seen(), (std::vector<std::string>{"7@127.0.0.1/udp", "byte 145"}));
}

TEST_F(DeviceListenersTest, FramesArriveInOrderHoweverTheyAreCut) {
  platform::Socket device = ConnectFrames();
  const std::string two = TcpFrame(R"({"act":2,"cmd":1})") + TcpFrame(R"({"act":3,"cmd":2})");
  ASSERT_TRUE(device.SendAll(two.data(), two.size()));
  ASSERT_TRUE(WaitUntil([&] { return handler_.Seen().size() == 2; }));
  // The length bytes go out in two segments (exact cuts are the assembler's
  // unit tests; here the whole road is exercised).
  const std::string third = TcpFrame(R"({"act":2,"cmd":3})");
  // No-delay makes the one-byte send likely to leave as its own segment, so the listener sees the
  // length field split.
  device.SetNoDelay(true);
  ASSERT_TRUE(device.SendAll(third.data(), 1));
  ASSERT_TRUE(device.SendAll(third.data() + 1, third.size() - 1));
  ASSERT_TRUE(WaitUntil([&] { return handler_.Seen().size() == 3; }));
  EXPECT_EQ(handler_.Seen(), (std::vector<std::string>{"1@127.0.0.1/tcp", "2@127.0.0.1/tcp",
                                                       "3@127.0.0.1/tcp"}));
}

TEST_F(DeviceListenersTest, FrameOfImpossibleLengthDropsTheConnection) {
  platform::Socket device = ConnectFrames();
  // A length of 2 is smaller than the 3-byte header, so the listener drops the connection, and the
  // frame after it is never handled.
  const std::string stream = TcpFrame(R"({"act":2,"cmd":1})") + std::string("\x00\x02", 2) +
                             TcpFrame(R"({"act":2,"cmd":2})");
  ASSERT_TRUE(device.SendAll(stream.data(), stream.size()));
  char byte;
  // A result of 0 or less that is not a timeout shows that the listener closed the connection,
  // rather than the 10 s receive timeout ending the wait.
  EXPECT_LE(device.Recv(&byte, 1), 0);
  EXPECT_NE(platform::LastSocketError(), platform::kSockErrTimedOut);
  ASSERT_TRUE(WaitUntil([&] { return handler_.Seen().size() == 1; }));
  EXPECT_EQ(handler_.Seen()[0], "1@127.0.0.1/tcp");

  // Other connections go on.
  platform::Socket next = ConnectFrames();
  const std::string frame = TcpFrame(R"({"act":2,"cmd":9})");
  ASSERT_TRUE(next.SendAll(frame.data(), frame.size()));
  ASSERT_TRUE(WaitUntil([&] { return handler_.Seen().size() == 2; }));
}

TEST_F(DeviceListenersTest, StopEndsOpenConnectionsAndEveryThread) {
  platform::Socket device = ConnectFrames();
  const std::string frame = TcpFrame(R"({"act":2,"cmd":1})");
  ASSERT_TRUE(device.SendAll(frame.data(), frame.size()));
  ASSERT_TRUE(WaitUntil([&] { return handler_.Seen().size() == 1; }));
  // After Stop the open connection is closed from the listener side even though the device never
  // closed it.
  listeners_.Stop();  // the open connection must not hold it
  char byte;
  EXPECT_LE(device.Recv(&byte, 1), 0);
  EXPECT_NE(platform::LastSocketError(), platform::kSockErrTimedOut);
}

TEST(DeviceLinkTest, DiscoveryDatagramIsAnsweredThroughTheWholeRoad) {
  TempDir folder;
  SettingsStore settings(folder.Path());
  settings.WriteString("DeviceName", "Room PC");
  ManualClock clock;
  RecordingSender sender;
  ClientList clients(clock, sender, 7990);
  PairingHandler pairing(settings, clients, sender);
  PacketProcessor processor(clients, [](std::string_view) {});
  processor.RegisterJsonHandler(1, &pairing);
  PacketQueue queue;
  DeviceListeners listeners(queue, processor, [](uint32_t) { return true; });
  // Loopback, all three ports 0 so the system picks them, and nullptr for the last field.
  DeviceLinkConfig config{platform::LoopbackIpv4(), 0, 0, 0, nullptr};
  ASSERT_EQ(listeners.Start(config), 0);

  platform::Socket device = platform::Socket::Udp();
  const std::string discovery = std::string("\x01") + R"({"act":1,"cmd":0})";
  device.SendTo(discovery.data(), discovery.size(), platform::LoopbackIpv4(), listeners.UdpPort());
  // Act 1 reaches PairingHandler, which replies with cmd 20 and the stored device name. The reply
  // goes to port 7990, the port given to ClientList.
  ASSERT_TRUE(WaitUntil([&] { return sender.Json().size() == 1; }));
  const SentJson reply = sender.Json()[0];
  EXPECT_EQ(reply.address, "127.0.0.1");
  EXPECT_EQ(reply.port, 7990);
  EXPECT_EQ(JsonInt(reply.value, "cmd"), 20);
  EXPECT_EQ(JsonString(reply.value, "name"), "Room PC");
}

}  // namespace
