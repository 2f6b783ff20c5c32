// Private D-Bus connections for the watchers. Internal to platform/linux.
#pragma once

#include <gio/gio.h>

#include <string>

namespace platform {

// A private connection: unlike the shared bus singletons it does not end the
// process when the bus goes away, and it is ours to close. Null, with error
// set, when the bus cannot be reached.
GDBusConnection* ConnectPrivateBus(const std::string& address, GError** error);
// The same to the system bus.
GDBusConnection* ConnectSystemBus(GError** error);

// The error's message ("unknown error" without one); frees the error.
std::string ErrorText(GError* error);

// The bus handles one connection's messages in order, so once this call is
// answered the match rules sent before it are in force.
void AwaitMatchRules(GDBusConnection* connection);

}  // namespace platform
