/*
 * Routes the display act's JSON commands. Recording commands go to a handler set at start-up, and
 * all others go to the mirror display's processor. One router, created on first use and never
 * freed, is registered for the act. Registration also sets the display's headless mode, its stop
 * request and the warning texts.
 */
#include "media_handlers.h"

#include <atomic>

#include "common/device_json.h"
#include "common/device_protocol.h"
#include "receiver/link/command_handler.h"
#include "driver_warning.h"
#include "vp_display_action_processor.h"
#include "vp_video_display.h"

namespace {

constexpr int kFirstRecordingCmd = 4;
constexpr int kLastRecordingCmd = 11;

// Act 7 carries both the mirror display (cmd 1 to 3) and the recordings.
class DisplayActRouter : public JsonCommandHandler {
 public:
  int ProcessJsonCommand(const JsonCommand& command) override {
    const int cmd = JsonInt(command.value, "cmd");
    // Commands 4 to 11 inclusive are recordings: cmd 5 goes to the recordings handler, while cmd 1
    // or cmd 12 goes to the display processor.
    if (cmd >= kFirstRecordingCmd && cmd <= kLastRecordingCmd) {
      JsonCommandHandler* recordings = recordings_.load();
      // With no handler set, a recording command is answered 0 and dropped.
      return recordings ? recordings->ProcessJsonCommand(command) : 0;
    }
    return VPDisplayActionProcessor::Instance().ProcessJsonCommand(command);
  }
  std::atomic<JsonCommandHandler*> recordings_{nullptr};
};

DisplayActRouter& Router() {
  // Never freed, so the address handed to the registrar stays valid until exit.
  static DisplayActRouter* router = new DisplayActRouter;
  return *router;
}

}  // namespace

void SetRecordingCommandHandler(JsonCommandHandler* handler) { Router().recordings_ = handler; }

void RegisterMediaHandlers(const JsonHandlerRegistrar& register_json, LanguageLookup language,
                           bool headless) {
  if (language) SetDriverWarningText(std::move(language));
  VPVideoDisplay::Instance().SetHeadless(headless);
  VPVideoDisplay::Instance().SetStopRequest(PostStopMirroringMessage);
  register_json(kActDisplay, &Router());
}
