/*
 * Reads one stream connection as big-endian length-prefixed chunks. Each chunk is stamped with its
 * arrival time and passed to the sink, until a read fails or a length is too large.
 */
#include "recorder_work_item.h"

#include "common/debug_log.h"

void RecorderWorkItem::ServeConnection(platform::Socket& socket,
                                       const platform::SocketAddress& peer) {
  for (;;) {
    uint8_t prefix[4];
    if (!socket.RecvAll(prefix, sizeof prefix)) return;
    // The prefix is big-endian: bytes 00 00 01 00 give 256.
    const uint32_t length = (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) |
                            (uint32_t{prefix[2]} << 8) | prefix[3];
    if (length > kMaxChunkLength) {
      VPLog("Mirror chunk of %u bytes from %s refused; connection closed", length,
            platform::Ipv4ToText(peer.ip).c_str());
      return;
    }
    auto chunk = std::make_unique<EncodedChunk>();
    chunk->length = length;
    // A zero-length chunk is still passed on, without data; the decoder skips it.
    if (length > 0) {
      chunk->data = std::make_unique_for_overwrite<uint8_t[]>(length);
      if (!socket.RecvAll(chunk->data.get(), length)) return;
    }
    chunk->received_us = MonotonicMicros();
    sink_.PushChunk(std::move(chunk));
  }
}
