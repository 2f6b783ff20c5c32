// The server side of stage 0 against a server of the test's own on a
// loopback port: the release check, the manifest and the verified downloads.
#include "updater/release_source.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "release_fixture.h"
#include "updater/update_settings.h"

namespace {

// Reads the settings file that the fixture's constructor wrote, so the source asks the loopback
// server at its base URL with the limits from that same file; building a fresh source on each call
// picks up the settings as they stand at that moment.
ReleaseSource SourceFor(ReleaseFixture& fixture) {
  UpdateSettings settings(fixture.Paths().settings);
  return ReleaseSource(settings.BaseUrl(), settings.Limits());
}

// One row of the version table: the exact body served as Release.txt, the installed version that
// is passed in, and the expected answer.
struct ReleaseCase {
  const char* published;
  const char* installed;
  bool newer;
};

class CheckForNewerReleaseTest : public testing::TestWithParam<ReleaseCase> {};

// Release.txt is written straight into the server folder instead of through Publish, so only the
// version check has anything to read. The second argument stays null.
TEST_P(CheckForNewerReleaseTest, Decides) {
  ReleaseFixture fixture;
  WriteBytes(fixture.ServerFile("Release.txt"), GetParam().published);
  EXPECT_EQ(SourceFor(fixture).CheckForNewerRelease(GetParam().installed, nullptr),
            GetParam().newer);
}

// Only a body of exactly four dot-separated numbers that compares above the installed version
// gives true, and an empty installed version counts as older. A trailing newline, a leading space,
// three or five parts, an HTML error body or an empty body each give false, even against an empty
// installed version.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckForNewerReleaseTest,
    testing::Values(ReleaseCase{"2.5.1.686", "2.5.1.685", true},
                    ReleaseCase{"2.5.1.686", "", true},
                    ReleaseCase{"2.5.1.685", "2.5.1.685", false},
                    ReleaseCase{"2.5.1.684", "2.5.1.685", false},
                    ReleaseCase{"2.5.1.686\n", "2.5.1.685", false},  // nothing may follow
                    ReleaseCase{" 2.5.1.686", "2.5.1.685", false},
                    ReleaseCase{"2.5.1", "", false},
                    ReleaseCase{"2.5.1.686.1", "", false},
                    ReleaseCase{"<p>404 Not Found</p>", "", false},
                    ReleaseCase{"", "", false}));

// Because nothing is published, the request gets a 404, and the check must read that as no newer
// release.
TEST(ReleaseSourceTest, MissingReleaseTextIsNoNewerRelease) {
  ReleaseFixture fixture;  // nothing published: the server answers 404
  EXPECT_FALSE(SourceFor(fixture).CheckForNewerRelease("", nullptr));
}

// Each manifest digest is compared with the file at P/locpath/name. same.bin matches and is
// dropped, changed.bin differs, and lang/added.ini is absent under P, so it counts as changed. The
// two that remain keep the order of FileInfo.xml.
TEST(ReleaseSourceTest, ManifestListsOnlyFilesWhoseInstalledDigestDiffers) {
  ReleaseFixture fixture;
  fixture.Publish("2.5.1.686", {{"", "same.bin", "same", ""},
                                {"", "changed.bin", "new", ""},
                                {"lang", "added.ini", "added", ""}});
  fixture.Install("same.bin", "same");
  fixture.Install("changed.bin", "old");
  std::vector<ManifestEntry> list;
  ASSERT_TRUE(SourceFor(fixture).LoadManifest(fixture.Paths().folder, &list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "changed.bin");
  EXPECT_EQ(list[1].name, "added.ini");
}

// The same list is reused across three inputs that must each fail: no FileInfo.xml (404), XML cut
// off inside a file element, and an entry whose locpath uses .. to reach outside P.
TEST(ReleaseSourceTest, UnreadableManifestFails) {
  ReleaseFixture fixture;
  std::vector<ManifestEntry> list;
  EXPECT_FALSE(SourceFor(fixture).LoadManifest(fixture.Paths().folder, &list));  // 404
  WriteBytes(fixture.ServerFile("FileInfo.xml"), "<Root><file>");
  EXPECT_FALSE(SourceFor(fixture).LoadManifest(fixture.Paths().folder, &list));
  WriteBytes(fixture.ServerFile("FileInfo.xml"),
             "<Root><file><name>passwd</name><locpath>../../etc</locpath></file></Root>");
  EXPECT_FALSE(SourceFor(fixture).LoadManifest(fixture.Paths().folder, &list));
}

// FetchFile takes the URL, the folder to create, the destination and the expected upper-case MD5.
// The folder a/b does not exist beforehand, so the call must make it, and afterwards no
// .vpdownload file may remain beside the result.
TEST(ReleaseSourceTest, FetchFileWritesOnlyAVerifiedFile) {
  ReleaseFixture fixture;
  WriteBytes(fixture.ServerFile("good"), "good bytes");
  TempDir out;
  std::string folder = out.File("a/b");
  ReleaseSource source = SourceFor(fixture);
  ASSERT_TRUE(source.FetchFile(fixture.Server().BaseUrl() + "good", folder, folder + "/good",
                               Md5Of("good bytes")));
  EXPECT_EQ(ReadBytes(folder + "/good"), "good bytes");
  EXPECT_FALSE(PathExists(folder + "/good.vpdownload"));
}

// Targets() records one entry per request, so a count of two shows that a digest mismatch is tried
// once more before failing. The older copy at the destination survives both attempts.
TEST(ReleaseSourceTest, WrongDigestFailsAfterTwoAttemptsAndLeavesNoFile) {
  ReleaseFixture fixture;
  WriteBytes(fixture.ServerFile("bad"), "tampered");
  TempDir out;
  WriteBytes(out.File("bad"), "an older good copy");
  ReleaseSource source = SourceFor(fixture);
  EXPECT_FALSE(source.FetchFile(fixture.Server().BaseUrl() + "bad", out.Path(), out.File("bad"),
                                Md5Of("expected")));
  EXPECT_EQ(fixture.Server().Targets().size(), 2u);
  // The wrong bytes never took the file's name.
  EXPECT_EQ(ReadBytes(out.File("bad")), "an older good copy");
  EXPECT_FALSE(PathExists(out.File("bad.vpdownload")));
}

// Md5Of gives upper-case hex, so this is the right digest in the wrong case. It must count as a
// mismatch and use the same two attempts.
TEST(ReleaseSourceTest, LowerCaseDigestNeverMatches) {
  ReleaseFixture fixture;
  WriteBytes(fixture.ServerFile("f"), "bytes");
  TempDir out;
  std::string lower = Md5Of("bytes");
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  EXPECT_FALSE(SourceFor(fixture).FetchFile(fixture.Server().BaseUrl() + "f", out.Path(),
                                            out.File("f"), lower));
  EXPECT_EQ(fixture.Server().Targets().size(), 2u);
}

// An error status ends the fetch after a single request, unlike a digest mismatch, and leaves
// nothing at the destination.
TEST(ReleaseSourceTest, ErrorPageFailsAtOnce) {
  ReleaseFixture fixture;
  TempDir out;
  EXPECT_FALSE(SourceFor(fixture).FetchFile(fixture.Server().BaseUrl() + "missing", out.Path(),
                                            out.File("missing"), Md5Of("x")));
  EXPECT_EQ(fixture.Server().Targets().size(), 1u);
  EXPECT_FALSE(PathExists(out.File("missing")));
}

// The entry matches what Publish lists for this file. The server must receive the space as %20 and
// '#' as %23, because a raw '#' would start a URL fragment. The doubled slash is what FileUrl
// yields after a base URL that already ends in a slash.
TEST(ReleaseSourceTest, SpaceAndHashInANameGoOutEscaped) {
  ReleaseFixture fixture;
  fixture.Publish("2.5.1.686", {{"", "a b#c.txt", "odd name", ""}});
  ManifestEntry entry{"a b#c.txt", Md5Of("odd name"), "files", ""};
  TempDir out;
  ReleaseSource source = SourceFor(fixture);
  ASSERT_TRUE(source.FetchFile(source.FileUrl(entry), out.Path(), out.File("a b#c.txt"),
                               entry.md5));
  ASSERT_EQ(fixture.Server().Targets().size(), 1u);
  EXPECT_EQ(fixture.Server().Targets()[0], "//files/a%20b%23c.txt");
}


// Files larger than what one file in flight may hold, so the transfer waits
// for the writers; and two entries naming one file, which must not overlap.
TEST(ReleaseSourceTest, FetchFilesStagesManyLargeFilesInOrder) {
  ReleaseFixture fixture;
  TempDir out;
  std::vector<ReleaseSource::FileToFetch> files;
  std::vector<std::string> contents;
  // Five files of 6 MiB plus 7*i bytes, from 6291456 to 6291484 bytes, each filled with its own
  // letter.
  for (int i = 0; i < 5; ++i) {
    // Sizes on and off the transfer's chunk boundary.
    std::string bytes((6u << 20) + 7 * i, static_cast<char>('a' + i));
    // A '!' at a different offset in each file (0 to 4000) breaks the uniform fill, so bytes
    // written at the wrong place change the digest.
    bytes[i * 1000] = '!';
    std::string name = "big" + std::to_string(i);
    WriteBytes(fixture.ServerFile(name), bytes);
    files.push_back({fixture.Server().BaseUrl() + name, out.File("d"), out.File("d/" + name),
                     Md5Of(bytes)});
    contents.push_back(bytes);
  }
  WriteBytes(fixture.ServerFile("first"), "first copy");
  WriteBytes(fixture.ServerFile("second"), "second copy");
  // d/./same and d//same name one file, so the second entry must be written after the first and
  // never at the same time.
  files.push_back({fixture.Server().BaseUrl() + "first", out.File("d"), out.File("d/./same"),
                   Md5Of("first copy")});
  files.push_back({fixture.Server().BaseUrl() + "second", out.File("d"), out.File("d//same"),
                   Md5Of("second copy")});
  ASSERT_TRUE(SourceFor(fixture).FetchFiles(files));
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(ReadBytes(out.File("d/big" + std::to_string(i))) == contents[i]) << i;
  // The later entry wins, so d/same holds the second copy.
  EXPECT_EQ(ReadBytes(out.File("d/same")), "second copy");
  // In their order, once each.
  std::vector<std::string> expected;
  // BaseUrl ends in a slash, so each expected target is a slash followed by the last URL segment.
  for (const auto& file : files) expected.push_back("/" + file.url.substr(file.url.rfind('/') + 1));
  EXPECT_EQ(fixture.Server().Targets(), expected);
  EXPECT_FALSE(PathExists(out.File("d/same.vpdownload")));
}

// A file that fails ends the whole: a later file already on its way is
// abandoned, and an earlier one stays.
TEST(ReleaseSourceTest, FetchFilesStopsAtTheFirstFailure) {
  ReleaseFixture fixture;
  TempDir out;
  WriteBytes(fixture.ServerFile("ok"), "ok");
  WriteBytes(fixture.ServerFile("later"), "later");
  std::string base = fixture.Server().BaseUrl();
  // The second entry gets a 404, which must fail the whole call.
  std::vector<ReleaseSource::FileToFetch> files = {
      {base + "ok", out.Path(), out.File("ok"), Md5Of("ok")},
      {base + "missing", out.Path(), out.File("missing"), Md5Of("x")},
      {base + "later", out.Path(), out.File("later"), Md5Of("later")}};
  // Ten more entries make the list longer than the files that can be on their way at once, so the
  // final count shows that the later files were never requested.
  for (int i = 0; i < 10; ++i) {
    std::string name = "after" + std::to_string(i);
    WriteBytes(fixture.ServerFile(name), name);
    files.push_back({base + name, out.Path(), out.File(name), Md5Of(name)});
  }
  EXPECT_FALSE(SourceFor(fixture).FetchFiles(files));
  EXPECT_EQ(ReadBytes(out.File("ok")), "ok");
  // later and after0 may already have been requested, but nothing of theirs, whether final or
  // partial, may remain.
  for (const char* name : {"missing", "later", "after0", "later.vpdownload", "missing.vpdownload"})
    EXPECT_FALSE(PathExists(out.File(name))) << name;
  std::vector<std::string> left;
  // The folder may hold only ok, which catches leftovers that the named checks would miss.
  for (const auto& item : std::filesystem::directory_iterator(out.Path()))
    left.push_back(item.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"ok"});
  // Only the few files already on their way were requested.
  EXPECT_LT(fixture.Server().Targets().size(), files.size());
}

}  // namespace
