/*
 * Hooks the screen-mirroring processor to its usage sink and to the act it answers.
 */
#include "screen_handlers.h"

#include "common/device_protocol.h"
#include "vp_capture_manager.h"
#include "vp_mirror_action_processor.h"

void RegisterScreenHandlers(const ScreenJsonRegistrar& register_json, UsageRecordSink* usage) {
  // Called only to create the manager.
  VPCaptureManager::Instance();
  VPMirrorActionProcessor& processor = VPMirrorActionProcessor::Instance();
  processor.SetUsageRecordSink(usage);
  register_json(kActScreenMirror, &processor);
}
