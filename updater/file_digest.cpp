/*
 * Computes MD5 digests as upper-case hexadecimal text. It uses them to decide whether a file needs
 * replacing, and to copy a file only when its bytes match an expected digest. Md5Digest wraps
 * Crypto++'s MD5 behind a private State: Update feeds it and HexUpper finishes it. FileMd5Hex and
 * CopyIfDigestMatches both stream a file through it in reads of 1 MiB.
 */
#include "file_digest.h"

// Crypto++ keeps MD5 in its Weak namespace and offers it only when this macro is defined before
// the header.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/system.h"

struct Md5Digest::State {
  CryptoPP::Weak::MD5 md5;
};

Md5Digest::Md5Digest() : state_(std::make_unique<State>()) {}
Md5Digest::~Md5Digest() = default;

void Md5Digest::Update(const void* data, size_t size) {
  state_->md5.Update(static_cast<const CryptoPP::byte*>(data), size);
}

std::string Md5Digest::HexUpper() {
  CryptoPP::byte digest[CryptoPP::Weak::MD5::DIGESTSIZE];
  state_->md5.Final(digest);
  // The high nibble comes first, so the byte 0x3C gives "3C". The 16-byte digest becomes 32
  // characters.
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (CryptoPP::byte b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

std::string FileMd5Hex(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  Md5Digest digest;
  std::vector<char> buffer(1 << 20);
  ssize_t got;
  while ((got = read(fd, buffer.data(), buffer.size())) > 0)
    digest.Update(buffer.data(), static_cast<size_t>(got));
  close(fd);
  // A read error part way through gives an empty result rather than the digest of a prefix.
  if (got < 0) return {};
  return digest.HexUpper();
}

bool FileNeedsUpdate(const std::string& path, const std::string& md5) {
  struct stat info{};
  // lstat counts even a dangling symbolic link as present. Reading it then fails, which gives an
  // empty digest and therefore true.
  if (lstat(path.c_str(), &info) != 0) return true;
  std::string actual = FileMd5Hex(path);
  return actual.empty() || actual != md5;
}

namespace {

// A write of zero bytes counts as a failure, so the loop can never spin without progress.
bool WriteAllTo(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t wrote = write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

bool CopyIfDigestMatches(const std::string& source, const std::string& destination,
                         const std::string& md5) {
  // Non-blocking open: a pipe put in the file's place must not hold the run.
  int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info{};
  // fstat runs on the opened descriptor, so the check applies to the very file that will be read.
  if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(in);
    return false;
  }
  size_t slash = destination.rfind('/');
  // The condition slash > 0 keeps a path like "/name" from asking for an empty folder to be
  // created.
  if (slash != std::string::npos && slash > 0 &&
      !platform::CreateFolderTree(destination.substr(0, slash))) {
    close(in);
    return false;
  }
  const std::string part = destination + ".vpdownload";
  int out = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  Md5Digest digest;
  std::vector<char> buffer(1 << 20);
  ssize_t got;
  bool written = true;
  while (written && (got = read(in, buffer.data(), buffer.size())) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      written = false;
      break;
    }
    digest.Update(buffer.data(), static_cast<size_t>(got));
    written = WriteAllTo(out, buffer.data(), static_cast<size_t>(got));
  }
  close(in);
  const bool closed = close(out) == 0;
  // The digest covers exactly the bytes that were written. The part file is renamed only after it
  // has been closed and its digest matches.
  if (written && closed && digest.HexUpper() == md5 && rename(part.c_str(), destination.c_str()) == 0)
    return true;
  unlink(part.c_str());
  return false;
}
