// The office suite as tests use it: an instance of its own (own profile, own
// pipe, its own process group so that a test can kill it outright) on the
// test's desktop, a deck of coloured slides made through UNO, and the test's
// own view of the running show through a second connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TestOfficeLink;

class TestOffice {
 public:
  // Slide colours of MakeDeck, 0xRRGGBB: red, green, blue, white, grey.
  static const std::vector<uint32_t>& DeckColours();

  // pipe: the name the office listens on (tests give the bridge the same one
  // through VELAPORT_OFFICE_PIPE).
  explicit TestOffice(std::string pipe);
  ~TestOffice();
  TestOffice(const TestOffice&) = delete;
  TestOffice& operator=(const TestOffice&) = delete;

  // Starts the office and connects to it; false after timeout_ms.
  bool Start(uint32_t timeout_ms = 90000);
  // SIGKILL to the whole office, then waits for it.
  void Kill();
  bool IsRunning() const { return pid_ > 0; }
  // Milliseconds from the start of the office until its pipe answered.
  double StartMs() const { return start_ms_; }

  // Makes a presentation of one slide per colour, saves it at path and keeps
  // it open in a visible window. False on failure.
  bool MakeDeck(const std::string& path, const std::vector<uint32_t>& colours = DeckColours());
  // Closes every open document (without saving).
  bool CloseDocuments();

  // The running show's 0-based slide, -1 when no show runs or on failure.
  int ShowIndex();
  bool IsShowPaused();
  // One step of the running show (next or previous) through the test's own
  // connection, as a baseline for the product's path. False when none runs.
  bool Step(bool next);
  // Starts or ends the show as the presenter at the PC would.
  bool StartShowAtPc();
  bool EndShowAtPc();

 private:
  std::string pipe_;
  std::string profile_;
  int pid_ = -1;
  double start_ms_ = 0;
  std::unique_ptr<TestOfficeLink> link_;
};
