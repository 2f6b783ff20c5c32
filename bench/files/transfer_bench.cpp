// 512 MiB through the receiver's file port on loopback (upload into the
// receive folder with its progress file; download from it), each beside a
// plain TCP copy of the same bytes in the same run: recv/write into a file for
// the upload, read/send of the file for the download. Best of three.
// One JSON object per line.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/device_json.h"
#include "receiver/files/file_transfer_service.h"
#include "receiver/files/progress_file.h"
#include "receiver/link/device_sender.h"
#include "receiver/link/file_port_listener.h"

namespace {

// 512 MiB is 536,870,912 bytes, an exact multiple of the 65,536-byte block, so SendAll sends
// exactly 8192 blocks.
constexpr int64_t kSize = int64_t{512} << 20;
constexpr size_t kClientBlock = 64 << 10;
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// The service reports a finished upload by sending JSON, so any JSON send marks the upload done;
// ReceiverUpload polls that flag.
class CompletionSender : public DeviceSender {
 public:
  int SendJsonCommand(const std::string&, const std::string&, uint16_t, int) override {
    done = true;
    return 0;
  }
  int SendBytes(const void*, size_t, const std::string&, uint16_t) override { return -1; }
  std::atomic<bool> done{false};
};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Puts a two-byte big-endian length before the text; a 300-byte header, for example, starts with
// 0x01, 0x2C.
std::string Framed(const Json::Value& header) {
  const std::string text = DeviceJsonText(header);
  return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xFF)} +
         text;
}

platform::Socket Connect(uint16_t port) {
  platform::Socket socket = platform::Socket::Tcp();
  socket.Connect(kLoopback, port, 5000);
  return socket;
}

// Sends kSize bytes of block over the socket.
void SendAll(platform::Socket& socket, const std::vector<char>& block) {
  // Stops once the count reaches kSize; a block that does not divide kSize would send past it.
  for (int64_t sent = 0; sent < kSize; sent += static_cast<int64_t>(block.size()))
    socket.SendAll(block.data(), block.size());
}

void ReadToEnd(platform::Socket& socket, std::vector<char>& buffer) {
  while (socket.Recv(buffer.data(), buffer.size()) > 0) {
  }
}

struct Folder {
  std::string path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vp-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

// cmd 1 asks to upload and carries the size; cmd 5 asks to download from position 0. Both name the
// same file, device and transfer.
Json::Value Header(int cmd) {
  Json::Value header = MakeCommand(5, cmd);
  header["filename"] = "big.bin";
  header["deviceUUID"] = "bench";
  header["transmitID"] = "b";
  if (cmd == 1) header["filesize"] = Json::Int64(kSize);
  if (cmd == 5) header["startposition"] = 0;
  return header;
}

double ReceiverUpload(FileTransferService& service, CompletionSender& sender, uint16_t port,
                      const std::string& target, const std::vector<char>& block) {
  // Deleting the file first makes every round write it anew. The request is answered and done
  // cleared before connecting, so a completion left from the last round cannot end this wait.
  std::filesystem::remove(target);
  service.AnswerUploadRequest(Header(1));
  sender.done = false;
  const auto start = std::chrono::steady_clock::now();
  {
    platform::Socket socket = Connect(port);
    const std::string framed = Framed(Header(1));
    socket.SendAll(framed.data(), framed.size());
    SendAll(socket, block);
  }
  while (!sender.done) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return Seconds(start);
}

// The baseline: one TCP connection copied into a file with recv and write.
double PlainUpload(const std::string& path, const std::vector<char>& block) {
  platform::Socket listener = platform::Socket::Tcp();
  listener.Bind(kLoopback, 0);
  listener.Listen(1);
  const uint16_t port = listener.LocalAddress().port;
  // The clock starts before the server thread and stops after join, so the file is written and
  // closed in the measured time.
  const auto start = std::chrono::steady_clock::now();
  std::thread server([&] {
    platform::Socket connection = listener.Accept();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(kClientBlock);
    int got;
    while ((got = connection.Recv(buffer.data(), buffer.size())) > 0)
      if (write(fd, buffer.data(), static_cast<size_t>(got)) != got) break;
    close(fd);
  });
  {
    platform::Socket socket = Connect(port);
    SendAll(socket, block);
  }
  server.join();
  return Seconds(start);
}

double ReceiverDownload(uint16_t port) {
  std::vector<char> buffer(kClientBlock);
  const auto start = std::chrono::steady_clock::now();
  platform::Socket socket = Connect(port);
  const std::string framed = Framed(Header(5));
  socket.SendAll(framed.data(), framed.size());
  // Reads until the far end closes; the bytes are not checked.
  ReadToEnd(socket, buffer);
  return Seconds(start);
}

// The baseline: the file read with read and sent with send over one connection.
double PlainDownload(const std::string& path) {
  platform::Socket listener = platform::Socket::Tcp();
  listener.Bind(kLoopback, 0);
  listener.Listen(1);
  const uint16_t port = listener.LocalAddress().port;
  std::thread server([&] {
    platform::Socket connection = listener.Accept();
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(kClientBlock);
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0)
      if (!connection.SendAll(buffer.data(), static_cast<size_t>(got))) break;
    close(fd);
  });
  std::vector<char> buffer(kClientBlock);
  const auto start = std::chrono::steady_clock::now();
  {
    platform::Socket socket = Connect(port);
    ReadToEnd(socket, buffer);
  }
  // Taken before join, so the server's closing of the file is not timed.
  const double seconds = Seconds(start);
  server.join();
  return seconds;
}

// Rates are MiB over seconds; ratio is plain time over ours, so plain 1 s against ours 2 s gives
// 0.5, which is the upload goal.
void Print(const char* name, double ours, double plain, double goal) {
  const double mib = static_cast<double>(kSize) / (1 << 20);
  std::printf(
      "{\"bench\":\"%s\",\"mib\":%.0f,\"receiver_mib_s\":%.1f,\"plain_tcp_mib_s\":%.1f,"
      "\"ratio\":%.3f,\"goal\":%.1f}\n",
      name, mib, mib / ours, mib / plain, plain / ours, goal);
  std::fflush(stdout);
}

}  // namespace

int main() {
  Folder folder;
  CompletionSender sender;
  // The receive folder is given with a trailing slash, and free space is reported as 2^40 bytes,
  // so size never stops the 512 MiB upload.
  FileTransferService service(
      sender, FileTransferEnvironment{[&] { return folder.path + "/"; },
                                      [](const std::string&) { return int64_t{1} << 40; },
                                      [](const std::string&) { return true; }, nullptr, ""});
  // Accepts a connection from any address.
  FilePortListener listener([](uint32_t) { return true; });
  // Port 0 lets the system pick the port that listener.Port() returns later.
  if (!listener.Start(kLoopback, 0, &service)) return 1;
  std::vector<char> block(kClientBlock);
  // Fills the block with bytes that vary along it rather than one repeated value.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
  const std::string target = folder.path + "/bench/big.bin";
  const std::string plain_file = folder.path + "/plain.bin";

  // Best of three: each side keeps its smallest time.
  double ours = 1e9, plain = 1e9;
  for (int round = 0; round < 3; ++round) {
    ours = std::min(ours, ReceiverUpload(service, sender, listener.Port(), target, block));
    plain = std::min(plain, PlainUpload(plain_file, block));
  }
  Print("upload_through_file_port", ours, plain, 0.5);

  ours = plain = 1e9;
  for (int round = 0; round < 3; ++round) {
    ours = std::min(ours, ReceiverDownload(listener.Port()));
    // Both downloads read the file the last receiver upload wrote, so they move the same bytes.
    plain = std::min(plain, PlainDownload(target));
  }
  Print("download_through_file_port", ours, plain, 0.8);
  listener.Stop();
  return 0;
}
