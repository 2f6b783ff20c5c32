// The hand-over link to the whiteboard program Notarium, when it runs on this
// PC: it listens on TCP 127.0.0.1:3123, one fresh connection per exchange.
//
// Every frame (integers little-endian):
//   | length (4) = 4 + JSON bytes | code (4) | JSON text {"Paras":[...strings]} |
// An exchange is: opening frame (code 1, ["Velaport"]), the request frame,
// for a query the answer, closing frame (code 2, [] as exactly {"Paras":[]}),
// 100 ms, close.
//
// Answers come from another program: one longer than 256 bytes (length
// field included) is refused as 0, as is anything malformed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace whiteboard {

inline constexpr const char* kProcessName = "Notarium";
inline constexpr uint16_t kPort = 3123;
inline constexpr int kCodeOpen = 1;
inline constexpr int kCodeClose = 2;
inline constexpr int kCodeAnswer = 20;
inline constexpr int kCodeQuery = 21;
inline constexpr int kCodePlayRecording = 60;
inline constexpr int kCodeOpenDocument = 65;
inline constexpr int kCodePresenterNotice10 = 73;
inline constexpr int kCodePresenterNotice11 = 74;
inline constexpr size_t kAnswerBufferBytes = 256;
inline constexpr uint32_t kAnswerTimeoutMs = 2000;

// One frame's bytes.
std::vector<uint8_t> Frame(int code, const std::vector<std::string>& paras);

}  // namespace whiteboard

class WhiteboardLink {
 public:
  // The product's link: 127.0.0.1:3123, the process named "Notarium".
  static WhiteboardLink& Instance();

  // ip in network byte order.
  WhiteboardLink(uint32_t ip, uint16_t port, std::string process_name);

  // True when a process whose executable is named exactly Notarium runs.
  bool IsWhiteboardRunning() const;
  // Sends code with "Paras" [text]; true when connected and every frame sent.
  bool SendWhiteboardRequest(int code, const std::string& text);
  // Code 21; the answer (1: the whiteboard will take the work), 0 when the
  // link fails or the answer is refused.
  int QueryWhiteboard();
  // Code 65 with the path; 1 when sent, 0 otherwise.
  int OpenInWhiteboard(const std::string& path);

 private:
  int Exchange(int code, const std::string& text, bool read_answer, int* answer);

  const uint32_t ip_;
  const uint16_t port_;
  const std::string process_name_;
};
