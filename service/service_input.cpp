#include "service_input.h"

#include <arpa/inet.h>

#include "common/presenter_pointer.h"

namespace {

// The service's copy of the presenter's pointer: it never measures a slide
// rectangle, so its area stays empty and its packets move nothing.
class ServicePresenterPointer : public PresenterPointerHandler {
 public:
  explicit ServicePresenterPointer(HIDInputSink& sink) : sink_(sink) {}
  int ProcessBytePacket(const uint8_t* payload, size_t size, uint32_t source_ip) override {
    if (source_ip != htonl(INADDR_LOOPBACK)) return 0;
    return ProcessPresenterPointer(payload, size, area_, sink_);
  }

 private:
  HIDInputSink& sink_;
  SlideArea area_;
};

}  // namespace

ServiceInput& ServiceInput::Instance() {
  static ServiceInput* input = [] {
    static ServiceInput made(PlatformInputSink::Instance());
    static ServicePresenterPointer presenter(PlatformInputSink::Instance());
    made.SetPresenterPointer(&presenter);
    return &made;
  }();
  return *input;
}

// Input from anywhere but this PC is never executed here: the receiver has
// already checked the device's pairing before forwarding.
ServiceInput::ServiceInput(HIDInputSink& sink)
    : processor_(sink, VPHIDActionProcessor::ForeignInput::kDrop) {}

int ServiceInput::ProcessBytePacket(const uint8_t* payload, size_t size, uint32_t source_ip) {
  if (size == 0) return 0;
  const uint8_t code = payload[0];
  const uint8_t packet_class = code & 0xF0;
  if (packet_class == kClassRelativePointer || packet_class == kClassAbsolutePointer ||
      packet_class == kClassKeys || packet_class == kClassScreenPen)
    return processor_.ProcessBytePacket(payload, size, source_ip);
  if (packet_class == kClassPresenterPointer && presenter_)
    return presenter_->ProcessBytePacket(payload, size, source_ip);
  return 0;
}
