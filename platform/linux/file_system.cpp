#include "platform/file_system.h"

#include <cerrno>
#include <sys/statvfs.h>

namespace platform {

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
