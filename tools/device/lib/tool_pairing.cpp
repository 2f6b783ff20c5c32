/*
 * Shared start-up for the device tools: parses the pairing options, starts the device, retries
 * discovery, then pairs. SIGINT and SIGTERM only set an atomic flag, which Interrupted reads and
 * the tools' loops poll.
 */
#include "tool_pairing.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace device {
namespace {

std::atomic<bool> g_interrupted{false};

// The handler does nothing but store the flag; all reaction to it happens where Interrupted is
// polled.
void OnInterrupt(int) { g_interrupted = true; }

}  // namespace

bool ParsePairingArgument(const std::string& key, const std::string& value,
                          PairingArguments* args) {
  if (key == "--receiver") args->receiver = value;
  else if (key == "--broadcast") args->broadcast = value;
  else if (key == "--password") args->password = value;
  else if (key == "--name") args->device.name = value;
  else return false;
  return true;
}

std::optional<ReceivedMessage> StartAndPair(
    DeviceEmulator& device, const PairingArguments& args, const char* tool,
    const std::function<void(const ReceivedMessage&)>& on_found) {
  if (device.Start() != 0) {
    std::fprintf(stderr, "%s: UDP 7990 or TCP 7991 is taken on this machine\n", tool);
    return std::nullopt;
  }
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  std::optional<ReceivedMessage> found;
  // An explicit receiver address takes precedence over the broadcast address.
  const std::string destination = args.receiver.empty() ? args.broadcast : args.receiver;
  // At most ten waits of 500 ms each, about five seconds in all; an interrupt ends the retries
  // between attempts.
  for (int attempt = 0; attempt < 10 && !found && !Interrupted(); ++attempt)
    found = device.DiscoverAndWait(destination, 500);
  if (!found) {
    std::fprintf(stderr, "%s: no receiver answered the discovery\n", tool);
    return std::nullopt;
  }
  if (on_found) on_found(*found);

  const std::string result = device.PairAndWait(args.password, 10000);
  // Only the result text "1" counts as accepted; any other text is printed in the message.
  if (result != "1") {
    std::fprintf(stderr, "%s: pairing refused (result \"%s\")\n", tool, result.c_str());
    return std::nullopt;
  }
  return found;
}

bool Interrupted() { return g_interrupted; }

}  // namespace device
