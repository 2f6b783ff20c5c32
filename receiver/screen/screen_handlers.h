// Wiring of the PC-screen stream into the receiver.
#pragma once

#include <functional>

class JsonCommandHandler;
class UsageRecordSink;

using ScreenJsonRegistrar = std::function<void(int act, JsonCommandHandler* handler)>;

// Creates the capture manager and the act 3 processor (which then follows
// device disconnections) and registers the processor. usage receives the
// entries of each mirroring period; null leaves them to the debug log.
void RegisterScreenHandlers(const ScreenJsonRegistrar& register_json,
                            UsageRecordSink* usage = nullptr);
