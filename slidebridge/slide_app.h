// The presentation program as SlideBridge drives it: one connection to the
// office and the few things the exports ask of it. The product's backend is
// the office suite over UNO (UnoSlideApp); unit tests use a fake.
//
// Every call may fail (the office gone, hung, or showing nothing): results are
// kSlideOk, kNoActivePresentation when no presentation is open, or kSlideFailed.
// Implementations are safe to call from several threads; each call is bounded
// in time.
#pragma once

#include <functional>
#include <string>

#include "common/slide_bridge_api.h"

inline constexpr int kSlideOk = 0;
inline constexpr int kSlideFailed = -1;

struct PresentationFacts {
  std::string full_name;  // the file's path; empty when never saved
  std::string name;       // the file name, or the office's title when never saved
  bool modified = false;  // changed since it was last saved (or never saved)
  // Read only when asked for (PresentationDetail::kWithSlides).
  int slide_count = 0;
  double slide_width = 0, slide_height = 0;  // any one unit
};

// How much of the presentation a question needs: its slides cost the
// office five more round trips.
enum class PresentationDetail { kName, kWithSlides };

struct ShowFacts {
  int index = 0;  // 0-based slide on show
  int count = 0;
  bool black = false;
};

struct ShowWindowArea {
  int left = 0, top = 0, right = 0, bottom = 0;  // screen pixels
};

class SlideApp {
 public:
  virtual ~SlideApp() = default;

  // Whether the office is on this computer at all; when not, every export
  // answers "unavailable".
  virtual bool IsInstalled() = 0;

  // The active presentation.
  virtual int GetPresentation(PresentationFacts* facts, PresentationDetail detail) = 0;
  // kSlideFailed when no show runs.
  virtual int GetShow(ShowFacts* facts) = 0;
  // Returns once the show runs (or failed).
  virtual int StartShow() = 0;
  virtual int EndShow() = 0;
  virtual int Next() = 0;
  virtual int Previous() = 0;
  virtual int GotoSlide(int index) = 0;  // 0-based, within the slide count
  virtual int SetBlack(bool black) = 0;
  virtual int ActivateShow() = 0;
  virtual int GetShowWindow(ShowWindowArea* area) = 0;
  // Writes slide `index` (0-based) as a JPG file of width x height pixels.
  virtual int ExportSlide(int index, const std::string& path, int width, int height) = 0;
  // on_change is called on a thread of the office connection whenever the
  // running show moves to another slide; it replaces the previous one, and
  // an empty function removes it (waiting for a call in progress to end).
  virtual int WatchSlideChanges(std::function<void()> on_change) = 0;
};
