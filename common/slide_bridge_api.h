// What crosses between the receiver (and the service program) and the slide
// automation library libSlideBridge.so: the plain-C exports, looked up by name
// at each call, and the event callback interface the library calls.
//
// Results are the library's integers: 0 success, -1 the office unavailable or
// the call failed, and the codes each export lists. Text buffers have fixed
// sizes: file names are UTF-16 (260 code units with the terminator), the
// presentation identity is 32 lower-case hex digits in a 260-byte buffer.
#pragma once

#include <cstdint>

inline constexpr const char* kSlideBridgeLibrary = "libSlideBridge.so";
inline constexpr const char* kWpsSlideBridgeLibrary = "libWpsSlideBridge.so";

inline constexpr int kSlideNameChars = 260;
inline constexpr int kSlideIdentityBytes = 260;

// What StartSlideShow answers when the office has no presentation open.
inline constexpr int32_t kNoActivePresentation = static_cast<int32_t>(0x80048240u);

// Implemented by the caller, called by the library's event monitor from its
// own threads until StopPPTMonitor returns. The caller owns the object and
// keeps it alive until then. Slot order is part of the contract.
class PPTCallBackfunc {
 public:
  virtual ~PPTCallBackfunc() = default;
  virtual void OnSlideShowBegin() = 0;
  virtual void OnSlideShowNextSlide() = 0;
  virtual void OnSlideShowEnd() = 0;
};

// The exports' signatures, for lookups by name.
namespace slide_bridge_api {
using NoArgs = int (*)();
using IntArg = int (*)(int);
using GetFileName = int (*)(char16_t* name /*[kSlideNameChars]*/);
using GetSlideShowUID = int (*)(char* identity /*[kSlideIdentityBytes]*/);
using GetSlideAspectRadio = int (*)(double* ratio);
using ExtractSlideThumbnails = int (*)(const char16_t* folder, int page, int width, int height,
                                       char* identity, int* size);
using DrawLine = int (*)(int x1, int y1, int x2, int y2);
using StartPPTMonitor = int (*)(PPTCallBackfunc* callback);
// Our addition: the show window's area on the screen (left, top, right,
// bottom in pixels); 0, or -1 when no show window is found.
using GetSlideShowWindowRect = int (*)(int* left, int* top, int* right, int* bottom);
// WpsSlideBridge's file name export (UTF-16, 260 code units).
using WpsGetFileName = int (*)(char16_t* name);
}  // namespace slide_bridge_api
