// The connection code that the app scans to find the PC: its text, the QR
// symbol of the text and the symbol's bitmap file (BarCode.bmp).
//
// Text: lines of one tag letter, the value and "\n", in this order:
//   "i" Base64 of the IPv4 addresses, 4 bytes each, most significant first
//   "s" the hosted network's name  } only while the hosted network is on
//   "p" the hosted network's key   }
//   "u" the last four characters of the installation identity
//
// Bitmap file (little-endian), N modules a side, 8 x 8 pixels per module,
// no quiet zone, dark = 00 00 00, light = FF FF FF, rows top-down:
//   0  "BM"            2  54 + pixel bytes   6  0          10 54 (pixel offset)
//   14 40 (header)     18 N * 8 (width)      22 -(N * 8)   26 1 (planes)
//   28 24 (bits)       30..53 all 0          54 pixels, N * 24 bytes a row, no
//   padding
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct HostedNetworkCredentials {
  std::string name;  // UTF-8
  std::string key;   // UTF-8
};

// addresses: network byte order, as GetLocalAddresses delivers them.
// hosted: set only while the hosted network is on.
std::string BuildConnectionText(const std::vector<uint32_t>& addresses,
                                const std::optional<HostedNetworkCredentials>& hosted,
                                const std::string& device_id);

// A QR symbol: size x size modules, row by row, true = dark.
struct QrSymbol {
  int size = 0;
  std::vector<bool> dark;
  bool IsDark(int x, int y) const { return dark[static_cast<size_t>(y * size + x)]; }
};

// Level M, the smallest version that holds the text, 8-bit bytes by default,
// case kept. Empty (size 0) when the encoder gives no symbol.
QrSymbol EncodeConnectionCode(const std::string& text);

inline constexpr int kBarCodePixelsPerModule = 8;

// The whole bitmap file of the symbol.
std::vector<uint8_t> BarCodeBitmapFile(const QrSymbol& symbol);

// Writes the bytes to path (replacing the file). False when it could not;
// the caller logs.
bool WriteBarCodeFile(const std::string& path, const std::vector<uint8_t>& bytes);
