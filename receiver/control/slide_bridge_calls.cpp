/*
 * Loads the slide automation library on first use and forwards each call to an export looked up by
 * name at call time. Every public method goes through Find, which opens the library under a lock
 * that all instances share, then casts the export's address to the function type the method asks
 * for. A null address becomes nullopt without any call. Methods that return text give the library
 * a zeroed fixed buffer, force its last element to a terminator and copy it out, so the copy stays
 * bounded even when the library fills the whole buffer.
 */
#include "slide_bridge_calls.h"

#include <mutex>

#include "common/debug_log.h"
#include "platform/system.h"

namespace {
// The library may be used from the packet thread and from the event
// callback's threads at once; loading happens under this lock.
std::mutex load_lock;
}  // namespace

LoadedSlideBridge::LoadedSlideBridge(std::string file) : file_(std::move(file)) {}

template <typename Function>
Function LoadedSlideBridge::Find(const char* name) {
  {
    // The lock covers only opening and the symbol lookup. The export itself runs in the caller
    // after the lock is released, so a long call does not hold up other threads.
    std::lock_guard hold(load_lock);
    if (!library_.IsOpen()) {
      // Beside the program first, as it ships; then where the loader looks.
      if (!library_.Open(platform::ProgramFolder() + "/" + file_) && !library_.Open(file_)) {
        // The failure is logged once per instance; later uses retry the open without logging.
        if (!missing_logged_)
          VPLog("%s not loaded: %s", file_.c_str(), library_.LastError().c_str());
        missing_logged_ = true;
        return nullptr;
      }
      VPLog("%s loaded", file_.c_str());
    }
    // A missing export gives a null address here, which every caller turns into nullopt; the
    // library stays open either way.
    return reinterpret_cast<Function>(library_.Symbol(name));
  }
}

std::optional<int> LoadedSlideBridge::Call(const char* name) {
  auto function = Find<slide_bridge_api::NoArgs>(name);
  if (function == nullptr) return std::nullopt;
  return function();
}

std::optional<int> LoadedSlideBridge::Call(const char* name, int value) {
  auto function = Find<slide_bridge_api::IntArg>(name);
  if (function == nullptr) return std::nullopt;
  return function(value);
}

std::optional<int> LoadedSlideBridge::GetFileName(const char* name, std::u16string* text) {
  auto function = Find<slide_bridge_api::GetFileName>(name);
  if (function == nullptr) return std::nullopt;
  char16_t buffer[kSlideNameChars] = {};
  int result = function(buffer);
  // Forcing the terminator limits the copy to kSlideNameChars - 1 characters when the library
  // writes no terminator of its own.
  buffer[kSlideNameChars - 1] = u'\0';
  *text = buffer;
  return result;
}

std::optional<int> LoadedSlideBridge::GetSlideShowUID(std::string* identity) {
  auto function = Find<slide_bridge_api::GetSlideShowUID>("GetSlideShowUID");
  if (function == nullptr) return std::nullopt;
  char buffer[kSlideIdentityBytes] = {};
  int result = function(buffer);
  buffer[kSlideIdentityBytes - 1] = '\0';
  *identity = buffer;
  return result;
}

std::optional<int> LoadedSlideBridge::GetSlideAspectRadio(double* ratio) {
  auto function = Find<slide_bridge_api::GetSlideAspectRadio>("GetSlideAspectRadio");
  if (function == nullptr) return std::nullopt;
  return function(ratio);
}

std::optional<int> LoadedSlideBridge::GetSlideShowWindowRect(int* left, int* top, int* right,
                                                             int* bottom) {
  auto function = Find<slide_bridge_api::GetSlideShowWindowRect>("GetSlideShowWindowRect");
  if (function == nullptr) return std::nullopt;
  return function(left, top, right, bottom);
}

std::optional<int> LoadedSlideBridge::ExtractSlideThumbnails(const std::u16string& folder, int page,
                                                             int width, int height,
                                                             std::string* identity, int* size) {
  auto function = Find<slide_bridge_api::ExtractSlideThumbnails>("ExtractSlideThumbnails");
  if (function == nullptr) return std::nullopt;
  char buffer[kSlideIdentityBytes] = {};
  // When the caller wants no identity, the library gets a null buffer and the local buffer stays
  // zeroed and is not copied out.
  int result = function(folder.c_str(), page, width, height, identity ? buffer : nullptr, size);
  buffer[kSlideIdentityBytes - 1] = '\0';
  if (identity != nullptr) *identity = buffer;
  return result;
}

std::optional<int> LoadedSlideBridge::StartPPTMonitor(PPTCallBackfunc* callback) {
  auto function = Find<slide_bridge_api::StartPPTMonitor>("StartPPTMonitor");
  if (function == nullptr) return std::nullopt;
  return function(callback);
}
