// The language files we ship against the keys the programs ask for: every
// key in every file, with the placeholders its callers format it with, and
// every key that the code names in the list of keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "common/language_keys.h"
#include "common/language_table.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Collects the .ini files directly inside VP_LANG_DIR, not in subfolders, and sorts them so
// failures come in a stable order. The extension is compared exactly, so ".INI" is skipped. The
// iterator throws if the folder does not exist, which fails the test.
std::vector<std::string> ShippedFiles() {
  std::vector<std::string> files;
  for (const auto& item : fs::directory_iterator(VP_LANG_DIR))
    if (item.path().extension() == ".ini") files.push_back(item.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

size_t CountPlaceholders(const std::string& text) {
  size_t count = 0;
  // Counts non-overlapping "%s". The search resumes two characters on, so "%s%s" counts 2. "%%"
  // gets no special case, so "%%s" counts 1.
  for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2)) ++count;
  return count;
}

TEST(LanguageFilesTest, EnglishAndChineseAreShippedAsUtf16WithTheMark) {
  std::vector<std::string> files = ShippedFiles();
  std::set<std::string> names;
  for (const std::string& file : files) {
    names.insert(fs::path(file).filename().string());
    // The first two bytes must be FF FE, the UTF-16 little-endian byte-order mark.
    EXPECT_EQ(ReadBytes(file).substr(0, 2), "\xFF\xFE") << file;
  }
  EXPECT_TRUE(names.count("lang_EN.ini"));
  EXPECT_TRUE(names.count("lang_CH.ini"));
}

TEST(LanguageFilesTest, EveryFileHoldsEveryKeyWithItsPlaceholders) {
  for (const std::string& file : ShippedFiles()) {
    for (const LanguageKey& key : langkey::kAll) {
      std::string value = platform::GetProfileString("General", key.key, "\x01", file, 4096);
      ASSERT_NE(value, "\x01") << file << " lacks \"" << key.key << "\"";
      EXPECT_FALSE(value.empty()) << file << " " << key.key;
      EXPECT_LE(platform::Utf8Length(value), LanguageTable::kValueChars) << file << " " << key.key;
      EXPECT_EQ(CountPlaceholders(value), static_cast<size_t>(key.placeholders))
          << file << " " << key.key << " = " << value;
    }
  }
}

// The folders of program code (tests name made-up keys on purpose).
TEST(LanguageFilesTest, EveryKeyTheCodeNamesIsInTheList) {
  std::set<std::string, std::less<>> listed;
  for (const LanguageKey& key : langkey::kAll) listed.emplace(key.key);
  // Matches quoted literals that start with vela_, optionally followed by one trailing space (as
  // in "vela_lock_access "), plus two keys without that prefix. Group 1 is the key without its
  // quotes.
  const std::regex key_literal("\"(vela_[A-Za-z0-9_]+ ?|pc_name_error|no_install_video_driver)\"");
  size_t seen = 0;
  for (const char* folder : {"common", "receiver", "service", "updater", "slidebridge", "tools"}) {
    fs::path root = fs::path(VP_SOURCE_DIR) / folder;
    // A folder that does not exist in this source tree is skipped rather than failed.
    if (!fs::exists(root)) continue;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      std::string ext = item.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".xml") continue;
      std::ifstream in(item.path());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (std::sregex_iterator it(text.begin(), text.end(), key_literal), end; it != end; ++it) {
        ++seen;
        EXPECT_TRUE(listed.count((*it)[1].str()))
            << item.path() << " asks for \"" << (*it)[1] << "\", which language_keys.h lacks";
      }
    }
  }
  // The list file lies under common and spells each key as a literal, so seen must reach at least
  // the list size minus one. A smaller count means the scan matched too little to prove anything.
  EXPECT_GE(seen, std::size(langkey::kAll) - 1) << "the list itself names every key";
}

}  // namespace
