// The slide automation exports over one office connection: what each export
// does, its results and its begin/end log lines. The plain-C exports of the
// library call one process-wide SlideBridge; tests build their own over a fake
// office.
//
// One recursive lock serialises the exports (they call one another), so the
// receiver's packet thread and its event callback never overlap on the shared
// identity cache. Within one export (and the exports it calls) the office is
// asked each fact once: every question is a round trip to the office, which
// has to answer it between drawing the show's slides.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "slide_app.h"

class SlideBridge {
 public:
  using LogSink = std::function<void(std::string_view)>;
  // Time, as 100-nanosecond ticks since 1601, for identities of unsaved files.
  using Clock = std::function<int64_t()>;

  // Largest thumbnail side accepted; larger requests fail.
  static constexpr int kMaxThumbnailSide = 4096;

  // log defaults to the process's debug log; clock to the system time.
  explicit SlideBridge(SlideApp& app, LogSink log = nullptr, Clock clock = nullptr);

  int StartSlideShow();
  int StopSlideShow();
  int NextSlide();
  int PrevSlide();
  int JumpToSlide(int page);
  int SetBlackScreen(int black);
  int GetSlideCount();
  int GetCurrentSlideNum();
  int GetFileName(char16_t* name);
  int GetIsFullScreen();
  int GetIsBlackScreen();
  int GetSlideShowUID(char* identity);
  int ResetUUID();
  int GetSlideAspectRadio(double* ratio);
  int ExtractSlideThumbnails(const char16_t* folder, int page, int width, int height,
                             char* identity, int* size);
  int ActiveSlideShowWindow();
  int DrawLine(int x1, int y1, int x2, int y2);
  int TestMethod();
  int GetSlideShowWindowRect(int* left, int* top, int* right, int* bottom);

  // The identity of a presentation: MD5 of text + "%d%d" of the time's high
  // and low 32 bits, as 32 lower-case hex digits.
  static std::string IdentityOf(const std::string& text, int64_t ticks);
  // A file's last-write time in ticks since 1601; false when it cannot be read.
  static bool FileTicks(const std::string& path, int64_t* ticks);
  static int64_t SystemTicks();

 private:
  // Retains the office: false (and "RetainAppDispatch() error" logged) when
  // it is not installed.
  bool Retain();
  enum class Step { kNext, kPrevious, kJump };
  int StepShow(Step step, int page, const char* name);
  int ComputeIdentity(std::string* identity);

  // Holds the lock for one export; the outermost one starts and ends with
  // nothing known about the office.
  class Scope {
   public:
    explicit Scope(SlideBridge& bridge);
    ~Scope();

   private:
    SlideBridge& bridge_;
    std::lock_guard<std::recursive_mutex> hold_;
  };
  // The office's facts, asked once per export; Acted() forgets them after
  // anything that changes the show.
  int Presentation(PresentationFacts* facts,
                   PresentationDetail detail = PresentationDetail::kName);
  int Show(ShowFacts* facts);
  int Acted(int result);
  void Forget();
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  SlideApp& app_;
  LogSink log_;
  Clock clock_;
  std::recursive_mutex lock_;
  std::string identity_cache_;  // while a show started here runs
  int last_show_position_ = 0;  // kept for the log
  int depth_ = 0;               // exports in progress on this thread
  std::optional<std::pair<int, PresentationFacts>> seen_presentation_;  // without slides
  std::optional<std::pair<int, PresentationFacts>> seen_slides_;        // with them
  std::optional<std::pair<int, ShowFacts>> seen_show_;
};
