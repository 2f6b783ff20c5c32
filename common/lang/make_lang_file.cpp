// Writes a language file as the program reads it: the UTF-8 source made into
// UTF-16 LE with the byte-order mark and CR LF line ends.
// Usage: vp_make_lang_file SOURCE.ini TARGET.ini
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  for (char c : utf8) {
    if (c == '\r') continue;
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  std::u16string wide = u"\uFEFF" + platform::Utf8ToUtf16(text);
  std::string bytes;
  for (char16_t unit : wide) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
