/*
 * Builds length-prefixed JSON frames and trades them with a local whiteboard program over TCP, one
 * fresh connection per exchange. Every public method ends in Exchange, which sends an opening
 * frame and the request, reads one answer frame when asked, then sends a closing frame and pauses
 * before the socket is released. For a query, the answer frame's first "Paras" string is turned
 * into a number, and a link failure reads as 0.
 */
#include "whiteboard_link.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <thread>

#include "platform/process.h"
#include "platform/socket.h"

namespace {

constexpr uint32_t kConnectTimeoutMs = 2000;
constexpr auto kCloseDelay = std::chrono::milliseconds(100);

// Writes the four bytes least significant first: 0x0000012C becomes 2C 01 00 00.
void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The top byte is widened to unsigned before the 24-bit shift, so a byte of 0x80 or more does not
// land in the int's sign bit.
uint32_t LittleEndian(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// {"Paras":["1"]} -> atoi("1"); anything else 0.
int AnswerNumber(const std::string& json) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  try {
    // Parse errors are discarded, and a thrown jsoncpp exception also gives 0, so any malformed
    // answer counts as 0.
    if (!reader->parse(json.data(), json.data() + json.size(), &value, nullptr)) return 0;
  } catch (const Json::Exception&) {
    return 0;
  }
  if (!value.isObject() || !value["Paras"].isArray() || value["Paras"].empty() ||
      !value["Paras"][0].isString())
    return 0;
  // atoi keeps only leading digits: "1" gives 1, and "yes" gives 0.
  return std::atoi(value["Paras"][0].asCString());
}

// The answer frame: length, then at most 256 bytes of code and JSON text.
int ReadAnswer(platform::Socket& socket) {
  // With the timeout set, a peer that never answers makes RecvAll fail, and the answer reads as 0
  // instead of blocking the exchange.
  socket.SetReceiveTimeout(whiteboard::kAnswerTimeoutMs);
  uint8_t length_bytes[4];
  if (!socket.RecvAll(length_bytes, sizeof length_bytes)) return 0;
  const uint32_t length = LittleEndian(length_bytes);
  // The length counts the 4-byte code plus the JSON. For example, {"Paras":["1"]} is 15 bytes, so
  // the length is 19. Below 4 there is no code, and above the buffer size the stack buffer would
  // overrun.
  if (length < 4 || length > whiteboard::kAnswerBufferBytes) return 0;
  uint8_t buffer[whiteboard::kAnswerBufferBytes];
  if (!socket.RecvAll(buffer, length)) return 0;
  const int code = static_cast<int>(LittleEndian(buffer));
  if (code != whiteboard::kCodeAnswer) return code;
  return AnswerNumber(std::string(reinterpret_cast<const char*>(buffer + 4), length - 4));
}

}  // namespace

namespace whiteboard {

// Writing with no indentation and raw UTF-8 makes the length field match the bytes sent. For
// example, code 1 with ["Velaport"] gives 22 JSON bytes, a length of 26 and a 30-byte frame.
std::vector<uint8_t> Frame(int code, const std::vector<std::string>& paras) {
  Json::Value value(Json::objectValue);
  value["Paras"] = Json::Value(Json::arrayValue);
  for (const std::string& para : paras) value["Paras"].append(para);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  const std::string json = Json::writeString(writer, value);
  std::vector<uint8_t> frame;
  PutLittleEndian(frame, static_cast<uint32_t>(4 + json.size()));
  PutLittleEndian(frame, static_cast<uint32_t>(code));
  frame.insert(frame.end(), json.begin(), json.end());
  return frame;
}

}  // namespace whiteboard

// The function-local static is built on the first call only; the loopback address is converted to
// network order to match the constructor's rule.
WhiteboardLink& WhiteboardLink::Instance() {
  static WhiteboardLink link(htonl(INADDR_LOOPBACK), whiteboard::kPort,
                             whiteboard::kProcessName);
  return link;
}

WhiteboardLink::WhiteboardLink(uint32_t ip, uint16_t port, std::string process_name)
    : ip_(ip), port_(port), process_name_(std::move(process_name)) {}

bool WhiteboardLink::IsWhiteboardRunning() const {
  return !platform::FindProcessesByName(process_name_).empty();
}

bool WhiteboardLink::SendWhiteboardRequest(int code, const std::string& text) {
  return Exchange(code, text, false, nullptr) == 0;
}

// A link failure also gives 0, so the caller cannot tell a declining whiteboard from an
// unreachable one.
int WhiteboardLink::QueryWhiteboard() {
  int answer = 0;
  return Exchange(whiteboard::kCodeQuery, "Velaport", true, &answer) == 0 ? answer : 0;
}

int WhiteboardLink::OpenInWhiteboard(const std::string& path) {
  return SendWhiteboardRequest(whiteboard::kCodeOpenDocument, path) ? 1 : 0;
}

// A failure to create, connect or send the first two frames returns -1 with no closing frame, and
// the answer is left untouched. After the request, the result depends only on the closing send,
// even if reading the answer failed.
int WhiteboardLink::Exchange(int code, const std::string& text, bool read_answer, int* answer) {
  platform::Socket socket = platform::Socket::Tcp();
  if (!socket.IsValid() || socket.Connect(ip_, port_, kConnectTimeoutMs) != 0) return -1;
  const auto opening = whiteboard::Frame(whiteboard::kCodeOpen, {"Velaport"});
  const auto request = whiteboard::Frame(code, {text});
  if (!socket.SendAll(opening.data(), opening.size()) ||
      !socket.SendAll(request.data(), request.size()))
    return -1;
  if (read_answer) *answer = ReadAnswer(socket);
  const auto closing = whiteboard::Frame(whiteboard::kCodeClose, {});
  const bool closed = socket.SendAll(closing.data(), closing.size());
  // The pause comes before the socket is destroyed at return, so the peer has the closing frame
  // before the connection ends.
  std::this_thread::sleep_for(kCloseDelay);
  return closed ? 0 : -1;
}
