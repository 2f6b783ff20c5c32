/*
 * Serves one TCP connection by reading into a stack buffer, feeding each chunk to a FrameAssembler
 * and pushing every completed frame to the packet queue, stamped with the peer and the socket.
 */
#include "specific_work_item.h"

#include <vector>

#include "common/debug_log.h"
#include "frame_assembler.h"
#include "packet_queue.h"

void SpecificWorkItem::ServeConnection(platform::Socket& socket,
                                       const platform::SocketAddress& peer) {
  FrameAssembler assembler;
  uint8_t buffer[FrameAssembler::kBufferSize];
  std::vector<std::unique_ptr<Packet>> packets;
  for (;;) {
    const int got = socket.Recv(buffer, sizeof buffer);
    if (got <= 0) return;
    const bool in_step = assembler.Feed(buffer, static_cast<size_t>(got), &packets);
    for (auto& packet : packets) {
      packet->peer = peer;
      packet->connection_socket = socket.Fd();
      packet->peer_ip = peer.ip;
      queue_.Push(std::move(packet));
    }
    packets.clear();
    // Frames completed in the same chunk before the bad one are queued first.
    if (!in_step) {
      VPLog("frame of invalid length from %s, connection dropped",
            platform::Ipv4ToText(peer.ip).c_str());
      return;
    }
  }
}
