/*
 * Turns the connection data into a scannable picture in three steps: the tagged text, the
 * libqrencode module grid of that text, and a 24-bit top-down bitmap file image of the grid, which
 * WriteBarCodeFile puts on disk. Each step takes the previous one's result.
 */
#include "receiver/ui/conn_code/connection_code.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <qrencode.h>

#include <cstdio>
#include <memory>

namespace {

std::string Base64(const std::string& bytes) {
  std::string encoded;
  // The filters own what they are handed.
  CryptoPP::StringSource source(bytes, true,
                                new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded),
                                                            /*insertLineBreaks=*/false));
  return encoded;
}

void PutLe(std::vector<uint8_t>& out, size_t offset, uint32_t value, int bytes) {
  // Writes the low bytes least significant first: 54 as 4 bytes at offset 10 gives 36 00 00 00.
  for (int i = 0; i < bytes; ++i) out[offset + static_cast<size_t>(i)] = (value >> (8 * i)) & 0xFF;
}

}  // namespace

std::string BuildConnectionText(const std::vector<uint32_t>& addresses,
                                const std::optional<HostedNetworkCredentials>& hosted,
                                const std::string& device_id) {
  std::string bytes;
  for (uint32_t address : addresses) {
    // Network byte order is already most significant first in memory.
    const auto* p = reinterpret_cast<const char*>(&address);
    // Copies the four bytes as they lie in memory, keeping the order the address arrived in.
    bytes.append(p, 4);
  }
  std::string text = "i" + Base64(bytes) + "\n";
  if (hosted) text += "s" + hosted->name + "\n" + "p" + hosted->key + "\n";
  // Keeps the last four characters; an id of four or fewer is taken whole, and an empty id gives a
  // "u" line with no value.
  const size_t from = device_id.size() > 4 ? device_id.size() - 4 : 0;
  text += "u" + device_id.substr(from) + "\n";
  return text;
}

QrSymbol EncodeConnectionCode(const std::string& text) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8,
                          /*casesensitive=*/1),
      &QRcode_free);
  QrSymbol symbol;
  if (!code) return symbol;
  symbol.size = code->width;
  // The grid holds width squared modules; libqrencode keeps each module's dark bit in the low bit
  // of its byte.
  symbol.dark.resize(static_cast<size_t>(code->width) * static_cast<size_t>(code->width));
  for (size_t i = 0; i < symbol.dark.size(); ++i) symbol.dark[i] = (code->data[i] & 1) != 0;
  return symbol;
}

std::vector<uint8_t> BarCodeBitmapFile(const QrSymbol& symbol) {
  constexpr size_t kHeader = 54;
  // A 25-module symbol gives 200 pixels a side, 600 bytes a row and 120 000 pixel bytes, 120 054
  // in all.
  const size_t side = static_cast<size_t>(symbol.size) * kBarCodePixelsPerModule;
  // side is a multiple of 8, so side * 3 is a multiple of 24 and needs no padding to 4 bytes.
  const size_t row_bytes = side * 3;  // a multiple of 4: no row padding
  const size_t pixel_bytes = row_bytes * side;
  std::vector<uint8_t> file(kHeader + pixel_bytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLe(file, 2, static_cast<uint32_t>(kHeader + pixel_bytes), 4);
  PutLe(file, 10, kHeader, 4);
  PutLe(file, 14, 40, 4);
  PutLe(file, 18, static_cast<uint32_t>(side), 4);
  // The negative height marks rows stored top to bottom, so file row y shows module row y / 8.
  PutLe(file, 22, static_cast<uint32_t>(-static_cast<int32_t>(side)),
        4);  // top-down rows
  PutLe(file, 26, 1, 2);
  PutLe(file, 28, 24, 2);
  for (size_t y = 0; y < side; ++y) {
    uint8_t* row = file.data() + kHeader + y * row_bytes;
    for (size_t x = 0; x < side; ++x) {
      // Integer division maps each 8 x 8 block of pixels onto one module.
      const bool dark = symbol.IsDark(static_cast<int>(x / kBarCodePixelsPerModule),
                                      static_cast<int>(y / kBarCodePixelsPerModule));
      const uint8_t value = dark ? 0x00 : 0xFF;
      row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = value;
    }
  }
  return file;
}

bool WriteBarCodeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even after a short write; a failed close also counts as failure, since
  // buffered bytes are flushed there.
  return std::fclose(file) == 0 && written;
}
