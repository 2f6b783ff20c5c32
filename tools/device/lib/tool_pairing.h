// What the device tools (vpdevice, vpscreen) do before their own work, in one
// place: read where the receiver is and how to pair, start the emulated
// device, find the receiver, pair, and notice Ctrl+C.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "device_emulator.h"
#include "received_message.h"

namespace device {

struct PairingArguments {
  std::string receiver;  // discovery goes there when set
  std::string broadcast = "255.255.255.255";
  std::string password;
  DeviceOptions device;
};

// Takes --receiver, --broadcast, --password and --name; false for any other key.
bool ParsePairingArgument(const std::string& key, const std::string& value,
                          PairingArguments* args);

// Starts the device, catches SIGINT and SIGTERM (see Interrupted), finds the
// receiver and pairs with it. The receiver may still be starting: discovery
// is asked again every half second, ten times, unless interrupted. on_found
// sees the discovery answer before pairing. Returns that answer, or nothing
// after saying on stderr, behind "tool: ", what failed.
std::optional<ReceivedMessage> StartAndPair(
    DeviceEmulator& device, const PairingArguments& args, const char* tool,
    const std::function<void(const ReceivedMessage&)>& on_found = {});

// True once SIGINT or SIGTERM arrived after StartAndPair caught them.
bool Interrupted();

}  // namespace device
