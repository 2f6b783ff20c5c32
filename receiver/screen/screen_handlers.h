// Wiring of the PC-screen stream into the receiver.
#pragma once

#include <functional>

class JsonCommandHandler;
class UsageRecordSink;

using ScreenJsonRegistrar = std::function<void(int act, JsonCommandHandler* handler)>;

// Creates the capture manager and the act 3 processor (which then follows
// device disconnections) and registers the processor. usage receives the
// entries of each mirroring period (they are logged as
// well); null only logs them.
void RegisterScreenHandlers(const ScreenJsonRegistrar& register_json,
                            UsageRecordSink* usage = nullptr);
