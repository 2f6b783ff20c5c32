// "Velaport.dat": the stored report lines, oldest first, each ended by a line
// feed, waiting to be sent to the statistics service.
//
// Nothing is lost or sent twice by a crash or power loss at any moment:
// - the data file is only ever replaced whole, through a temporary file in
//   the same folder and a rename, so it always holds complete lines;
// - while an upload runs the data file is left alone; each accepted line
//   moves a cursor ("Velaport.dat.sent": which file, and the byte offset of
//   the first line not yet accepted), itself replaced through a rename;
// - when the upload ends the file is rewritten without the accepted lines
//   and the cursor removed. A cursor that does not name the present file
//   (same device, inode, size and modification time) is stale and ignored.
// Both files are created readable and writable by the user alone.
//
// Bounds: at most kMaxLines lines and kMaxBytes bytes; appending beyond
// either drops the oldest lines. A line longer than kMaxLineBytes (no report
// comes near it) is skipped when reading.
//
// Not thread-safe: the statistics object serialises every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class UsageDataFile {
 public:
  static constexpr uint64_t kMaxBytes = 50ull << 20;
  static constexpr size_t kMaxLines = 1000;
  static constexpr size_t kMaxLineBytes = 8u << 20;

  explicit UsageDataFile(std::string path);

  const std::string& Path() const { return path_; }
  std::string CursorPath() const { return path_ + ".sent"; }

  // The lines not yet accepted, oldest first. An absent file gives no lines
  // and 0; -1 when the file exists but cannot be read.
  int ReadPending(std::vector<std::string>* lines);
  // The first count lines of the last ReadPending were accepted: kept in the
  // cursor at once, so they are never read as pending again. 0 or -1.
  int MarkAccepted(size_t count);
  // Rewrites the data file without the accepted lines (removes it when none
  // remain) and drops the cursor. 0 or -1 (then file and cursor stay valid).
  int Compact();
  // Adds one line at the end, dropping the oldest beyond the bounds. 0 or -1.
  int Append(const std::string& line);

 private:
  struct Identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtime_sec = 0, mtime_nsec = 0;
    bool operator==(const Identity&) const = default;
  };

  int Load();
  uint64_t CursorOffset(const Identity& file) const;
  int ReplaceData(const std::vector<std::string>& lines);

  std::string path_;
  // What the last Load found: the file's identity, the pending lines and the
  // offset just past each of them.
  Identity identity_;
  std::vector<std::string> pending_;
  std::vector<uint64_t> ends_;
  size_t accepted_ = 0;
};
