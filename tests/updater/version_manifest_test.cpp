// The pure pieces: version comparison, manifest reading and its refusals,
// digests, the error-page test and the elevated restart's command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "release_fixture.h"
#include "updater/elevation.h"
#include "updater/manifest.h"
#include "updater/release_source.h"
#include "updater/version_compare.h"

namespace {

// Each row is checked twice: CompareVersions(a, b) must return expected, and the swapped pair must
// return its negation, so a row with 0 checks equality in both orders.
struct VersionCase {
  const char* a;
  const char* b;
  int expected;
};

class CompareVersionsTest : public testing::TestWithParam<VersionCase> {};

TEST_P(CompareVersionsTest, Compares) {
  const VersionCase& c = GetParam();
  EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompareVersionsTest,
    testing::Values(VersionCase{"2.5.1.686", "2.5.1.685", 1},
                    VersionCase{"2.5.10.0", "2.5.9.9", 1},
                    VersionCase{"2.5.1.685", "2.5.1.685", 0},
                    VersionCase{"2.5.1.685", "2.5.1", 1},
                    VersionCase{"2.5.1.685", "", 1},
                    VersionCase{"", "", 0},
                    VersionCase{"3", "2.99.99.99", 1},
                    VersionCase{"abc", "0", 0},      // no digits reads as 0
                    VersionCase{"1x.2", "1.2", 0},   // only leading digits count
                    VersionCase{"1.a.3", "1.0.2", 1},
                    VersionCase{"99999999999999999999999.0", "1.0", 1}));  // saturates

// ParseManifest keeps the file elements in document order and trims spaces from names ("
// lang_EN.ini " becomes "lang_EN.ini"). Unknown elements such as other and x are ignored, and a
// missing md5 child becomes an empty string.
TEST(ManifestTest, ReadsEntriesInOrderWithEmptyFieldsForMissingChildren) {
  std::vector<ManifestEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseManifest(R"(<?xml version="1.0"?>
<Root><other/>
  <file><name>Velaport</name><md5>ABC</md5><urlpath>bin</urlpath><locpath></locpath></file>
  <file><name> lang_EN.ini </name><urlpath>l</urlpath><locpath>lang\sub</locpath><x>y</x></file>
</Root>)",
                            &entries, &error))
      << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Velaport");
  EXPECT_EQ(entries[0].md5, "ABC");
  EXPECT_EQ(EntryRelativePath(entries[0]), "Velaport");
  EXPECT_EQ(entries[1].name, "lang_EN.ini");
  EXPECT_EQ(entries[1].md5, "");
  // Backslashes in locpath become slashes and the name is appended: "lang\sub" gives
  // "lang/sub/lang_EN.ini". An empty locpath gives the bare name, as "Velaport" above.
  EXPECT_EQ(EntryRelativePath(entries[1]), "lang/sub/lang_EN.ini");
}

// Unclosed or empty XML fails, and so does a root other than Root. An empty Root succeeds with no
// entries, so a release listing nothing is not an error.
TEST(ManifestTest, NoXmlOrNoRootFails) {
  std::vector<ManifestEntry> entries;
  std::string error;
  EXPECT_FALSE(ParseManifest("<Root><file>", &entries, &error));
  EXPECT_FALSE(ParseManifest("<Other/>", &entries, &error));
  EXPECT_FALSE(ParseManifest("", &entries, &error));
  EXPECT_TRUE(ParseManifest("<Root/>", &entries, &error));
  EXPECT_TRUE(entries.empty());
}

struct EntryCase {
  const char* name;
  const char* locpath;
  bool accepted;
};

// Besides paths that leave the folder, the table refuses the names the updater keeps for itself
// ($UpdateBackup, $UpdateTemp, $UpdateJournal, $UpdateDigests) at the top of the folder, even when
// reached through "." or "./". "$UpdateDigests" under "lang" is accepted.
class ManifestEntryTest : public testing::TestWithParam<EntryCase> {};

// The valid "ok" entry comes first, so the size check proves that a refusal also discards entries
// parsed before the bad one.
TEST_P(ManifestEntryTest, RefusesEntriesThatLeaveTheFolder) {
  const EntryCase& c = GetParam();
  std::string xml = std::string("<Root><file><name>ok</name><locpath/></file><file><name>") +
                    c.name + "</name><locpath>" + c.locpath + "</locpath></file></Root>";
  std::vector<ManifestEntry> entries;
  std::string error;
  EXPECT_EQ(ParseManifest(xml, &entries, &error), c.accepted) << c.name << " in " << c.locpath;
  // One refused entry refuses the whole release.
  EXPECT_EQ(entries.size(), c.accepted ? 2u : 0u);
}

// Accepted: dots inside a name ("a..b"), "./lang", and a trailing backslash. Refused: "." or ".."
// as a name, an empty name, and a separator of either kind inside a name. Also refused are a
// locpath that climbs out ("lang/../.." goes one level down and two up), an absolute path with
// either separator, and control characters written as character references.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestEntryTest,
    testing::Values(EntryCase{"a.bin", "", true}, EntryCase{"a.bin", "lang/x", true},
                    EntryCase{"a.bin", "lang\\x\\", true}, EntryCase{"a..b", "x..y", true},
                    EntryCase{"a.bin", "./lang", true},
                    EntryCase{"..", "", false}, EntryCase{".", "", false},
                    EntryCase{"", "lang", false}, EntryCase{"a/b", "", false},
                    EntryCase{"a\\b", "", false}, EntryCase{"a.bin", "..", false},
                    EntryCase{"a.bin", "lang/../..", false},
                    EntryCase{"a.bin", "lang\\..\\..\\etc", false},
                    EntryCase{"a.bin", "/etc", false}, EntryCase{"a.bin", "\\etc", false},
                    EntryCase{"a&#127;b", "", false}, EntryCase{"a.bin", "x&#1;", false}, EntryCase{"a.bin", "$UpdateBackup", false},
                    EntryCase{"a.bin", "./$UpdateTemp/x", false},
                    EntryCase{"$UpdateJournal", "", false},
                    EntryCase{"$UpdateDigests", ".", false},
                    EntryCase{"$UpdateDigests", "lang", true}));

// The digest is compared as an exact string with FileMd5Hex's upper-case hex. The same digest in
// lower case, a longer string, a missing file and a folder all count as needing an update.
TEST(DigestTest, FileNeedsUpdateComparesExactUpperCaseDigests) {
  TempDir dir;
  WriteBytes(dir.File("a"), "hello");
  const std::string upper = "5D41402ABC4B2A76B9719D911017C592";
  EXPECT_EQ(FileMd5Hex(dir.File("a")), upper);
  EXPECT_FALSE(FileNeedsUpdate(dir.File("a"), upper));
  EXPECT_TRUE(FileNeedsUpdate(dir.File("a"), "5d41402abc4b2a76b9719d911017c592"));
  EXPECT_TRUE(FileNeedsUpdate(dir.File("a"), upper + "0"));
  EXPECT_TRUE(FileNeedsUpdate(dir.File("none"), upper));
  EXPECT_TRUE(FileNeedsUpdate(dir.Path(), upper));  // a folder in the file's place
}

// Copies from a folder someone else may change: only matching bytes of a
// regular file arrive, through a temporary name; a pipe does not hold the
// run, a link in the file's place is not followed.
TEST(DigestTest, CopyIfDigestMatchesKeepsOnlyMatchingRegularFiles) {
  TempDir dir;
  // 3u << 20 is 3,145,728 bytes.
  const std::string good(3u << 20, 'g');  // more than one read
  WriteBytes(dir.File("good"), good);
  // The missing folders out/a of the destination are created by the copy.
  EXPECT_TRUE(CopyIfDigestMatches(dir.File("good"), dir.File("out/a/good"), Md5Of(good)));
  EXPECT_EQ(ReadBytes(dir.File("out/a/good")), good);
  // A wrong digest gives false and leaves neither the target nor its ".vpdownload" temporary; both
  // are checked below.
  EXPECT_FALSE(CopyIfDigestMatches(dir.File("good"), dir.File("out/bad"), Md5Of("other")));
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir.File("good").c_str(), dir.File("link").c_str()), 0);
  // Md5Of("") is what an empty pipe would hash to, and the link is given the digest of its target.
  // So false in these two cases comes from the file's type, not from a mismatch.
  EXPECT_FALSE(CopyIfDigestMatches(dir.File("pipe"), dir.File("out/pipe"), Md5Of("")));
  EXPECT_FALSE(CopyIfDigestMatches(dir.File("link"), dir.File("out/link"), Md5Of(good)));
  EXPECT_FALSE(CopyIfDigestMatches(dir.File("absent"), dir.File("out/absent"), Md5Of("")));
  for (const char* name : {"out/bad", "out/bad.vpdownload", "out/pipe", "out/link", "out/absent"})
    EXPECT_FALSE(PathExists(dir.File(name))) << name;
}

// IsErrorPage finds "<h1>404 Not Found</h1>" because the text starts after the first character.
TEST(ErrorPageTest, FindsTheTextAfterTheFirstCharacterBeforeAZero) {
  EXPECT_TRUE(IsErrorPage("<h1>404 Not Found</h1>"));
  EXPECT_FALSE(IsErrorPage("404 Not Found"));  // at the very start: left to later checks
  // The explicit length 17 (2 + 1 + 14) keeps the embedded zero; the search stops there and never
  // reaches " 404 Not Found".
  EXPECT_FALSE(IsErrorPage(std::string("ab\0 404 Not Found", 17)));
  EXPECT_FALSE(IsErrorPage("2.5.1.686"));
}

// When writable, the command is just the program with "-uac". Otherwise pkexec runs env, which
// sets the listed variables, such as DISPLAY=:7 taken from the environment here, before starting
// the program, so the elevated run can still open its boxes. The program and "-uac" are always
// last.
TEST(ElevationTest, PlainRestartWhenWritableElsePkexecWithTheDesktop) {
  EXPECT_EQ(ElevatedCommand("/opt/vp/VelaportUpdate", true),
            (std::vector<std::string>{"/opt/vp/VelaportUpdate", "-uac"}));
  setenv("DISPLAY", ":7", 1);
  std::vector<std::string> command = ElevatedCommand("/opt/vp/VelaportUpdate", false);
  ASSERT_GE(command.size(), 5u);
  EXPECT_EQ(command[0], "/usr/bin/pkexec");
  EXPECT_EQ(command[1], "env");
  EXPECT_NE(std::find(command.begin(), command.end(), "DISPLAY=:7"), command.end());
  EXPECT_EQ(command[command.size() - 2], "/opt/vp/VelaportUpdate");
  EXPECT_EQ(command.back(), "-uac");
}

}  // namespace
