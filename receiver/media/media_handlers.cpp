#include "media_handlers.h"

#include "common/device_protocol.h"
#include "driver_warning.h"
#include "vp_display_action_processor.h"
#include "vp_video_display.h"

void RegisterMediaHandlers(const JsonHandlerRegistrar& register_json, LanguageLookup language,
                           bool headless) {
  if (language) SetDriverWarningText(std::move(language));
  VPVideoDisplay::Instance().SetHeadless(headless);
  VPVideoDisplay::Instance().SetStopRequest(PostStopMirroringMessage);
  register_json(kActDisplay, &VPDisplayActionProcessor::Instance());
}
