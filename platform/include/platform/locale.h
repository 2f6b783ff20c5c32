// The user's interface language as the numeric language identifiers the
// language tables are keyed by (1033 English (United States), 2052 Chinese
// (PRC), 1028 Chinese (Taiwan) ...), taken from the POSIX locale.
#pragma once

#include <string_view>

namespace platform {

// English (United States): the identifier of every locale we do not know.
constexpr int kLanguageIdEnglish = 1033;

// The identifier of a locale name such as "zh_CN.UTF-8", "de_AT@euro" or
// "pt_BR": the language and territory when both are known, else the
// language's main country, else English. "C", "POSIX" and "" are English.
int LanguageIdFromLocaleName(std::string_view locale_name);

// The identifier of the locale that decides message texts: LC_ALL, else
// LC_MESSAGES, else LANG (the first that is set and not empty).
int UserDefaultUILanguage();

}  // namespace platform
