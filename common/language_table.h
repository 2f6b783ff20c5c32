// The language table: every text the receiver and the updater show, by key,
// from the language file the user chose (or the one of the user's interface
// language). Language files are profile files "lang*.ini" in the folder
// "lang" beside the program, section "General", UTF-16 LE with the mark.
//
// A key that the current file lacks, or every key when no file was found,
// reads "UNKNOWN": never the key's own name. Each such key is logged once.
//
// Lookups may come from any thread; SelectByIndex (user-interface thread)
// switches the file under a lock, and later lookups use the new file.
#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SettingsStore;

class LanguageTable {
 public:
  static constexpr const char* kUnknown = "UNKNOWN";
  static constexpr const char* kSection = "General";
  static constexpr const char* kChoiceKey = "Lang";
  static constexpr const char* kNotFoundMessage = "language ini can not find or file error";
  static constexpr size_t kValueChars = 254;
  static constexpr size_t kNameChars = 49;

  using Entry = std::pair<std::string, std::string>;  // code, full path
  using MessageSink = std::function<void(const std::string& text)>;

  // The process's table: the folder "lang" beside the executable, the user's
  // settings store and interface language. Construction records only these.
  static LanguageTable& Instance();

  LanguageTable(std::string lang_folder, SettingsStore& settings, int ui_language_id);

  // Scans the folder and selects the file of the current code. When there is
  // no such file, show_message gets "language ini can not find or file error"
  // (once) and every lookup gives "UNKNOWN". 0 when a file was selected, -1 not.
  int Load(const MessageSink& show_message);

  // The value of key (at most 254 characters), "UNKNOWN" when missing.
  std::string GetLangString(std::string_view key);

  // "Lang" from the settings, or the default code of the interface language.
  std::string CurrentCode();
  std::string CurrentFile();
  // The language files by code, in ascending order of the code.
  std::vector<Entry> List();

  // Makes entry index (the last one when index is past the end) current and
  // stores its code as "Lang". -1 when the list is empty.
  int SelectByIndex(size_t index);

  // The language's own name from a file (key "language", at most 49
  // characters), "UNKNOWN" when absent.
  static std::string LanguageName(const std::string& path);

  // The file code for an interface language identifier (2052 "lang_CH",
  // 1028 and 3076 "lang_TW", ..., every other "lang_EN").
  static std::string DefaultCodeForLanguage(int ui_language_id);

 private:
  void LogMissingOnce(std::string_view key);

  const std::string folder_;
  SettingsStore& settings_;
  const int ui_language_id_;

  std::mutex lock_;
  std::string current_file_;
  std::vector<Entry> list_;
  std::set<std::string, std::less<>> logged_missing_;
};

// LanguageTable::Instance().GetLangString(key).
std::string GetLangString(std::string_view key);

// A language value used as a format: each "%s" takes the next argument, "%%"
// is a percent sign, anything else stands as it is. A "%s" beyond the
// arguments gives nothing and a missing "%s" drops its argument, so a file
// value can never make the program read what it was not given.
std::string FormatLangText(std::string_view format, std::initializer_list<std::string_view> args);
