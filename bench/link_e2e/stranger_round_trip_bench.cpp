// A paired device's request round trip (act 1 cmd 5 over a new TCP
// connection until the cmd 27 answer arrives on its own TCP 7991) while a
// stranger in another namespace holds 40 idle connections on each of 7991,
// 7992 and 7994 (120 in all; 7994 only exists while mirroring, so its
// connections are refused as any closed port's). Baseline in the same run:
// the same requests with no stranger connected.
//
//   build/default/bin/stranger_round_trip_bench [requests, default 200]
//
// Prints one JSON object per line (microseconds).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/support/bench_stats.h"
#include "common/device_json.h"
#include "common/device_protocol.h"
#include "lock_file.h"
#include "receiver_lab.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<double> Measure(DeviceEmulator& device, int count) {
  std::vector<double> samples;
  for (int i = 0; i < count; ++i) {
    const size_t mark = device.MessageCount();
    const auto began = Clock::now();
    if (device.RequestLockState() != 0) continue;
    auto answer = device.WaitForCommand(kActPairing, 27, 5000, mark);
    if (!answer) continue;
    samples.push_back(std::chrono::duration<double, std::micro>(answer->at - began).count());
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  ReceiverLab lab(2);
  if (!lab.IsReady()) {
    std::fprintf(stderr, "network namespaces could not be made (root needed)\n");
    return 1;
  }
  HeldLockFile service_guard(lab.LockPath("VPService"));
  NamespaceProcess receiver;
  if (!lab.StartReceiver(receiver)) return 1;
  auto device = lab.StartDevice(1);
  if (!device || !WaitUntilDiscovered(*device, ReceiverLab::ReceiverAddress(1), 15000) ||
      device->PairAndWait("", 5000) != "1") {
    std::fprintf(stderr, "the receiver did not pair\n");
    return 1;
  }
  Measure(*device, 10);  // warm-up
  PrintRoundTrips("request_round_trip_baseline_no_stranger", Measure(*device, count), count);

  std::vector<platform::Socket> idle;
  uint32_t receiver_ip = 0;
  platform::TextToIpv4(ReceiverLab::ReceiverAddress(2), &receiver_ip);
  RunInNamespace(lab.DeviceNs(2), [&] {
    for (uint16_t port : {kDeviceTcpPort, kFileTransferPort, kMirrorStreamPort})
      for (int i = 0; i < 40; ++i) {
        platform::Socket socket = platform::Socket::Tcp();
        socket.Connect(receiver_ip, port, 2000);
        idle.push_back(std::move(socket));
      }
  });
  PrintRoundTrips("request_round_trip_with_120_stranger_connections", Measure(*device, count), count);
  return 0;
}
