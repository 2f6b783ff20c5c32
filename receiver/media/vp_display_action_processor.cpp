/*
 * Handles the display act's commands. Start opens the stream listener and the display together,
 * stop closes both, and rotate only turns the display. One lock serializes start and stop, and an
 * active flag makes a repeated start or stop do nothing. Each successful start or stop replies to
 * the address of the most recent command. The product's instance is built on first use and never
 * freed.
 */
#include "vp_display_action_processor.h"

#include "common/debug_log.h"
#include "common/device_protocol.h"
#include "receiver/link/client_list.h"
#include "common/device_json.h"
#include "receiver/core/main_thread_dispatcher.h"
#include "vp_video_display.h"

namespace {

constexpr int kCmdStart = 1;
constexpr int kCmdStop = 2;
constexpr int kCmdRotate = 3;

}  // namespace

VPDisplayActionProcessor& VPDisplayActionProcessor::Instance() {
  static DeviceReplySender* sender = new DeviceReplySender;
  static VPDisplayActionProcessor* processor = new VPDisplayActionProcessor(
      VPVideoDisplay::Instance(), VPVideoDisplay::Instance(), *sender, kMirrorStreamPort,
      PairedAddressCheck(ClientList::Instance()));
  return *processor;
}

VPDisplayActionProcessor::VPDisplayActionProcessor(MirrorDisplay& display, ChunkSink& sink,
                                                   JsonReplySender& sender, uint16_t stream_port,
                                                   PairedCheck is_paired)
    : display_(display),
      sender_(sender),
      stream_port_(stream_port),
      listener_(sink, std::move(is_paired)) {}

int VPDisplayActionProcessor::ProcessJsonCommand(const JsonCommand& command) {
  {
    // The address is recorded before dispatch, so a reply goes to whichever device sent the last
    // command, even one that did not start mirroring.
    std::lock_guard lock(address_lock_);
    device_address_ = command.PeerText();
  }
  const Json::Value& value = command.value;
  switch (JsonInt(value, "cmd")) {
    case kCmdStart:
      StartMirroring(JsonInt(value, "width"), JsonInt(value, "height"), JsonInt(value, "rotation"));
      break;
    case kCmdStop: StopMirroring(); break;
    case kCmdRotate: display_.SetRotation(JsonInt(value, "rotation")); break;
    default: break;
  }
  return 0;
}

void VPDisplayActionProcessor::StartMirroring(int32_t width, int32_t height, int32_t rotation) {
  std::lock_guard lock(mirroring_lock_);
  if (active_) return;
  active_ = true;
  // A device told "started" while its stream has nowhere to go would mirror
  // into nothing; the failed bind is logged by the listener.
  const bool listening = listener_.Start(stream_port_);
  display_.SetConfiguredSize(width, height);
  display_.SetRotation(rotation);
  if (listening && display_.Start()) {
    VPLog("Mirroring started: %dx%d, rotation %d", width, height, rotation);
    Reply(kCmdStart);
    return;
  }
  // The listener is undone whether the bind or the display failed, so both stay closed and active_
  // returns to false.
  listener_.RequestStop();
  listener_.Join();
  active_ = false;
}

void VPDisplayActionProcessor::StopMirroring() {
  std::lock_guard lock(mirroring_lock_);
  if (!active_) return;
  listener_.RequestStop();
  // The display's stop releases readers waiting on its full queue, so the
  // listener's workers can end before it is joined.
  display_.Stop();
  listener_.Join();
  active_ = false;
  VPLog("Mirroring stopped");
  Reply(kCmdStop);
}

void VPDisplayActionProcessor::Reply(int cmd) {
  sender_.SendReply(DeviceJsonText(MakeCommand(kActDisplay, cmd)), DeviceAddress());
}

std::string VPDisplayActionProcessor::DeviceAddress() {
  std::lock_guard lock(address_lock_);
  return device_address_;
}

void PostStopMirroringMessage() {
  // The stop is posted rather than called because it joins the session's event thread. A window
  // close arrives on that thread and must not stop the session from there.
  MainThreadDispatcher::Instance().Post(
      [] { VPDisplayActionProcessor::Instance().StopMirroring(); });
}
