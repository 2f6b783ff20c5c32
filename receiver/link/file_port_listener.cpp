/*
 * Serves the file port. FilePolicy gives the acceptor one thread per connection, paired addresses
 * only, and the size and idle limits; the acceptor then calls ServeConnection on that thread.
 * ServeConnection reads the header through SocketSource, gives command 1 to ReceiveUpload and
 * command 5 to the role's ServeDownload, and does nothing more for other commands, an unreadable
 * header or no role. The role registered with SetFileTransferRole is kept in an atomic pointer
 * that connection threads read.
 */
#include "file_port_listener.h"

#include <vector>

#include "common/debug_log.h"
#include "file_header_reader.h"
#include "file_transfer_role.h"

namespace {

constexpr int kUpload = 1;
constexpr int kDownload = 5;

std::atomic<FileTransferRole*> g_file_transfer_role{nullptr};

class SocketSource : public ByteSource {
 public:
  explicit SocketSource(platform::Socket& socket) : socket_(socket) {}
  int Read(void* buffer, size_t size) override { return socket_.Recv(buffer, size); }

 private:
  platform::Socket& socket_;
};

}  // namespace

void SetFileTransferRole(FileTransferRole* role) { g_file_transfer_role = role; }
FileTransferRole* GetFileTransferRole() { return g_file_transfer_role; }

namespace {

AcceptorPolicy FilePolicy(PairedCheck is_paired) {
  AcceptorPolicy policy;
  policy.name = "7992";
  policy.backlog = FilePortListener::kBacklog;
  policy.threads = AcceptorPolicy::Threads::kThreadEach;
  policy.idle_timeout_ms = FilePortListener::kIdleTimeoutMs;
  policy.max_total = FilePortListener::kMaxConnections;
  policy.max_per_peer = FilePortListener::kMaxPerPeer;
  policy.is_paired = std::move(is_paired);
  policy.paired_only = true;
  return policy;
}

}  // namespace

FilePortListener::FilePortListener(PairedCheck is_paired)
    : acceptor_(FilePolicy(std::move(is_paired)), *this) {}

bool FilePortListener::Start(uint32_t bind_ip, uint16_t port, FileTransferRole* role) {
  role_ = role;
  return acceptor_.Start(bind_ip, port);
}

void FilePortListener::ServeConnection(platform::Socket& socket,
                                       const platform::SocketAddress& peer) {
  SocketSource source(socket);
  FileHeader header;
  if (ReadFileHeader(source, &header) != 0) return;
  // role_ from Start wins; otherwise the registration is read for each connection, so one made
  // after Start is used.
  FileTransferRole* role = role_ ? role_ : GetFileTransferRole();
  if (role && header.cmd == kUpload) {
    ReceiveUpload(*role, socket, header.text, peer.ip);
  } else if (role && header.cmd == kDownload) {
    role->ServeDownload(header.text, socket, peer);
  }
}

void FilePortListener::ReceiveUpload(FileTransferRole& role, platform::Socket& socket,
                                     const std::string& json, uint32_t peer_ip) {
  std::unique_ptr<FileUploadSink> sink = role.BeginUpload(json, peer_ip);
  if (!sink) return;
  std::vector<uint8_t> chunk(kChunkSize);
  for (;;) {
    const int got = socket.Recv(chunk.data(), chunk.size());
    if (got < 0) return;  // the upload stays unfinished and can be resumed
    if (got == 0) break;
    sink->OnChunk(chunk.data(), static_cast<size_t>(got));
  }
  // A sink whose announced size is 0 gets one empty chunk after the peer closes, so it is called
  // even when no bytes came.
  if (sink->AnnouncedSize() == 0) sink->OnChunk(chunk.data(), 0);
}
