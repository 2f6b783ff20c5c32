/*
 * Exercises UsageDataFile, a line-per-record data file with a side cursor file. Append adds lines
 * while keeping line-count and byte bounds, and ReadPending returns the lines not yet accepted.
 * MarkAccepted records in the cursor how many pending lines went out, and Compact rewrites the
 * data file without them and removes the cursor. Each test works in its own TempDir. Pending reads
 * through a new instance, so only what is on disk counts.
 */
#include "receiver/stats/usage_data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// A fresh object is used so state in the test's own instance cannot hide what the files hold. A
// nonzero ReadPending result also fails the test.
Lines Pending(const std::string& path) {
  Lines lines;
  EXPECT_EQ(UsageDataFile(path).ReadPending(&lines), 0);
  return lines;
}

TEST(UsageDataFileTest, AppendedLinesComeBackInOrderFromAFileOnlyTheUserReads) {
  TempDir dir;
  const std::string path = dir.File("Velaport.dat");
  UsageDataFile file(path);
  EXPECT_EQ(Pending(path), Lines{});
  ASSERT_EQ(file.Append("one"), 0);
  ASSERT_EQ(file.Append("two"), 0);
  EXPECT_EQ(ReadBytes(path), "one\ntwo\n");
  EXPECT_EQ(Pending(path), (Lines{"one", "two"}));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Masking with 0777 drops the file-type bits; 0600 means only the owner may read or write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Without a settings folder nothing is written anywhere.
  EXPECT_EQ(UsageDataFile("").Append("three"), -1);
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(UsageDataFileTest, AFileWrittenByOthersIsReadLineByLine) {
  TempDir dir;
  const std::string path = dir.File("Velaport.dat");
  const struct {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty", "", {}},
      {"blank lines skipped", "\n\na\n\nb\n", {"a", "b"}},
      {"carriage returns dropped", "a\r\nb\r\n", {"a", "b"}},
      {"last line without line feed kept", "a\nb", {"a", "b"}},
      {"overlong line skipped",
       "a\n" + std::string(UsageDataFile::kMaxLineBytes + 1, 'x') + "\nb\n",
       {"a", "b"}},
  };
  for (const auto& c : cases) {
    // Every case overwrites the same path, so no case sees another's bytes.
    WriteBytes(path, c.bytes);
    EXPECT_EQ(Pending(path), c.lines) << c.name;
  }
}

TEST(UsageDataFileTest, AcceptedLinesAreNeverPendingAgainEvenBeforeCompaction) {
  TempDir dir;
  const std::string path = dir.File("Velaport.dat");
  WriteBytes(path, "a\nb\nc\n");
  UsageDataFile upload(path);
  Lines lines;
  ASSERT_EQ(upload.ReadPending(&lines), 0);
  // Marks the first two of the three lines just read as accepted.
  ASSERT_EQ(upload.MarkAccepted(2), 0);
  // As after a crash here: the data file is untouched, the cursor says 2 went
  // out.
  EXPECT_EQ(ReadBytes(path), "a\nb\nc\n");
  EXPECT_EQ(Pending(path), Lines{"c"});
  ASSERT_EQ(upload.Compact(), 0);
  EXPECT_EQ(ReadBytes(path), "c\n");
  // After compaction the accepted lines are gone from the data file itself, so the cursor is
  // removed and "c" stays the only pending line.
  EXPECT_FALSE(std::filesystem::exists(upload.CursorPath()));
  EXPECT_EQ(Pending(path), Lines{"c"});
}

TEST(UsageDataFileTest, CompactingEverythingAwayRemovesTheFile) {
  TempDir dir;
  const std::string path = dir.File("Velaport.dat");
  WriteBytes(path, "a\nb\n");
  UsageDataFile upload(path);
  Lines lines;
  ASSERT_EQ(upload.ReadPending(&lines), 0);
  ASSERT_EQ(upload.MarkAccepted(2), 0);
  ASSERT_EQ(upload.Compact(), 0);
  // When no line is left, the data file is removed rather than left empty.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(upload.CursorPath()));
}

TEST(UsageDataFileTest, ACursorOfAnotherFileIsIgnored) {
  TempDir dir;
  const std::string path = dir.File("Velaport.dat");
  WriteBytes(path, "a\nb\n");
  UsageDataFile upload(path);
  Lines lines;
  ASSERT_EQ(upload.ReadPending(&lines), 0);
  ASSERT_EQ(upload.MarkAccepted(1), 0);
  // Keeps the cursor bytes that describe the file before it is replaced.
  const std::string cursor = ReadBytes(upload.CursorPath());
  // The file is replaced (a crash between the rename and the cursor's removal
  // leaves exactly this): the old cursor must not cut the new file.
  ASSERT_EQ(UsageDataFile(path).Append("c"), 0);
  WriteBytes(upload.CursorPath(), cursor);
  // The expected lines show that Append dropped the accepted "a", and that the restored old cursor
  // cuts nothing from the new file.
  EXPECT_EQ(Pending(path), (Lines{"b", "c"}));
  WriteBytes(upload.CursorPath(), "garbage");
  EXPECT_EQ(Pending(path), (Lines{"b", "c"}));
}

TEST(UsageDataFileTest, AppendingBeyondTheBoundsDropsTheOldestRuns) {
  TempDir dir;
  const std::string path = dir.File("Velaport.dat");
  std::string bytes;
  // The file starts exactly at kMaxLines. One more Append must drop run0 so the count stays at the
  // bound.
  for (size_t i = 0; i < UsageDataFile::kMaxLines; ++i) bytes += "run" + std::to_string(i) + "\n";
  WriteBytes(path, bytes);
  ASSERT_EQ(UsageDataFile(path).Append("newest"), 0);
  Lines lines = Pending(path);
  ASSERT_EQ(lines.size(), UsageDataFile::kMaxLines);
  EXPECT_EQ(lines.front(), "run1");
  EXPECT_EQ(lines.back(), "newest");

  // By size: eight runs of 7 MiB do not fit in 50 MiB; the oldest goes.
  const size_t run_bytes = 7u << 20;
  bytes.clear();
  // The runs are labelled by their fill byte, '0' to '6', so only the first character needs
  // checking.
  for (char c = '0'; c < '7'; ++c) bytes += std::string(run_bytes, c) + "\n";
  WriteBytes(path, bytes);
  ASSERT_EQ(UsageDataFile(path).Append(std::string(run_bytes, '7')), 0);
  lines = Pending(path);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines.front()[0], '1');
  EXPECT_EQ(lines.back()[0], '7');
  EXPECT_LE(std::filesystem::file_size(path), UsageDataFile::kMaxBytes);
}

}  // namespace
