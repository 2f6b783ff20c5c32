// Names that devices give for files, folders and recordings ("filename",
// "deviceUUID", "record_name", "new_name") become one element of a path
// inside a folder of ours. A name that could reach anywhere else, or that
// the file system would read differently, is refused and the request gets
// its failure answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True for one plain path element: not empty, not "." or "..", no separator
// of either kind ('/' or '\'), no drive letter ("C:"), no NUL or other control
// character, at most 255 bytes.
bool IsSafeDeviceName(std::string_view name);

// The slide-image name of the reserved uid: a relative path whose last
// element starts with the slide number, forward slashes read as backslashes.
// Every element must be a safe name; the folder part may be empty.
struct SlideImageName {
  std::string folder;  // elements joined with '/', empty for none
  int slide = 0;       // the decimal value of up to 4 characters of the last element
};
std::optional<SlideImageName> ParseSlideImageName(std::string_view name);

// "width=800;height=600" -> 800, 600; each value up to the next ';' or the
// end, 0 when absent or not a number.
void ParseSlideImageSize(std::string_view userinfo, int* width, int* height);
