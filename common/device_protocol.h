// The wire facts of the device protocol, declared once for the receiver, the
// service program and the device emulator: port numbers, the "act" of each
// subsystem, the byte-stream classes and the kind byte that opens every
// message. Add new ports and acts here, never as a number at the user.
//
// Message ports (devices listen on the same two numbers for the answers):
//   UDP 7990  | kind | payload ... |                 one datagram = one message
//   TCP 7991  | len hi | len lo | kind | payload ... |  len = payload + 3
// Byte-stream payloads open with a code byte: high nibble class, low nibble action.
#pragma once

#include <cstdint>

// Ports.
inline constexpr uint16_t kServicePort = 7989;       // the service program, 127.0.0.1 only
inline constexpr uint16_t kDeviceUdpPort = 7990;     // device datagrams both ways
inline constexpr uint16_t kDeviceTcpPort = 7991;     // framed device messages both ways
inline constexpr uint16_t kFileTransferPort = 7992;  // file uploads and downloads
inline constexpr uint16_t kScreenStreamPort = 7993;  // the PC's screen, to the device
inline constexpr uint16_t kMirrorStreamPort = 7994;  // the device's screen, to the PC

// Kind byte of every message.
inline constexpr uint8_t kKindByteStream = 0;
inline constexpr uint8_t kKindJson = 1;

// "act" of the JSON messages, by the subsystem that handles them.
inline constexpr int kActPairing = 1;        // discovery, pairing, lock state
inline constexpr int kActInput = 2;          // text entry, window switching
inline constexpr int kActScreenMirror = 3;   // the PC's screen sent to the device
inline constexpr int kActPresenter = 4;      // slide shows
inline constexpr int kActFiles = 5;          // file transfer, opening and deleting
inline constexpr int kActAnnotation = 6;     // drawing over the screen
inline constexpr int kActDisplay = 7;        // the device's screen shown, recordings
inline constexpr int kActSpotlight = 8;      // the spotlight program

// Byte-stream classes (the high nibble of the code byte).
inline constexpr uint8_t kClassKeepAlive = 0x00;         // payload byte 0x00 alone
inline constexpr uint8_t kClassRelativePointer = 0x90;
inline constexpr uint8_t kClassAbsolutePointer = 0xA0;
inline constexpr uint8_t kClassKeys = 0xB0;
inline constexpr uint8_t kClassPresenterPointer = 0xC0;
inline constexpr uint8_t kClassScreenPen = 0xD0;  // pen over the whole primary screen
inline constexpr uint8_t kClassSlidePen = 0xE0;   // pen over the running slide show
// Code bytes from here on are never routed.
inline constexpr uint8_t kFirstUnroutedCode = 0xF0;

// Act 2: {"act": 2, "cmd": 1, "string": text} enters text;
// {"act": 2, "cmd": 2, "key": kSwitchWindowKey} brings the next window to the front.
inline constexpr int kCmdInputText = 1;
inline constexpr int kCmdInputKey = 2;
inline constexpr const char* kSwitchWindowKey = "switch_window";
