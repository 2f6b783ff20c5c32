// The office suite's presentation program as SlideApp, over UNO: a bridge to
// the running office through a pipe of our own name (VELAPORT_OFFICE_PIPE, by
// default "velaport_slides"). An office that runs on this display without
// listening there is asked to listen (`soffice --accept=...` with its own
// profile: the running instance takes the request, nothing restarts). No
// office running reads as "no presentation open"; none installed as
// "unavailable".
//
// Each connection's calls are serialised and bounded: a call that outlives
// its time-out closes the connection (the call then fails) and the next call
// connects afresh, so a hung or killed office never stalls the caller for good.
// Calls that change the office's windows (starting and ending a show) run on
// the office's main thread through its asynchronous callback service.
#pragma once

#include <memory>
#include <string>

#include "slide_app.h"

struct UnoOfficeLink;

class UnoSlideApp : public SlideApp {
 public:
  static constexpr int kCallTimeoutMs = 5000;
  // Starting or ending a show: the first show of an office that has just
  // started loads the show's machinery, which takes seconds on a busy PC.
  static constexpr int kShowChangeTimeoutMs = 15000;
  static constexpr int kListenRequestTimeoutMs = 6000;

  // The pipe this process connects to.
  static std::string PipeName();
  // The UNO runtime of this process, bootstrapped once (sets URE_BOOTSTRAP
  // when the environment has none).
  static bool StartUnoRuntime();

  UnoSlideApp();
  ~UnoSlideApp() override;

  bool IsInstalled() override;
  int GetPresentation(PresentationFacts* facts, PresentationDetail detail) override;
  int GetShow(ShowFacts* facts) override;
  int StartShow() override;
  int EndShow() override;
  int Next() override;
  int Previous() override;
  int GotoSlide(int index) override;
  int SetBlack(bool black) override;
  int ActivateShow() override;
  int GetShowWindow(ShowWindowArea* area) override;
  int ExportSlide(int index, const std::string& path, int width, int height) override;
  int WatchSlideChanges(std::function<void()> on_change) override;

 private:
  std::unique_ptr<UnoOfficeLink> link_;
};
