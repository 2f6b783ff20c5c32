// Reading a QR code back as a phone's scanner would: zbarimg on a picture
// file, with a white border added first (our bitmaps carry no quiet zone and
// a screen region is cut close to the code).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// The bytes zbarimg reads (binary: no character set guessed), or a text in
// brackets saying which tool failed. `padded` is where the bordered copy goes.
inline std::string ReadQrCode(const std::string& image, const std::string& padded,
                              int border = 30) {
  const std::string convert = "convert '" + image + "' -bordercolor white -border " +
                              std::to_string(border) + " '" + padded + "' 2>/dev/null";
  if (std::system(convert.c_str()) != 0) return "(convert failed)";
  std::FILE* pipe = popen(("zbarimg --raw -Sbinary -q '" + padded + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return "(zbarimg did not start)";
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}
