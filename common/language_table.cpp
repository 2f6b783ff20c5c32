/*
 * Chooses a language file from one folder and answers text lookups from it. Load scans and sorts
 * the "lang*.ini" files, then makes current the one whose code matches the stored choice or the
 * interface language's default. GetLangString reads from that file on each call. SelectByIndex
 * switches the file and stores the choice. list_, current_file_ and logged_missing_ are touched
 * only under lock_, while profile reads work on a copied path outside it.
 */
#include "common/language_table.h"

#include <algorithm>
#include <filesystem>

#include "common/debug_log.h"
#include "common/settings_store.h"
#include "platform/locale.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

// Stands for "no such key" in profile reads: a value can hold no control
// character of this kind, so it is never mistaken for a real text.
constexpr const char* kAbsent = "\x01";

struct LanguageCode {
  int id;
  const char* code;
};

// Several identifiers may share one code (1028 and 3076). An identifier not listed gets lang_EN.
constexpr LanguageCode kDefaultCodes[] = {
    {1026, "lang_BG"},  {1028, "lang_TW"}, {3076, "lang_TW"},  {1029, "lang_CZ"},
    {1032, "lang_EL"},  {1038, "lang_HU"}, {1040, "lang_IT"},  {1045, "lang_PL"},
    {1046, "lang_PT"},  {1048, "lang_RO"}, {1049, "lang_RUS"}, {1051, "lang_SK"},
    {1055, "lang_TR"},  {1058, "lang_UA"}, {1060, "lang_SI"},  {1061, "lang_EE"},
    {1062, "lang_LV"},  {1063, "lang_LT"}, {1087, "lang_KK"},  {2052, "lang_CH"},
    {3079, "lang_DE"},  {4122, "lang_HR"}, {5121, "lang_AR"},  {11274, "lang_ES"},
    {30746, "lang_BS"},
};

// ASCII only: the pattern's letters are ASCII.
std::string Lower(std::string text) {
  // Only A-Z change, so bytes of multibyte UTF-8 sequences stay intact.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// "lang*.ini": the name starts with "lang" and ends with ".ini" (lang_EN.ini.bak
// does not match). Like the file search the files were made for, the pattern
// ignores case ("Lang_FR.INI" matches); the code keeps the name's own spelling.
bool IsLanguageFileName(const std::string& name) {
  std::string lower = Lower(name);
  // The minimum of 8 lets "lang.ini" through (code "lang") and stops names too short to hold both
  // ends without overlap.
  return lower.size() >= 8 && lower.compare(0, 4, "lang") == 0 &&
         lower.compare(lower.size() - 4, 4, ".ini") == 0;
}

// Orders codes by their UTF-16 code units, as the list is kept.
bool CodeBefore(const std::string& a, const std::string& b) {
  // Both codes are converted on every comparison. For ASCII codes this order equals byte order.
  return platform::Utf8ToUtf16(a) < platform::Utf8ToUtf16(b);
}

}  // namespace

LanguageTable& LanguageTable::Instance() {
  static LanguageTable table(platform::ProgramFolder() + "/lang", SettingsStore::Instance(),
                             platform::UserDefaultUILanguage());
  return table;
}

LanguageTable::LanguageTable(std::string lang_folder, SettingsStore& settings, int ui_language_id)
    : folder_(std::move(lang_folder)), settings_(settings), ui_language_id_(ui_language_id) {}

std::string LanguageTable::DefaultCodeForLanguage(int ui_language_id) {
  for (const LanguageCode& entry : kDefaultCodes)
    if (entry.id == ui_language_id) return entry.code;
  return "lang_EN";
}

int LanguageTable::Load(const MessageSink& show_message) {
  std::vector<Entry> found;
  std::error_code error;
  // With the error_code form, a missing or unreadable folder ends the scan instead of throwing.
  // The list stays empty and Load returns -1.
  for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
    std::error_code type_error;
    // A failed type query counts as not a directory, so the entry is still judged by its name.
    if (item.is_directory(type_error)) continue;
    std::string name = item.path().filename().string();
    if (!IsLanguageFileName(name)) continue;
    std::string code = name;
    code.erase(Lower(code).find(".ini"), 4);  // lang_X.ini.ini is "lang_X.ini"
    // For duplicate codes the first file met in iteration order is kept.
    bool known =
        std::any_of(found.begin(), found.end(), [&](const Entry& e) { return e.first == code; });
    if (!known) found.emplace_back(code, folder_ + "/" + name);
  }
  std::sort(found.begin(), found.end(),
            [](const Entry& a, const Entry& b) { return CodeBefore(a.first, b.first); });

  // Matching is exact and case-sensitive, so a stored "lang_en" does not select "lang_EN.ini".
  const std::string code = CurrentCode();
  std::string file;
  for (const Entry& entry : found)
    if (entry.first == code) file = entry.second;
  {
    // The list and the file change together, so a concurrent reader never pairs the new list with
    // the old file.
    std::lock_guard guard(lock_);
    list_ = std::move(found);
    current_file_ = file;
  }
  if (!file.empty()) {
    VPLog("language %s: %s", code.c_str(), file.c_str());
    return 0;
  }
  VPLog("no language file for %s in %s", code.c_str(), folder_.c_str());
  // The message is sent after the lock is released.
  if (show_message) show_message(kNotFoundMessage);
  return -1;
}

std::string LanguageTable::GetLangString(std::string_view key) {
  std::string file = CurrentFile();
  // The path is copied under the lock, so a concurrent SelectByIndex only affects later lookups.
  // Without a file, the sentinel goes straight to the missing path.
  std::string value =
      file.empty() ? kAbsent
                   : platform::GetProfileString(kSection, key, kAbsent, file, kValueChars + 1);
  if (value == kAbsent) {
    LogMissingOnce(key);
    return kUnknown;
  }
  return value;
}

void LanguageTable::LogMissingOnce(std::string_view key) {
  std::lock_guard guard(lock_);
  // emplace returns false for a key already logged, so each key is logged at most once until
  // SelectByIndex clears the set.
  if (!logged_missing_.emplace(key).second) return;
  VPLog("language text \"%.*s\" missing from \"%s\", shown as %s", static_cast<int>(key.size()),
        key.data(), current_file_.c_str(), kUnknown);
}

std::string LanguageTable::CurrentCode() {
  std::string code = settings_.ReadString(kChoiceKey, "");
  // An empty stored value counts as no choice.
  if (code.empty()) return DefaultCodeForLanguage(ui_language_id_);
  return platform::TruncateUtf8(code, 511);
}

std::string LanguageTable::CurrentFile() {
  std::lock_guard guard(lock_);
  return current_file_;
}

std::vector<LanguageTable::Entry> LanguageTable::List() {
  std::lock_guard guard(lock_);
  return list_;
}

int LanguageTable::SelectByIndex(size_t index) {
  Entry chosen;
  {
    std::lock_guard guard(lock_);
    if (list_.empty()) return -1;
    // An index past the end clamps to the last entry: with 3 entries, index 7 selects entry 2. The
    // log of missing keys restarts for the new file.
    chosen = list_[std::min(index, list_.size() - 1)];
    current_file_ = chosen.second;
    logged_missing_.clear();
  }
  settings_.WriteString(kChoiceKey, chosen.first);
  VPLog("language switched to %s", chosen.first.c_str());
  return 0;
}

std::string LanguageTable::LanguageName(const std::string& path) {
  // Reads the given file rather than the current one, so every listed file can show its own name.
  return platform::GetProfileString(kSection, "language", kUnknown, path, kNameChars + 1);
}

std::string GetLangString(std::string_view key) {
  return LanguageTable::Instance().GetLangString(key);
}

// Single pass: "Hi %s, %d%%" with {"Ann"} gives "Hi Ann, %d%". A lone '%' at the end is copied as
// it is.
std::string FormatLangText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out.push_back(format[i]);
      continue;
    }
    char conversion = format[i + 1];
    if (conversion == 's') {
      if (next != args.end()) out.append(*next++);
      ++i;
    } else if (conversion == '%') {
      out.push_back('%');
      ++i;
    } else {
      // Only the '%' is written; the next pass copies the character that follows.
      out.push_back('%');
    }
  }
  return out;
}
