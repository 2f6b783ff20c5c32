#include "platform/file_system.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace platform {

namespace {
constexpr int kErrorAlreadyExists = 183;
}  // namespace

int64_t FreeBytes(const std::string& path) {
  struct statvfs info;
  if (statvfs(path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

int FileErrorCode(int errno_value) {
  switch (errno_value) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;
    case EBUSY:
    case ETXTBSY: return 32;
    case ENOSPC:
    case EDQUOT: return 112;
    case ENAMETOOLONG:
    case EINVAL: return 123;
    default: return 31;
  }
}

}  // namespace platform

namespace platform {

int MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno == EEXIST ? kErrorAlreadyExists : FileErrorCode(errno);
}

int64_t FileCreationTime(const std::string& path) {
  struct statx info;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
    return -1;
  if (info.stx_mask & STATX_BTIME) return info.stx_btime.tv_sec;
  return info.stx_mtime.tv_sec;
}

}  // namespace platform
