// A presentation program for the bridge's unit tests: a presentation of a
// few slides that a show can run over, with switches for every failure.
#pragma once

#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "slidebridge/slide_app.h"

class FakeSlideApp : public SlideApp {
 public:
  bool installed = true;
  bool has_presentation = true;
  PresentationFacts facts{"/tmp/deck.odp", "deck.odp", false, 5, 28000, 15750};
  bool running = false;
  int index = 0;
  bool black = false;
  bool start_fails = false;
  int starts = 0, ends = 0, black_calls = 0, activations = 0;
  int presentation_reads = 0, show_reads = 0;  // questions the office answered
  int slide_reads = 0;                         // presentation questions with the slides
  std::vector<std::string> exported;  // paths, in order

  bool IsInstalled() override { return installed; }
  int GetPresentation(PresentationFacts* out, PresentationDetail detail) override {
    ++presentation_reads;
    if (!has_presentation) return kNoActivePresentation;
    *out = facts;
    if (detail != PresentationDetail::kWithSlides) {
      out->slide_count = 0;
      out->slide_width = out->slide_height = 0;
    } else {
      ++slide_reads;
    }
    return kSlideOk;
  }
  int GetShow(ShowFacts* out) override {
    std::lock_guard hold(lock);
    ++show_reads;
    if (!running) return kSlideFailed;
    *out = {index, facts.slide_count, black};
    return kSlideOk;
  }
  int StartShow() override {
    ++starts;
    if (start_fails || !has_presentation) return kSlideFailed;
    SetRunning(true);
    return kSlideOk;
  }
  int EndShow() override {
    ++ends;
    SetRunning(false);
    return kSlideOk;
  }
  int Next() override { return Move(index + 1); }
  int Previous() override { return Move(index - 1); }
  int GotoSlide(int to) override { return Move(to); }
  int SetBlack(bool on) override {
    ++black_calls;
    if (!running) return kSlideFailed;
    black = on;
    return kSlideOk;
  }
  int ActivateShow() override {
    ++activations;
    return running ? kSlideOk : kSlideFailed;
  }
  int GetShowWindow(ShowWindowArea* area) override {
    if (!running) return kSlideFailed;
    *area = {0, 0, 1920, 1080};
    return kSlideOk;
  }
  int ExportSlide(int slide, const std::string& path, int, int) override {
    if (slide < 0 || slide >= facts.slide_count) return kSlideFailed;
    std::ofstream(path) << "jpg";
    exported.push_back(path);
    return kSlideOk;
  }
  int WatchSlideChanges(std::function<void()> on_change) override {
    std::lock_guard hold(lock);
    watcher = std::move(on_change);
    return kSlideOk;
  }

  // The show as the presenter at the PC changes it.
  void SetRunning(bool on) {
    std::lock_guard hold(lock);
    running = on;
    if (on) index = 0, black = false;
  }
  // As the office does: the listener hears of the transition as it starts,
  // before the show's index moves.
  void ChangeSlideAtPc(int to) {
    std::function<void()> call;
    {
      std::lock_guard hold(lock);
      call = watcher;
    }
    if (call) call();
    std::lock_guard hold(lock);
    index = to;
  }
  // The slide moves without the listener hearing of it.
  void ChangeSlideSilently(int to) {
    std::lock_guard hold(lock);
    index = to;
  }
  bool Watching() {
    std::lock_guard hold(lock);
    return static_cast<bool>(watcher);
  }

  std::mutex lock;
  std::function<void()> watcher;

 private:
  int Move(int to) {
    std::lock_guard hold(lock);
    if (!running) return kSlideFailed;
    if (to >= 0 && to < facts.slide_count) index = to;
    return kSlideOk;
  }
};
