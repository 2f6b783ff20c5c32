/*
 * Tests the INI-style profile reader and writer against files built in a fresh temporary folder.
 * The read table checks case-insensitive section and key matching, trimming, quote removal,
 * fallbacks for a missing file, section or key, first key wins, and UTF-16LE and UTF-8-with-mark
 * files. The write table checks that one line changes while comments, neighbours and the file's
 * line endings and encoding stay as they were. Further tests cover the length cut, integer
 * parsing, removal of a key, a folder in place of the file, and the mode bits of new and rewritten
 * files.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "support/temp_dir.h"

using platform::GetProfileInt;
using platform::GetProfileString;
using platform::WriteProfileString;

namespace {

// An empty file field means no file is written at all, so an existing but empty file cannot be
// expressed by this table.
struct ReadCase {
  const char* name;
  std::string file;  // empty: no file at all
  const char* section;
  const char* key;
  const char* fallback;
  std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

// The case's file is written only when it has bytes, then the read is compared with the expected
// text.
TEST_P(ProfileRead, FollowsProfileSemantics) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  const ReadCase& c = GetParam();
  if (!c.file.empty()) WriteBytes(path, c.file);
  EXPECT_EQ(GetProfileString(c.section, c.key, c.fallback, path), c.expected);
}

// Each case is named from its name field, so those names must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"SectionAndKeyIgnoreCase", "[General]\r\nDeviceName=Room 3\r\n", "GENERAL",
                 "devicename", "x", "Room 3"},
        ReadCase{"BlanksTrimmed", "[GENERAL]\r\n  Password \t=  secret \t\r\n", "GENERAL",
                 "Password", "x", "secret"},
        ReadCase{"BlanksInsideKept", "[GENERAL]\nName=a  b\n", "GENERAL", "Name", "", "a  b"},
        ReadCase{"QuotesRemoved", "[GENERAL]\nName=\"quoted \"\n", "GENERAL", "Name", "",
                 "quoted "},
        ReadCase{"MissingFile", "", "GENERAL", "guid", "fallback", "fallback"},
        ReadCase{"MissingSection", "[OTHER]\nguid=1\n", "GENERAL", "guid", "d", "d"},
        ReadCase{"MissingKey", "[GENERAL]\nother=1\n", "GENERAL", "guid", "d", "d"},
        ReadCase{"KeyOfOtherSectionIgnored", "[A]\nk=1\n[B]\nk=2\n", "B", "k", "", "2"},
        ReadCase{"FirstKeyWins", "[A]\nk=1\nk=2\n", "A", "k", "", "1"},
        ReadCase{"DefaultTrailingBlanksTrimmed", "", "A", "k", "def  ", "def"},
        ReadCase{"EmptyValue", "[A]\nk=\n", "A", "k", "d", ""},
        ReadCase{"Utf16File", Utf16LeFile("[GENERAL]\r\nRecvPath=/data/in/\r\n"), "general",
                 "RECVPATH", "", "/data/in/"},
        ReadCase{"Utf8WithMark", "\xEF\xBB\xBF[G]\nk=\xE4\xB8\xAD\n", "G", "k", "",
                 "\xE4\xB8\xAD"},
        ReadCase{"CarriageReturnOnly", "[G]\rk=v\r", "G", "k", "", "v"}),
    [](const auto& info) { return info.param.name; });

// A buffer length of 512 gives 511 characters: one place is kept back, as for a terminator.
TEST(ProfileRead, CutsToBufferLength) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteBytes(path, "[G]\nk=" + std::string(600, 'x') + "\n");
  EXPECT_EQ(GetProfileString("G", "k", "", path, 512).size(), 511u);
  // Characters, not bytes: a Chinese text is never cut inside a character.
  WriteBytes(path, "[G]\nk=\xE4\xB8\xAD\xE6\x96\x87\n");
  // A length of 2 keeps one whole character, the first of two three-byte UTF-8 characters.
  EXPECT_EQ(GetProfileString("G", "k", "", path, 2), "\xE4\xB8\xAD");
}

// "12abc" reads as its leading 12 and "abc" as 0, while an empty value and a missing key both give
// the default 7.
TEST(ProfileRead, IntegersAsTheSystemReadsThem) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteBytes(path, "[G]\na=0\nb= 1 \nc=12abc\nd=abc\ne=\n");
  EXPECT_EQ(GetProfileInt("G", "a", 7, path), 0);
  EXPECT_EQ(GetProfileInt("G", "b", 7, path), 1);
  EXPECT_EQ(GetProfileInt("G", "c", 7, path), 12);
  EXPECT_EQ(GetProfileInt("G", "d", 7, path), 0);
  EXPECT_EQ(GetProfileInt("G", "e", 7, path), 7);
  EXPECT_EQ(GetProfileInt("G", "missing", 7, path), 7);
}

// An empty before field means no file exists before the write; after holds the exact bytes
// expected.
struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

// The write is asserted, so the byte comparison runs only when the write succeeded.
TEST_P(ProfileWrite, ChangesOneLineAndKeepsTheRest) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  const WriteCase& c = GetParam();
  if (!c.before.empty()) WriteBytes(path, c.before);
  ASSERT_TRUE(WriteProfileString(c.section, c.key, std::string_view(c.value), path));
  EXPECT_EQ(ReadBytes(path), c.after);
}

// The cases show that the caller's spelling of the key replaces the old one, the file's line
// endings are kept, a new key goes before the blank line ending its section, an unterminated last
// line gets a newline before a new section, and a file holding only a UTF-16LE mark is written as
// UTF-16LE.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"NewFile", "", "GENERAL", "guid", "abc", "[GENERAL]\r\nguid=abc\r\n"},
        WriteCase{"ReplaceKeepsNeighbours",
                  "; note\r\n[GENERAL]\r\nA = 1\r\nguid=old\r\nB=2\r\n[X]\r\nguid=x\r\n",
                  "general", "GUID", "new",
                  "; note\r\n[GENERAL]\r\nA = 1\r\nGUID=new\r\nB=2\r\n[X]\r\nguid=x\r\n"},
        WriteCase{"AddKeyAtEndOfSection", "[A]\nk=1\n\n[B]\nk=2\n", "A", "n", "3",
                  "[A]\nk=1\nn=3\n\n[B]\nk=2\n"},
        WriteCase{"AddSectionAtEnd", "[A]\nk=1", "B", "n", "v", "[A]\nk=1\n[B]\nn=v\n"},
        WriteCase{"OnlyByteOrderMark", "\xFF\xFE", "GENERAL", "Password", "",
                  Utf16LeFile("[GENERAL]\r\nPassword=\r\n")},
        WriteCase{"StaysUtf16", Utf16LeFile("[GENERAL]\r\nk=1\r\n"), "GENERAL", "k", "2",
                  Utf16LeFile("[GENERAL]\r\nk=2\r\n")}),
    [](const auto& info) { return info.param.name; });

// std::nullopt, not an empty string, removes the whole line, and the other keys stay in order.
TEST(ProfileWrite, NoValueRemovesTheKey) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteBytes(path, "[A]\nk=1\nm=2\n");
  ASSERT_TRUE(WriteProfileString("A", "k", std::nullopt, path));
  EXPECT_EQ(ReadBytes(path), "[A]\nm=2\n");
}

// The file starts as only a UTF-16LE byte order mark, so the value must go through UTF-16 and come
// back as the same UTF-8 bytes; the file keeps its mark and an even length.
TEST(ProfileWrite, ChineseValueRoundTripsThroughUtf16) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteBytes(path, "\xFF\xFE");
  const std::string name = "\xE6\x95\x99\xE5\xAE\xA4 3";  // "教室 3"
  ASSERT_TRUE(WriteProfileString("GENERAL", "DeviceName", name, path));
  EXPECT_EQ(GetProfileString("GENERAL", "DeviceName", "", path), name);
  std::string bytes = ReadBytes(path);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes.size() % 2, 0u);
}

}  // namespace

namespace {

// A folder at the file's path counts as unreadable, so reads fall back to the default and the
// write fails without replacing the folder.
TEST(ProfileWrite, FolderInPlaceOfTheFileIsNotWrittenOver) {
  TempDir dir;
  const std::string path = dir.File("config.ini");
  std::filesystem::create_directory(path);
  EXPECT_EQ(platform::GetProfileFileState(path), platform::ProfileFileState::kUnreadable);
  EXPECT_EQ(platform::GetProfileString("GENERAL", "a", "dflt", path), "dflt");
  EXPECT_FALSE(platform::WriteProfileString("GENERAL", "a", "1", path));
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// A new file is created with mode 0600, while a rewrite keeps the 0640 set between the two writes;
// the state moves from kMissing to kReadable.
TEST(ProfileWrite, NewFileIsOwnerOnlyAndRewriteKeepsTheMode) {
  TempDir dir;
  const std::string path = dir.File("new.ini");
  EXPECT_EQ(platform::GetProfileFileState(path), platform::ProfileFileState::kMissing);
  ASSERT_TRUE(platform::WriteProfileString("GENERAL", "a", "1", path));
  struct stat info{};
  stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(platform::WriteProfileString("GENERAL", "a", "2", path));
  stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(platform::GetProfileFileState(path), platform::ProfileFileState::kReadable);
}

}  // namespace
