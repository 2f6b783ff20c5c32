// The TCP 7992 listener: on the one acceptor (tcp_acceptor.h), one thread per
// connection, for paired addresses only. The thread reads the header
// (file_header_reader.h) and hands uploads and downloads to the file-transfer
// role; uploads are received in chunks of 10240 bytes. A connection silent
// for 30 s is closed (an unfinished upload can be resumed).
#pragma once

#include <cstdint>
#include <string>

#include "tcp_acceptor.h"

class FileTransferRole;

class FilePortListener : public ConnectionHandler {
 public:
  static constexpr int kBacklog = 10;
  static constexpr size_t kChunkSize = 10240;
  static constexpr unsigned kMaxConnections = 32;
  static constexpr unsigned kMaxPerPeer = 8;
  static constexpr uint32_t kIdleTimeoutMs = 30000;

  // Only addresses for which is_paired answers true are served.
  explicit FilePortListener(PairedCheck is_paired);
  FilePortListener(const FilePortListener&) = delete;
  FilePortListener& operator=(const FilePortListener&) = delete;
  ~FilePortListener() { Stop(); }

  // As TcpAcceptor::Start. role null means the process-wide registration
  // (file_transfer_role.h), looked up for each connection.
  bool Start(uint32_t bind_ip, uint16_t port, FileTransferRole* role = nullptr);
  // Closes the listening socket and every connection, waits for all threads.
  void Stop() { acceptor_.Stop(); }
  uint16_t Port() const { return acceptor_.Port(); }

  // One connection's thread.
  void ServeConnection(platform::Socket& socket, const platform::SocketAddress& peer) override;

 private:
  void ReceiveUpload(FileTransferRole& role, platform::Socket& socket, const std::string& json,
                     uint32_t peer_ip);

  FileTransferRole* role_ = nullptr;
  TcpAcceptor acceptor_;
};
