/*
 * Checks device-supplied names as single path elements and parses slide-image names and size
 * strings. The slide-image parser splits on either slash and applies the same name check to every
 * element. It joins all but the last element into the folder and reads the slide number from the
 * last.
 */
#include "receiver/core/device_names.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMaxNameBytes = 255;

// Counts DEL as well as the codes below space.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Refuses forms such as "C:" or "c:x", so a name cannot pick a drive.
bool IsDriveLetter(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  const char c = name[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// atoi over at most count characters: leading blanks, a sign, digits.
int LeadingNumber(std::string_view text, size_t count) {
  // substr clamps count to the text's size; the copy gives atoi a terminated string. For example,
  // "12ab.png" with count 4 reads "12ab" and gives 12.
  std::string part(text.substr(0, count));
  return std::atoi(part.c_str());
}

// Example: "width=800;height=600" with "height=" finds "600" and gives 600; a missing key gives 0.
int NumberAfter(std::string_view text, std::string_view key) {
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return 0;
  std::string_view rest = text.substr(at + key.size());
  const size_t end = rest.find(';');
  return LeadingNumber(rest, end == std::string_view::npos ? rest.size() : end);
}

}  // namespace

bool IsSafeDeviceName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
  if (IsDriveLetter(name)) return false;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || IsControl(c)) return false;
  }
  return true;
}

std::optional<SlideImageName> ParseSlideImageName(std::string_view name) {
  std::vector<std::string_view> elements;
  size_t start = 0;
  for (;;) {
    // A doubled or trailing separator yields an empty element, which the safety check refuses, so
    // "a//b" and "a/" fail.
    const size_t end = name.find_first_of("/\\", start);
    elements.push_back(name.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  SlideImageName result;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!IsSafeDeviceName(elements[i])) return std::nullopt;
    if (i + 1 == elements.size()) break;
    if (!result.folder.empty()) result.folder += '/';
    result.folder += elements[i];
  }
  // Example: "deck/0012_slide.png" gives folder "deck" and slide 12, read from "0012".
  result.slide = LeadingNumber(elements.back(), 4);
  return result;
}

void ParseSlideImageSize(std::string_view userinfo, int* width, int* height) {
  *width = NumberAfter(userinfo, "width=");
  *height = NumberAfter(userinfo, "height=");
}
