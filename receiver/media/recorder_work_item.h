// How one mirror stream connection is read, on a worker of the stream
// listener: length-prefixed chunks (see encoded_chunk.h) go to the chunk sink
// until the device closes the connection, a read fails or times out, or the
// listener stops.
#pragma once

#include <cstdint>

#include "chunk_sink.h"
#include "receiver/link/tcp_acceptor.h"

class RecorderWorkItem : public ConnectionHandler {
 public:
  // A chunk announcing more than this closes its connection: a key picture of
  // a phone screen is a few hundred kilobytes, and the length comes from the
  // network before anything is allocated for it.
  static constexpr uint32_t kMaxChunkLength = 4u << 20;

  explicit RecorderWorkItem(ChunkSink& sink) : sink_(sink) {}
  void ServeConnection(platform::Socket& socket, const platform::SocketAddress& peer) override;

 private:
  ChunkSink& sink_;
};
