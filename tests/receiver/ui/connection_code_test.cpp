// The connection code's text, symbol and bitmap file: the text's lines for
// the cases that matter, the file's header and pixels byte by byte, and the
// written file read back by a real decoder (zbarimg).
#include "receiver/ui/conn_code/connection_code.h"

#include <arpa/inet.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "receiver/link/network_identity.h"
#include "support/qr_reader.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kDeviceId = "0f8a2b1c-3d4e-4f50-8a6b-7c8d9e0fab12";

uint32_t Ip(const char* text) { return inet_addr(text); }

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  std::string hex;
  CryptoPP::SHA256 hash;
  CryptoPP::ArraySource(bytes.data(), bytes.size(), true,
                        new CryptoPP::HashFilter(
                            hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
  return hex;
}

// The bytes zbarimg reads from the image (binary: no character set guessed);
// the file gets a white border first, since the bitmap carries no quiet zone.
std::string Decode(const std::string& image, const TempDir& dir) {
  return ReadQrCode(image, dir.File("padded.png"), 40);
}

struct TextCase {
  const char* name;
  std::vector<uint32_t> table;  // the system's address table, before filtering
  std::optional<HostedNetworkCredentials> hosted;
  std::string expected;
};

TEST(ConnectionTextTest, LinesForEachCase) {
  const std::vector<TextCase> cases = {
      {"one address, hosted network off", {Ip("192.168.1.5")}, std::nullopt, "iwKgBBQ==\nuab12\n"},
      {"only loopback and 0.0.0.0 give an empty i line",
       {Ip("127.0.0.1"), Ip("0.0.0.0")},
       std::nullopt,
       "i\nuab12\n"},
      {"two addresses: twelve characters ending in one =",
       {Ip("10.0.0.2"), Ip("127.0.0.1"), Ip("172.16.5.9")},
       std::nullopt,
       "iCgAAAqwQBQk=\nuab12\n"},
      {"hosted network on adds s and p",
       {Ip("192.168.1.5")},
       HostedNetworkCredentials{"Velaport_1A2B", "12345678"},
       "iwKgBBQ==\nsVelaport_1A2B\np12345678\nuab12\n"},
      {"a non-ASCII key goes in as UTF-8",
       {Ip("192.168.1.5")},
       HostedNetworkCredentials{"Velaport_00FF", "Schlüssel密码"},
       "iwKgBBQ==\nsVelaport_"
       "00FF\npSchl\xC3\xBCssel\xE5\xAF\x86\xE7\xA0\x81\nuab12\n"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(BuildConnectionText(FilterLocalAddresses(c.table), c.hosted, kDeviceId), c.expected)
        << c.name;
  }
}

TEST(ConnectionTextTest, TwoAddressesGiveTwelveBase64Characters) {
  const std::string text =
      BuildConnectionText({Ip("192.168.1.5"), Ip("10.1.2.3")}, std::nullopt, kDeviceId);
  const std::string line = text.substr(1, text.find('\n') - 1);
  EXPECT_EQ(line.size(), 12u);
  EXPECT_EQ(line.find('='), 11u);
}

TEST(ConnectionCodeTest, SymbolIsLevelMSmallestVersion) {
  // 17 bytes do not fit version 1 at level M (14), so version 2: 25 modules.
  EXPECT_EQ(EncodeConnectionCode("iwKgBBQ==\nuab12\n").size, 25);
  // 14 bytes fit version 1: 21 modules.
  EXPECT_EQ(EncodeConnectionCode("iwKgBBQ==\nu\n12").size, 21);
  // With the hosted network's lines: 42 bytes, version 3 (29 modules).
  EXPECT_EQ(EncodeConnectionCode("iwKgBBQ==\nsVelaport_1A2B\np12345678\nuab12\n").size, 29);
}

// The file of a known text, checked field by field and as a whole.
TEST(ConnectionCodeTest, BitmapFileIsByteExact) {
  const QrSymbol symbol = EncodeConnectionCode("iwKgBBQ==\nuab12\n");
  ASSERT_EQ(symbol.size, 25);
  const std::vector<uint8_t> file = BarCodeBitmapFile(symbol);
  ASSERT_EQ(file.size(), 120054u);
  auto le = [&file](size_t offset, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | file[offset + i];
    return value;
  };
  EXPECT_EQ(le(0, 2), 19778u);  // "BM"
  EXPECT_EQ(le(2, 4), 120054u);
  EXPECT_EQ(le(6, 4), 0u);
  EXPECT_EQ(le(10, 4), 54u);
  EXPECT_EQ(le(14, 4), 40u);
  EXPECT_EQ(le(18, 4), 200u);
  EXPECT_EQ(static_cast<int32_t>(le(22, 4)), -200);
  EXPECT_EQ(le(26, 2), 1u);
  EXPECT_EQ(le(28, 2), 24u);
  for (size_t offset = 30; offset < 54; ++offset) EXPECT_EQ(file[offset], 0) << offset;
  // Every pixel: its module's colour, 8 x 8 pixels a module, no quiet zone,
  // the top row first.
  size_t wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint8_t want = symbol.IsDark(x / 8, y / 8) ? 0x00 : 0xFF;
        if (file[54 + static_cast<size_t>(y) * 600 + static_cast<size_t>(x) * 3 + c] != want)
          ++wrong;
      }
  EXPECT_EQ(wrong, 0u);
  // The top-left finder pattern: the first pixel row starts with 7 dark
  // modules.
  for (int x = 0; x < 56; ++x) EXPECT_EQ(file[54 + x * 3], 0x00) << x;
  EXPECT_EQ(file[54 + 56 * 3], 0xFF);
  // The whole file, as first written, identified by ImageMagick as a 200 x 200
  // 24-bit top-down bitmap and decoded to the text by zbarimg.
  EXPECT_EQ(Sha256Hex(file), "5f6a2565b76a91eda28012862ff5048a1e1013a93a9074020bd00cb9d8e4860f");
}

TEST(ConnectionCodeTest, WrittenFileDecodesToTheText) {
  TempDir dir;
  for (const std::string text : {"iwKgBBQ==\nuab12\n", "i\nuab12\n",
                                 "iwKgBBQ==\nsVelaport_00FF\npSchl\xC3\xBCssel\nuab12\n"}) {
    const std::string path = dir.File("BarCode.bmp");
    ASSERT_TRUE(WriteBarCodeFile(path, BarCodeBitmapFile(EncodeConnectionCode(text))));
    EXPECT_EQ(Decode(path, dir), text);
  }
}

TEST(ConnectionCodeTest, UnwritableFileIsReportedNotFatal) {
  TempDir dir;
  EXPECT_FALSE(WriteBarCodeFile(dir.File("no-such-folder/BarCode.bmp"), {1, 2, 3}));
  EXPECT_FALSE(WriteBarCodeFile("/proc/version/BarCode.bmp", {1, 2, 3}));
}

}  // namespace
