// The progress file beside a file being received: "<target>.tmp", holding
// the count of bytes written so far as decimal ASCII digits, without sign,
// leading zeros or line end. It exists only while a transfer is incomplete.
//
// What resume rests on: the file never claims a byte that is not in the
// target. The target's bytes are written first and the count afterwards, one
// write each; the count only grows, so the new digits always cover the old
// ones completely, and a process killed at any moment leaves either the old
// count or the new one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* kProgressSuffix = ".tmp";

inline std::string ProgressPathFor(const std::string& target) { return target + kProgressSuffix; }

// The count the file holds: its first (up to) 100 characters read as a
// decimal number; 0 when they hold no number or a negative one. nullopt when
// the file cannot be read.
std::optional<int64_t> ReadProgress(const std::string& path);

// Writes the count as the whole content (through a new file renamed over the
// old one, so that it is never seen half-written). False on failure.
bool WriteProgress(const std::string& path, int64_t position);
