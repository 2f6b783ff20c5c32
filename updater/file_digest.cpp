#include "file_digest.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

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
  if (got < 0) return {};
  return digest.HexUpper();
}

bool FileNeedsUpdate(const std::string& path, const std::string& md5) {
  struct stat info{};
  if (lstat(path.c_str(), &info) != 0) return true;
  std::string actual = FileMd5Hex(path);
  return actual.empty() || actual != md5;
}
