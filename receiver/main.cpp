// Entry of the receiver, Velaport: the start-up steps in their order, the
// main loop, and the shutdown that every ending (window closed, SIGINT,
// SIGTERM) goes through.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/crash_handler.h"
#include "common/debug_log.h"
#include "common/language_table.h"
#include "common/product_version.h"
#include "common/user_folder.h"
#include "platform/display.h"
#include "platform/system.h"
#include "platform/termination_signals.h"
#include "receiver/core/instance_guard.h"
#include "receiver/core/main_thread_dispatcher.h"
#include "receiver/core/receiver_options.h"
#include "receiver/core/service_starter.h"
#include "receiver/receiver_session.h"
#include "receiver/stats/user_statistics.h"
#include "receiver/ui/message_box.h"
#include "receiver/ui/skin/bk_engine.h"

namespace {

constexpr uint32_t kLogFlushMs = 1000;

void InstallCrashReporter() {
  std::string error;
  if (InstallCrashHandler("Velaport", ProductVersionText(), UserFolderPath(), &error) != 0)
    std::printf("%s\n", error.c_str());
}

// A second start asks us to come to the front. The request arrives on the
// guard's thread; the answer belongs to the main thread.
void OnShowRequested() {
  MainThreadDispatcher::Instance().Post([] { ShowMainWindow(); });
}

// The last lines (the second start's message above all) must reach the log
// channel before the process ends.
//
// The process-wide objects (settings, notification center, dispatcher,
// device link) serve threads that may still run: the packet thread, the
// watchdog, the stream and frame workers. They are kept to the end, as the
// design has it, and the process leaves with its code without running their
// destructors, so that no thread ever meets a destroyed object.
[[noreturn]] void EndProcess(int code) {
  if (DebugLog* log = DebugLog::Process()) log->Flush(kLogFlushMs);
  DebugLog::StopProcessLog();
  UninstallCrashHandler();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  ReceiverOptions options = ParseReceiverOptions(std::vector<std::string>(argv + 1, argv + argc));
  const bool windowed = !options.headless && platform::CanOpenDisplay();
  // A windowed run speaks the user's language, with numbers kept in the C form
  // (device JSON, files). Set here, before the first thread starts: setlocale
  // frees locale data that other threads' formatting and parsing may be reading,
  // so GTK is told not to set it again later.
  if (windowed) {
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "C");
    // Before GTK and before the statistics thread asks for the screen's size.
    platform::ConnectDesktop();
  }
  DebugLog::StartProcessLog();
  InstallCrashReporter();
  platform::SetDisplayErrorSink(VPLogText);
  // From here on a signal quits the main loop, even one that has not started
  // yet, so that every ending goes through the shutdown below.
  // The handlers stay to the very end: a second signal during the shutdown
  // changes nothing.
  platform::TerminationSignals signals;
  signals.Start([] { MainThreadDispatcher::Instance().Quit(0); });
  CreateUserFolder();
  if (!options.headless && !windowed) {
    VPLog("no display, running headless");
    options.headless = true;
  }
  // Texts are needed from the first message on, the second start's included.
  LanguageTable::Instance().Load([&options](const std::string& text) {
    if (!options.headless) ShowMessageBox(text, "");
  });

  ReceiverInstanceGuard instance;
  if (instance.Take(OnShowRequested) != 0) EndProcess(1);
  if (StartServiceIfNeeded(platform::ProgramFolder()) != 0) EndProcess(1);
  // The skin engine's strings, fonts, skins and styles, for every window to come.
  if (!options.headless) BkEngine::Instance().Init();

  // The run's usage record; stored lines go out on a thread of its own.
  CUserStatistics::Instance().Start();
  const int result = RunReceiverSession(options);
  SendServiceQuit();
  // Waits for an upload at most until its line in flight is answered or times out.
  CUserStatistics::Instance().Stop();
  EndProcess(result);
}
