/*
 * Drives file transfer and recordings from the device side over a DeviceEmulator. JSON requests go
 * out on the emulator's TCP channel, and Ask waits for the matching answer among the messages the
 * emulator records. File bytes travel on separate connections to the file port, opened through the
 * emulator, and each such connection starts with a two-byte big-endian length and a JSON header.
 * An upload asks first, sends data from the position the answer gives, then waits for the
 * receiver's cmd 4. A download sends its header on the file port and reads until the receiver
 * closes or the read times out.
 */
#include "file_client.h"

#include <fstream>
#include <sys/stat.h>

#include "common/device_json.h"
#include "common/device_protocol.h"

namespace device {

namespace {

// Size of the buffer each transfer reads and sends through; a single read may return fewer bytes.
constexpr size_t kSendBlock = 65536;

// Gives -1 when the file cannot be stat'ed, so a missing file is told apart from an empty one
// (size 0).
int64_t LocalSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The counter is shared by all names and threads, so "a.txt#1" is followed by "b.txt#2". Answers
// are matched on this text, so it must differ between requests.
std::string NewTransmitId(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  return name + "#" + std::to_string(++counter);
}

}  // namespace

std::optional<Json::Value> FileClient::Ask(Json::Value request, int answer_act, int answer_cmd,
                                           const char* match_key) {
  // The count is taken before sending, so WaitFor only looks at messages that arrive after the
  // request; an older answer with the same act and cmd cannot be taken for this one.
  const size_t from = emulator_.MessageCount();
  // With a match key, the answer must carry the request's value of that key, which keeps two
  // requests of the same kind apart; without one, the first answer with that act and cmd is taken.
  const std::string expected = match_key ? JsonString(request, match_key) : "";
  if (emulator_.SendJson(request, DeviceChannel::Tcp) != 0) return std::nullopt;
  auto answer = emulator_.WaitFor(
      [&](const ReceivedMessage& m) {
        return JsonInt(m.json, "act") == answer_act && JsonInt(m.json, "cmd") == answer_cmd &&
               (!match_key || JsonString(m.json, match_key) == expected);
      },
      kAnswerTimeoutMs, from);
  // A failed send and a time-out after kAnswerTimeoutMs both give nullopt.
  if (!answer) return std::nullopt;
  return answer->json;
}

int FileClient::OpenFilePort(const Json::Value& header, platform::Socket* socket) {
  // Opened by the emulator, so the connection lies in the device's network namespace.
  if (emulator_.ConnectToReceiver(kFileTransferPort, socket) != 0) return -1;
  const std::string text = DeviceJsonText(header);
  // The prefix has two bytes, so a header longer than 65535 bytes cannot be framed.
  if (text.size() > 0xFFFF) return -1;
  // For example, a 300-byte header gets the prefix bytes 0x01 0x2C, followed by the text.
  const std::string framed =
      std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xFF)} +
      text;
  return socket->SendAll(framed.data(), framed.size()) ? 0 : -1;
}

std::optional<Json::Value> FileClient::RequestUpload(const std::string& name, int64_t size,
                                                     const std::string& transmit_id) {
  Json::Value request = MakeCommand(kActFiles, 1);
  request["filename"] = name;
  request["filesize"] = Json::Int64(size);
  request["deviceUUID"] = emulator_.Uid();
  request["transmitID"] = transmit_id;
  return Ask(request, kActFiles, 2, "transmitID");
}

int FileClient::OpenUpload(const std::string& name, int64_t size, const std::string& transmit_id,
                           platform::Socket* socket) {
  // The header repeats the upload request's fields, including its transmitID, so the data
  // connection carries the same identifiers as the request.
  Json::Value header = MakeCommand(kActFiles, 1);
  header["filename"] = name;
  header["filesize"] = Json::Int64(size);
  header["deviceUUID"] = emulator_.Uid();
  header["transmitID"] = transmit_id;
  return OpenFilePort(header, socket);
}

int FileClient::SendFileData(const std::string& local_path, const std::string& name, int64_t size,
                             const std::string& transmit_id, int64_t start, int64_t count) {
  platform::Socket socket;
  if (OpenUpload(name, size, transmit_id, &socket) != 0) return -1;
  std::ifstream in(local_path, std::ios::binary);
  in.seekg(start);
  std::vector<char> block(kSendBlock);
  // A count of -1 means to the end of the file: size 1000 and start 400 give 600 bytes.
  int64_t left = count < 0 ? size - start : count;
  // Stops early when the file ends or fails to read; left then stays above zero and the result is
  // -1.
  while (left > 0 && in) {
    in.read(block.data(), static_cast<std::streamsize>(std::min<int64_t>(left, kSendBlock)));
    const std::streamsize got = in.gcount();
    if (got <= 0 || !socket.SendAll(block.data(), static_cast<size_t>(got))) return -1;
    left -= got;
  }
  return left == 0 ? 0 : -1;
}

int FileClient::UploadFile(const std::string& local_path, const std::string& name) {
  const int64_t size = LocalSize(local_path);
  if (size < 0) return -1;
  const std::string transmit_id = NewTransmitId(name);
  auto answer = RequestUpload(name, size, transmit_id);
  if (!answer) return -1;
  // Any resulttype other than 1 is a refusal and is returned as is.
  if (JsonInt(*answer, "resulttype") != 1) return JsonInt(*answer, "resulttype");
  // Counted before the data is sent, so a cmd 4 that arrives while the bytes still flow is not
  // missed by the WaitFor below.
  const size_t from = emulator_.MessageCount();
  // The receiver may ask to resume. For example, startposition 400 of a 1000-byte file sends only
  // the last 600 bytes.
  const int64_t start = (*answer)["startposition"].asInt64();
  if (SendFileData(local_path, name, size, transmit_id, start) != 0) return -1;
  // Completion is the cmd 4 carrying this upload's transmitID.
  auto done = emulator_.WaitFor(
      [&](const ReceivedMessage& m) {
        return JsonInt(m.json, "act") == kActFiles && JsonInt(m.json, "cmd") == 4 &&
               JsonString(m.json, "transmitID") == transmit_id;
      },
      kAnswerTimeoutMs, from);
  return done ? 0 : -1;
}

std::optional<Json::Value> FileClient::RequestDownload(const std::string& name, int64_t start,
                                                       const std::string& userinfo,
                                                       const std::string& uid) {
  Json::Value request = MakeCommand(kActFiles, 5);
  request["filename"] = name;
  request["startposition"] = Json::Int64(start);
  // An empty uid sends the emulator's own uid; a non-empty one is sent instead.
  request["deviceUUID"] = uid.empty() ? emulator_.Uid() : uid;
  // Each request gets a fresh id, so the cmd 6 answer is matched to this request only.
  request["transmitID"] = NewTransmitId(name);
  request["userinfo"] = userinfo;
  return Ask(request, kActFiles, 6, "transmitID");
}

int64_t FileClient::FetchFile(const std::string& name, int64_t start, const std::string& local_path,
                              const std::string& uid, const std::string& userinfo) {
  // The header is a cmd 5 request of its own, sent on the file port with a new transmitID.
  Json::Value header = MakeCommand(kActFiles, 5);
  header["filename"] = name;
  header["startposition"] = Json::Int64(start);
  header["deviceUUID"] = uid.empty() ? emulator_.Uid() : uid;
  header["transmitID"] = NewTransmitId(name);
  header["userinfo"] = userinfo;
  platform::Socket socket;
  if (OpenFilePort(header, &socket) != 0) return -1;
  // A stalled receiver ends the read loop instead of blocking it.
  socket.SetReceiveTimeout(kReadTimeoutMs);
  std::ofstream out(local_path, std::ios::binary | std::ios::trunc);
  std::vector<char> block(kSendBlock);
  int64_t total = 0;
  int got;
  // Reads until the receiver closes (0) or a read fails or times out (below 0). Bytes already
  // written stay in the file even when the result is -1.
  while ((got = socket.Recv(block.data(), block.size())) > 0) {
    out.write(block.data(), got);
    total += got;
  }
  return got < 0 ? -1 : total;
}

std::optional<Json::Value> FileClient::FileOperation(int type, const std::string& name,
                                                     int option) {
  Json::Value request = MakeCommand(kActFiles, 7);
  request["operationtype"] = type;
  request["filename"] = name;
  request["deviceUUID"] = emulator_.Uid();
  request["operationoption"] = option;
  // Matched by filename, since this request carries no transmitID.
  return Ask(request, kActFiles, 8, "filename");
}

uint16_t FileClient::AnnounceRecording() {
  // There is no match key, so the first cmd 24 after the request is taken.
  auto answer = Ask(MakeCommand(kActDisplay, 4), kActDisplay, 24);
  return answer ? static_cast<uint16_t>(JsonInt(*answer, "port")) : 0;
}

int FileClient::UploadRecording(uint16_t port, const std::vector<std::vector<uint8_t>>& units) {
  ChunkSender sender;
  // Each unit goes as one chunk, in order. The first failed send returns -1 without calling Close.
  if (emulator_.ConnectMirrorStream(&sender, port) != 0) return -1;
  for (const auto& unit : units)
    if (!sender.Send(unit)) return -1;
  sender.Close();
  return 0;
}

std::optional<Json::Value> FileClient::KeepRecording(const std::string& name) {
  Json::Value request = MakeCommand(kActDisplay, 5);
  request["record_name"] = name;
  // An empty name gets no answer, so waiting would only time out; an empty Json value stands for a
  // successful send.
  if (name.empty()) {
    return emulator_.SendJson(request, DeviceChannel::Tcp) == 0
               ? std::optional<Json::Value>(Json::Value())
               : std::nullopt;
  }
  return Ask(request, kActDisplay, 25, "record_name");
}

int FileClient::PlayRecording(const std::string& name) {
  Json::Value request = MakeCommand(kActDisplay, 6);
  request["record_name"] = name;
  // No answer is awaited; the result is only that of the send.
  return emulator_.SendJson(request, DeviceChannel::Tcp);
}

std::optional<Json::Value> FileClient::DeleteRecording(const std::string& name) {
  Json::Value request = MakeCommand(kActDisplay, 7);
  request["record_name"] = name;
  return Ask(request, kActDisplay, 27, "record_name");
}

std::optional<Json::Value> FileClient::RenameRecording(const std::string& name,
                                                       const std::string& new_name) {
  Json::Value request = MakeCommand(kActDisplay, 8);
  request["record_name"] = name;
  request["new_name"] = new_name;
  return Ask(request, kActDisplay, 28, "record_name");
}

int FileClient::DeleteAllRecordings() {
  return emulator_.SendJson(MakeCommand(kActDisplay, 10), DeviceChannel::Tcp);
}

std::optional<Json::Value> FileClient::ListRecordings() {
  return Ask(MakeCommand(kActDisplay, 11), kActDisplay, 31);
}

}  // namespace device
