// The slide automation library as the presenter's unit tests see it: each
// export answers what the test set (nullopt for a missing export), and every
// call is written down.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "receiver/control/slide_bridge_calls.h"

// Answers each export from results and logs every call, including calls to missing exports. Each
// log entry is the name followed by any numeric arguments, separated by spaces. Out-parameters are
// written only when the export is present.
class FakeSlideBridgeCalls : public SlideBridgeCalls {
 public:
  // A running deck of 5 slides on slide 2, not black, 16:9 on a 1920 x 1080 show window.
  FakeSlideBridgeCalls() {
    // An export set to 0 still answers. Only a name absent from this map makes a call return
    // nullopt.
    results = {{"StartSlideShow", 0},
               {"StopSlideShow", 0},
               {"NextSlide", 3},
               {"PrevSlide", 1},
               {"JumpToSlide", 4},
               {"SetBlackScreen", 0},
               {"GetSlideCount", 5},
               {"GetCurrentSlideNum", 2},
               {"GetIsFullScreen", 1},
               {"GetIsBlackScreen", 0},
               {"StopPPTMonitor", 1},
               {"GetCurrentSlidePage", 2},
               {"Get_SlideIsFullScreen", 1},
               {"ResetUUID", 1},
               {"ActiveSlideShowWindow", 0},
               {"TestMethod", 0},
               {"initOle", 0},
               {"GetFileName", 0},
               {"GetSlideShowUID", 0},
               {"GetSlideAspectRadio", 0},
               {"GetSlideShowWindowRect", 0},
               {"ExtractSlideThumbnails", 0},
               {"StartPPTMonitor", 1}};
  }
  // Every export missing, as without the library.
  void RemoveAll() {
    // Taking the lock keeps the clear from interleaving with Answer or Set.
    std::lock_guard hold(lock);
    results.clear();
  }

  std::optional<int> Call(const char* name) override { return Answer(name); }
  // Logged as the name, a space and the value, for example "JumpToSlide 3".
  std::optional<int> Call(const char* name, int value) override {
    return Answer(name, " " + std::to_string(value));
  }
  // The name is logged and looked up exactly as the caller passes it, so a test must set or remove
  // it under that same name.
  std::optional<int> GetFileName(const char* name, std::u16string* text) override {
    auto result = Answer(name);
    if (result) *text = file_name;
    return result;
  }
  std::optional<int> GetSlideShowUID(std::string* identity) override {
    auto result = Answer("GetSlideShowUID");
    if (result) *identity = uid;
    return result;
  }
  std::optional<int> GetSlideAspectRadio(double* ratio) override {
    auto result = Answer("GetSlideAspectRadio");
    if (result) *ratio = aspect;
    return result;
  }
  std::optional<int> GetSlideShowWindowRect(int* left, int* top, int* right, int* bottom) override {
    auto result = Answer("GetSlideShowWindowRect");
    if (result) *left = window[0], *top = window[1], *right = window[2], *bottom = window[3];
    return result;
  }
  // Logs page, width and height after the name. The folder is kept even when the export is
  // missing, and identity may be null.
  std::optional<int> ExtractSlideThumbnails(const std::u16string& folder, int page, int width,
                                            int height, std::string* identity, int* size) override {
    auto result =
        Answer("ExtractSlideThumbnails", " " + std::to_string(page) + " " + std::to_string(width) +
                                             " " + std::to_string(height));
    thumbnail_folder = folder;
    if (result) {
      if (identity) *identity = uid;
      *size = (420 << 16) | 746;
    }
    return result;
  }
  // The stored callback lets a test drive the monitor's events itself.
  std::optional<int> StartPPTMonitor(PPTCallBackfunc* callback) override {
    auto result = Answer("StartPPTMonitor");
    if (result) monitor = callback;
    return result;
  }

  std::vector<std::string> Calls() {
    std::lock_guard hold(lock);
    return calls;
  }
  // Matches a whole logged entry, arguments included, against a copy of the log taken under the
  // lock.
  bool Called(const std::string& call) {
    for (const std::string& one : Calls())
      if (one == call) return true;
    return false;
  }
  // nullopt erases the export, so later calls to it return nullopt, as RemoveAll does for all
  // exports.
  void Set(const std::string& name, std::optional<int> value) {
    std::lock_guard hold(lock);
    if (value)
      results[name] = *value;
    else
      results.erase(name);
  }

  std::map<std::string, int> results;
  std::u16string file_name = u"Vorlesung.odp";
  std::string uid = "0123456789abcdef0123456789abcdef";
  double aspect = 16.0 / 9.0;
  int window[4] = {0, 0, 1920, 1080};
  std::u16string thumbnail_folder;
  PPTCallBackfunc* monitor = nullptr;

 private:
  // The call is logged before the lookup, so missing exports still show up in Calls().
  std::optional<int> Answer(const std::string& name, const std::string& arguments = "") {
    std::lock_guard hold(lock);
    calls.push_back(name + arguments);
    auto found = results.find(name);
    if (found == results.end()) return std::nullopt;
    return found->second;
  }

  std::mutex lock;
  std::vector<std::string> calls;
};
