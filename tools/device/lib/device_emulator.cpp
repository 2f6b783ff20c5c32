/*
 * Plays the device side of the protocol. Start binds a UDP socket and a TCP listener, then starts
 * a receiving thread and a sending thread. The receiving thread polls UDP, the listener and the
 * accepted connections. It turns each datagram or TCP frame into a ReceivedMessage, appends it to
 * messages_, and wakes waiters and the callback. TCP sends and connects are queued as tasks that
 * the sending thread runs one at a time, while the caller blocks on the result. UDP sends go out
 * directly from the calling thread. The receiver's address comes from SetReceiver or from the
 * first discovery answer. Sends fail until Start has succeeded and after Stop.
 */
#include "device_emulator.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <poll.h>
#include <random>

#include "common/device_json.h"
#include "common/device_protocol.h"
#include "device_frame.h"

namespace {

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr int kPollMs = 50;
constexpr size_t kReceiveBytes = 1500;

// Random hex text in the 8-4-4-4-12 layout, from a 64-bit Mersenne Twister seeded once by
// random_device. The 36 characters and the terminator fit the 40-byte buffer.
std::string NewUid() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx",
                static_cast<unsigned>(random()), static_cast<unsigned>(random() & 0xFFFF),
                static_cast<unsigned>(random() & 0xFFFF), static_cast<unsigned>(random() & 0xFFFF),
                static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
  return text;
}

std::vector<uint8_t> JsonBytes(const Json::Value& message) {
  const std::string text = DeviceJsonText(message);
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

DeviceEmulator::DeviceEmulator(DeviceOptions options)
    : options_(std::move(options)), answer_keep_alives_(options_.answer_keep_alives) {
  if (options_.uid.empty()) options_.uid = NewUid();
}

int DeviceEmulator::Start() {
  // A second Start does nothing and reports success.
  if (running_) return 0;
  udp_ = platform::Socket::Udp();
  listener_ = platform::Socket::Tcp();
  // Any failure closes both sockets and returns -1, leaving running_ false. The UDP socket may
  // broadcast because Discover can target a broadcast address.
  if (!udp_.IsValid() || !udp_.Bind(0, options_.udp_port) || !udp_.SetBroadcast(true) ||
      !listener_.IsValid() || !listener_.Bind(0, options_.tcp_port) || !listener_.Listen(15)) {
    udp_.Close();
    listener_.Close();
    return -1;
  }
  // running_ is set before the threads start so that their loops do not end at once.
  running_ = true;
  receiver_thread_ = std::thread([this] { ReceiveLoop(); });
  sender_thread_ = std::thread([this] { SenderLoop(); });
  return 0;
}

void DeviceEmulator::Stop() {
  // The exchange lets only one Stop do the shutdown; later calls return at once.
  if (!running_.exchange(false)) return;
  {
    // Taken so that the sender cannot miss the wake-up between its check and its wait.
    std::lock_guard lock(send_lock_);
  }
  send_wake_.notify_all();
  if (receiver_thread_.joinable()) receiver_thread_.join();
  if (sender_thread_.joinable()) sender_thread_.join();
  // connections_ is cleared only after the receiving thread, its only user, has been joined.
  connections_.clear();
  udp_.Close();
  listener_.Close();
}

void DeviceEmulator::SetReceiver(const std::string& address) {
  std::lock_guard lock(receiver_lock_);
  receiver_ = address;
}

std::string DeviceEmulator::Receiver() const {
  std::lock_guard lock(receiver_lock_);
  return receiver_;
}

void DeviceEmulator::SetMessageCallback(MessageCallback callback) {
  std::lock_guard lock(messages_lock_);
  callback_ = std::move(callback);
}

// Receiving thread: one poll over the UDP socket, the listener and the open
// connections. The receiver opens one connection per message and closes it.
void DeviceEmulator::ReceiveLoop() {
  while (running_) {
    // The list is rebuilt each pass because connections come and go. Index 0 is UDP, 1 is the
    // listener, and 2 onwards follow connections_ in order. The 50 ms poll bounds how long Stop
    // waits for this thread.
    std::vector<pollfd> fds{{udp_.Fd(), POLLIN, 0}, {listener_.Fd(), POLLIN, 0}};
    for (const Connection& c : connections_) fds.push_back({c.socket.Fd(), POLLIN, 0});
    // Time-outs and poll errors simply loop round to recheck running_.
    if (poll(fds.data(), fds.size(), kPollMs) <= 0) continue;
    if (fds[0].revents) ReadDatagram();
    if (fds[1].revents) AcceptConnection();
    // Walk backwards so that closing a connection keeps the earlier indices.
    for (size_t i = fds.size(); i-- > 2;) {
      if (!fds[i].revents) continue;
      // A connection accepted in this pass sits past the polled entries, so it is not read until
      // the next pass.
      if (!ReadConnection(connections_[i - 2])) connections_.erase(connections_.begin() + (i - 2));
    }
  }
}

void DeviceEmulator::ReadDatagram() {
  uint8_t buffer[kReceiveBytes];
  platform::SocketAddress from;
  // One datagram is read per wake-up. Its first byte is the kind, so a 1-byte datagram gives an
  // empty payload.
  int n = udp_.RecvFrom(buffer, sizeof buffer, &from);
  if (n <= 0) return;
  ReceivedMessage message;
  message.channel = DeviceChannel::Udp;
  message.from_ip = from.ip;
  message.kind = buffer[0];
  message.payload.assign(buffer + 1, buffer + n);
  // A keep-alive is answered with the two bytes kind byte stream and 0, sent to the sender's IP at
  // the receiver's UDP port rather than its source port. It is still recorded.
  if (message.IsKeepAlive() && answer_keep_alives_) {
    const uint8_t answer[2] = {kKindByteStream, 0};
    udp_.SendTo(answer, sizeof answer, from.ip, options_.receiver_udp_port);
  }
  Record(std::move(message));
}

void DeviceEmulator::AcceptConnection() {
  platform::SocketAddress peer;
  platform::Socket socket = listener_.Accept(&peer);
  if (!socket.IsValid()) return;
  // Each connection keeps its own FrameReader because a frame can span several reads.
  connections_.push_back(Connection{std::move(socket), peer.ip, FrameReader()});
}

// False when the connection has ended (closed by the peer, or not framed).
bool DeviceEmulator::ReadConnection(Connection& connection) {
  uint8_t buffer[kReceiveBytes];
  int n = connection.socket.Recv(buffer, sizeof buffer);
  // Zero means the peer closed and negative means an error; either way the connection is dropped.
  if (n <= 0) return false;
  std::vector<DeviceFrame> frames;
  // Frames completed before a framing error are still recorded, and then the connection is
  // dropped.
  bool framed = connection.reader.Feed(buffer, static_cast<size_t>(n), &frames);
  for (DeviceFrame& frame : frames) {
    ReceivedMessage message;
    message.channel = DeviceChannel::Tcp;
    message.from_ip = connection.peer_ip;
    message.kind = frame.kind;
    message.payload = std::move(frame.payload);
    Record(std::move(message));
  }
  return framed;
}

void DeviceEmulator::Record(ReceivedMessage message) {
  // The time is taken when the message is recorded.
  message.at = std::chrono::steady_clock::now();
  if (message.kind == kKindJson) {
    std::string text(message.payload.begin(), message.payload.end());
    ParseDeviceJson(text, &message.json);
  }
  // Learn where the receiver is from its discovery answer.
  if (message.IsCommand(1, 20) && Receiver().empty())
    SetReceiver(platform::Ipv4ToText(message.from_ip));
  // The callback is copied under the lock and called after releasing it. This lets it call
  // Messages or WaitFor without deadlock. It runs on the receiving thread, so a slow callback
  // delays reading.
  MessageCallback callback;
  {
    std::lock_guard lock(messages_lock_);
    messages_.push_back(message);
    callback = callback_;
  }
  message_arrived_.notify_all();
  if (callback) callback(message);
}

void DeviceEmulator::SenderLoop() {
  std::unique_lock lock(send_lock_);
  for (;;) {
    // It wakes when there is work or on Stop. Tasks still queued at Stop run before the thread
    // ends, so every waiting caller gets a result.
    send_wake_.wait(lock, [this] { return !running_ || !sends_.empty(); });
    if (sends_.empty()) return;  // stopped with nothing left to send
    auto task = std::move(sends_.front());
    sends_.pop_front();
    // The lock is released while a task runs so that other callers can queue meanwhile.
    lock.unlock();
    task();
    lock.lock();
  }
}

int DeviceEmulator::SendTcpFrame(const std::vector<uint8_t>& frame) {
  uint32_t ip = 0;
  // An empty frame or an unknown receiver fails without queueing. The task keeps its own copy of
  // the frame.
  if (frame.empty() || !platform::TextToIpv4(Receiver(), &ip)) return -1;
  return RunOnSenderThread(std::packaged_task<int()>([this, ip, frame] {
    platform::Socket socket = platform::Socket::Tcp();
    // Each frame gets a new connection to the receiver's TCP port, with a 5000 ms connect limit.
    if (!socket.IsValid() || socket.Connect(ip, options_.receiver_tcp_port, kConnectTimeoutMs) != 0)
      return -1;
    return socket.SendAll(frame.data(), frame.size()) ? 0 : -1;
  }));
}

// Blocks until the sending thread has run the task, and returns -1 without running it once
// stopped. Calling this from a task on the sending thread would wait forever on its own future.
int DeviceEmulator::RunOnSenderThread(std::packaged_task<int()> task) {
  std::future<int> result = task.get_future();
  {
    std::lock_guard lock(send_lock_);
    if (!running_) return -1;
    sends_.push_back(std::move(task));
  }
  send_wake_.notify_one();
  return result.get();
}

int DeviceEmulator::SendJson(const Json::Value& message, DeviceChannel channel) {
  if (channel == DeviceChannel::Tcp)
    return SendTcpFrame(EncodeFrame(kKindJson, JsonBytes(message)));
  uint32_t ip = 0;
  // The UDP paths check running_ because udp_ is closed after Stop.
  if (!running_ || !platform::TextToIpv4(Receiver(), &ip)) return -1;
  auto datagram = EncodeDatagram(kKindJson, JsonBytes(message));
  return udp_.SendTo(datagram.data(), datagram.size(), ip, options_.receiver_udp_port) > 0 ? 0 : -1;
}

int DeviceEmulator::SendByteStream(const std::vector<uint8_t>& payload) {
  uint32_t ip = 0;
  if (!running_ || !platform::TextToIpv4(Receiver(), &ip)) return -1;
  auto datagram = EncodeDatagram(kKindByteStream, payload);
  return udp_.SendTo(datagram.data(), datagram.size(), ip, options_.receiver_udp_port) > 0 ? 0 : -1;
}

int DeviceEmulator::Discover(const std::string& destination) {
  uint32_t ip = 0;
  if (!running_ || !platform::TextToIpv4(destination, &ip)) return -1;
  // Discovery is act 1 cmd 0 over UDP, sent to the given address, which may be a broadcast.
  auto datagram = EncodeDatagram(kKindJson, JsonBytes(MakeCommand(1, 0)));
  return udp_.SendTo(datagram.data(), datagram.size(), ip, options_.receiver_udp_port) > 0 ? 0 : -1;
}

int DeviceEmulator::SendRequest(int cmd, Json::Value message) {
  // The act and cmd set here overwrite any the caller put in the message.
  message["act"] = 1;
  message["cmd"] = cmd;
  return SendJson(message, DeviceChannel::Tcp);
}

int DeviceEmulator::Pair(const std::string& password) {
  Json::Value message(Json::objectValue);
  message["password"] = password;
  message["name"] = options_.name;
  message["uid"] = options_.uid;
  return SendRequest(1, std::move(message));
}

int DeviceEmulator::StartMirroring(int width, int height, int rotation) {
  Json::Value message = MakeCommand(7, 1);
  message["width"] = width;
  message["height"] = height;
  message["rotation"] = rotation;
  return SendJson(message, DeviceChannel::Tcp);
}

int DeviceEmulator::RotateMirror(int rotation) {
  Json::Value message = MakeCommand(7, 3);
  message["rotation"] = rotation;
  return SendJson(message, DeviceChannel::Tcp);
}

int DeviceEmulator::StopMirroring() { return SendJson(MakeCommand(7, 2), DeviceChannel::Tcp); }

int DeviceEmulator::ConnectMirrorStream(device::ChunkSender* sender, uint16_t port) {
  // The address is copied now, and the sender object stays valid because this call blocks until
  // the task is done.
  const std::string receiver = Receiver();
  if (receiver.empty()) return -1;
  return RunOnSenderThread(std::packaged_task<int()>(
      [sender, receiver, port] { return sender->Connect(receiver, port, kConnectTimeoutMs); }));
}

int DeviceEmulator::ConnectToReceiver(uint16_t port, platform::Socket* socket) {
  uint32_t ip = 0;
  if (!platform::TextToIpv4(Receiver(), &ip)) return -1;
  return RunOnSenderThread(std::packaged_task<int()>([socket, ip, port] {
    *socket = platform::Socket::Tcp();
    if (!socket->IsValid()) return -1;
    return socket->Connect(ip, port, kConnectTimeoutMs);
  }));
}

int DeviceEmulator::Disconnect() { return SendRequest(3, Json::Value(Json::objectValue)); }
int DeviceEmulator::RequestInfo() { return SendRequest(4, Json::Value(Json::objectValue)); }
int DeviceEmulator::RequestLockState() { return SendRequest(5, Json::Value(Json::objectValue)); }

std::optional<ReceivedMessage> DeviceEmulator::DiscoverAndWait(const std::string& destination,
                                                               uint32_t timeout_ms) {
  // The count is taken before sending so that an answer arriving quickly is still found and older
  // answers are ignored.
  const size_t from = MessageCount();
  if (Discover(destination) != 0) return std::nullopt;
  return WaitForCommand(1, 20, timeout_ms, from);
}

// Returns the "result" text of the act 1 cmd 22 answer. It is empty when the send fails or no
// answer comes in time.
std::string DeviceEmulator::PairAndWait(const std::string& password, uint32_t timeout_ms) {
  const size_t from = MessageCount();
  if (Pair(password) != 0) return {};
  auto answer = WaitForCommand(1, 22, timeout_ms, from);
  return answer ? JsonString(answer->json, "result") : std::string();
}

size_t DeviceEmulator::MessageCount() const {
  std::lock_guard lock(messages_lock_);
  return messages_.size();
}

std::vector<ReceivedMessage> DeviceEmulator::Messages() const {
  std::lock_guard lock(messages_lock_);
  // Returns a copy, so callers can read it without holding the lock.
  return messages_;
}

// Scans from from_index and, after each wake-up, resumes where it stopped, so no message is
// checked twice. For example, with from_index 3 and five messages, entries 3 and 4 are checked
// first. On a time-out, messages that arrived meanwhile are still scanned once more before giving
// up. Spurious wake-ups just rescan.
std::optional<ReceivedMessage> DeviceEmulator::WaitFor(const MessagePredicate& match,
                                                       uint32_t timeout_ms, size_t from_index,
                                                       size_t* found_index) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock lock(messages_lock_);
  size_t next = from_index;
  for (;;) {
    for (; next < messages_.size(); ++next) {
      if (!match(messages_[next])) continue;
      if (found_index) *found_index = next;
      return messages_[next];
    }
    if (message_arrived_.wait_until(lock, deadline) == std::cv_status::timeout &&
        next >= messages_.size())
      return std::nullopt;
  }
}

std::optional<ReceivedMessage> DeviceEmulator::WaitForCommand(int act, int cmd,
                                                              uint32_t timeout_ms,
                                                              size_t from_index) const {
  return WaitFor([act, cmd](const ReceivedMessage& m) { return m.IsCommand(act, cmd); },
                 timeout_ms, from_index);
}

namespace {

Json::Value ScreenCommand(int cmd) { return MakeCommand(kActScreenMirror, cmd); }

}  // namespace

int DeviceEmulator::StartScreenMirroring() { return SendJson(ScreenCommand(0), DeviceChannel::Tcp); }
int DeviceEmulator::StopScreenMirroring() { return SendJson(ScreenCommand(1), DeviceChannel::Tcp); }
int DeviceEmulator::QueryScreenSize() { return SendJson(ScreenCommand(6), DeviceChannel::Tcp); }

int DeviceEmulator::ReportScreenBitrate(uint64_t kbps) {
  Json::Value message = ScreenCommand(8);
  // The rate is sent as decimal text.
  message["bitrate"] = std::to_string(kbps);
  return SendJson(message, DeviceChannel::Tcp);
}

int DeviceEmulator::ReportScreenBandwidth(uint64_t kbps) {
  Json::Value message = ScreenCommand(24);
  message["bandwidth"] = std::to_string(kbps);
  return SendJson(message, DeviceChannel::Tcp);
}

int DeviceEmulator::EchoScreenTimestamp(const std::string& timestamp) {
  Json::Value message = ScreenCommand(25);
  message["timestamp"] = timestamp;
  return SendJson(message, DeviceChannel::Tcp);
}

int DeviceEmulator::RequestBandwidthTest(const std::string& accept, const std::string& port) {
  Json::Value message = ScreenCommand(23);
  message["accept"] = accept;
  message["port"] = port;
  return SendJson(message, DeviceChannel::Tcp);
}

// The receiver is started on the sending thread, like the other socket set-ups.
bool DeviceEmulator::StartScreenReceiver(device::ScreenReceiver* receiver) {
  return RunOnSenderThread(std::packaged_task<int()>(
             [receiver] { return receiver->Start() ? 0 : -1; })) == 0;
}

// The callback captures this, so the emulator must outlive the receiver's use of it.
void DeviceEmulator::EchoTimestampsOf(device::ScreenReceiver* receiver) {
  receiver->SetTimestampCallback(
      [this](const std::string& timestamp) { EchoScreenTimestamp(timestamp); });
}

// The listener is created on the sending thread. It is shared so that it outlives that task, and
// it binds any free port. The PC is then asked to connect to that port. Bytes are counted until a
// receive returns zero, an error or a time-out. On any failure before reading, the result is
// returned as constructed. The rate is bytes / 1024 / seconds, with at least 1 ms of time, so
// 2,048,000 bytes in 2 s gives 1000.
DeviceEmulator::BandwidthResult DeviceEmulator::RunBandwidthTest(uint32_t timeout_ms) {
  BandwidthResult result;
  auto listener = std::make_shared<platform::Socket>();
  const int bound = RunOnSenderThread(std::packaged_task<int()>([listener] {
    *listener = platform::Socket::Tcp();
    return listener->IsValid() && listener->Bind(0, 0) && listener->Listen(1) ? 0 : -1;
  }));
  if (bound != 0) return result;
  const uint16_t port = listener->LocalAddress().port;
  if (RequestBandwidthTest("true", std::to_string(port)) != 0) return result;
  pollfd p{listener->Fd(), POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout_ms)) <= 0) return result;
  platform::Socket connection = listener->Accept();
  if (!connection.IsValid()) return result;
  connection.SetReceiveTimeout(timeout_ms);
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> buffer(64 * 1024);
  for (;;) {
    const int n = connection.Recv(buffer.data(), buffer.size());
    if (n <= 0) break;
    result.bytes += static_cast<uint64_t>(n);
  }
  const double seconds = std::max(
      1e-3, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  result.kbps = static_cast<uint64_t>(static_cast<double>(result.bytes) / 1024.0 / seconds);
  return result;
}
