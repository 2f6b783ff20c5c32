// Wiring of the media subsystem into the receiver.
#pragma once

#include <functional>
#include <string>

class JsonCommandHandler;

using JsonHandlerRegistrar = std::function<void(int act, JsonCommandHandler* handler)>;
using LanguageLookup = std::function<std::string(const std::string& key)>;

// The act 7 commands 4 to 11 (recordings) go to handler; null leaves them
// unanswered. Set at start-up, before the device link starts.
void SetRecordingCommandHandler(JsonCommandHandler* handler);

// Registers the act 7 handler, creates the mirror display (so that it follows
// device disconnections from start-up on) and routes its stop requests to the
// main thread. language gives the warning texts; empty leaves the keys. A
// headless receiver refuses every mirror request: no window, no answer.
void RegisterMediaHandlers(const JsonHandlerRegistrar& register_json,
                           LanguageLookup language = nullptr, bool headless = false);
