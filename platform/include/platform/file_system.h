// Facts about files and drives that the receiver reports to devices in the
// system's own terms.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Bytes an unprivileged user may still write on the file system holding
// path; -1 when it cannot be queried.
int64_t FreeBytes(const std::string& path);

// The system error code a device expects for a failed file operation, from
// errno: 2 file not found, 3 path not found, 5 access denied, 32 sharing
// violation (busy), 112 disk full, 123 bad name; 31 (general failure) for
// the rest.
int FileErrorCode(int errno_value);

}  // namespace platform

namespace platform {

// Moves a file within one file system without replacing anything at to.
// 0, or the system error code (file_system.h's FileErrorCode; 183 when to
// exists already).
int MoveFileNoReplace(const std::string& from, const std::string& to);

// When the file was made, in seconds since 1970 (UTC): its birth time where
// the file system keeps one, else its last change. -1 when unknown.
int64_t FileCreationTime(const std::string& path);

}  // namespace platform
