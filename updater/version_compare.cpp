#include "version_compare.h"

#include <cerrno>
#include <cstdlib>

namespace {

// The next component from start, or -1 when the text has no dot at or after
// start + 1. Numbers beyond the range saturate instead of wrapping.
long long NextComponent(const std::string& text, size_t start, size_t* dot) {
  *dot = text.find('.', start + 1);
  if (*dot == std::string::npos) return -1;
  std::string part = text.substr(start, *dot - start);
  return std::strtoll(part.c_str(), nullptr, 10);  // saturates at the limits
}

}  // namespace

int CompareVersions(const std::string& a_text, const std::string& b_text) {
  std::string a = a_text + ".";
  std::string b = b_text + ".";
  size_t start_a = 0, start_b = 0;
  for (;;) {
    size_t dot_a, dot_b;
    long long ca = NextComponent(a, start_a, &dot_a);
    long long cb = NextComponent(b, start_b, &dot_b);
    if (ca > cb) return 1;
    if (ca < cb) return -1;
    if (ca < 0) return 0;
    start_a = dot_a + 1;
    start_b = dot_b + 1;
  }
}
