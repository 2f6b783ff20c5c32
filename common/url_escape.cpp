#include "url_escape.h"

#include <cstring>

std::string CURLEncode(std::string_view url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    // Read as a signed character: bytes of 0x80 and above are negative and
    // so fall under the "at most 32" rule.
    bool escape = c <= 32 || c > 122 || std::strchr("%+#?=&", c) != nullptr;
    if (escape) {
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}
