/*
 * Reads and writes the progress count. Reading takes at most the first 100 characters. Writing
 * goes through a ".new" sibling that is renamed over the path.
 */
#include "progress_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kProgressChars = 100;

}  // namespace

std::optional<int64_t> ReadProgress(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  // One zeroed byte more than is read keeps the text terminated. An empty file thus reads as ""
  // and yields 0.
  char text[kProgressChars + 1] = {};
  const ssize_t got = pread(fd, text, kProgressChars, 0);
  close(fd);
  if (got < 0) return std::nullopt;
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  if (errno != 0 || value < 0) return 0;
  return value;
}

bool WriteProgress(const std::string& path, int64_t position) {
  const std::string temp = path + ".new";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  const std::string digits = std::to_string(position);
  const bool written = write(fd, digits.data(), digits.size()) ==
                       static_cast<ssize_t>(digits.size());
  close(fd);
  // When the write or the rename fails, the old progress file is left as it was and the temporary
  // file is removed.
  if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}
