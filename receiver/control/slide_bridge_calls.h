// The slide automation library as the presenter calls it: every export
// looked up by name at the moment of the call. A missing library or export
// gives no result (nullopt) instead of a call, so a receiver without the
// office, or with an older library, runs on.
#pragma once

#include <optional>
#include <string>

#include "common/slide_bridge_api.h"
#include "platform/shared_library.h"

class SlideBridgeCalls {
 public:
  virtual ~SlideBridgeCalls() = default;
  // Exports without arguments, or with one int.
  virtual std::optional<int> Call(const char* name) = 0;
  virtual std::optional<int> Call(const char* name, int value) = 0;
  // name is the export ("GetFileName", "wps_GetFileName"); the text is UTF-16.
  virtual std::optional<int> GetFileName(const char* name, std::u16string* text) = 0;
  virtual std::optional<int> GetSlideShowUID(std::string* identity) = 0;
  virtual std::optional<int> GetSlideAspectRadio(double* ratio) = 0;
  virtual std::optional<int> GetSlideShowWindowRect(int* left, int* top, int* right,
                                                    int* bottom) = 0;
  // identity may be null.
  virtual std::optional<int> ExtractSlideThumbnails(const std::u16string& folder, int page,
                                                    int width, int height, std::string* identity,
                                                    int* size) = 0;
  virtual std::optional<int> StartPPTMonitor(PPTCallBackfunc* callback) = 0;
};

// The library file beside the program (or where the loader finds it). It is
// loaded on first use and, while missing, tried again at each later use, so
// a library installed after the start is found.
class LoadedSlideBridge : public SlideBridgeCalls {
 public:
  explicit LoadedSlideBridge(std::string file);

  std::optional<int> Call(const char* name) override;
  std::optional<int> Call(const char* name, int value) override;
  std::optional<int> GetFileName(const char* name, std::u16string* text) override;
  std::optional<int> GetSlideShowUID(std::string* identity) override;
  std::optional<int> GetSlideAspectRadio(double* ratio) override;
  std::optional<int> GetSlideShowWindowRect(int* left, int* top, int* right, int* bottom) override;
  std::optional<int> ExtractSlideThumbnails(const std::u16string& folder, int page, int width,
                                            int height, std::string* identity, int* size) override;
  std::optional<int> StartPPTMonitor(PPTCallBackfunc* callback) override;

 private:
  // The export's address, null when the library or the export is missing.
  template <typename Function>
  Function Find(const char* name);

  const std::string file_;
  platform::SharedLibrary library_;
  bool missing_logged_ = false;
};
