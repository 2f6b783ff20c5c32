#include "platform/locale.h"

#include <cstdlib>
#include <string>

namespace platform {
namespace {

struct LocaleId {
  std::string_view name;  // "ll_TT" or "ll"
  int id;
};

// Language and territory first; a bare language stands for its main country.
constexpr LocaleId kLocaleIds[] = {
    {"ar_SA", 1025}, {"ar_DZ", 5121},  {"ar", 1025},    {"bg", 1026},    {"bs_BA", 30746},
    {"bs", 30746},   {"cs", 1029},     {"da", 1030},    {"de_AT", 3079}, {"de_CH", 2055},
    {"de_DE", 1031}, {"de", 1031},     {"el", 1032},    {"en_GB", 2057}, {"en_US", 1033},
    {"en", 1033},    {"es_AR", 11274}, {"es_ES", 3082}, {"es_MX", 2058}, {"es", 3082},
    {"et", 1061},    {"fi", 1035},     {"fr", 1036},    {"he", 1037},    {"hr_BA", 4122},
    {"hr_HR", 1050}, {"hr", 1050},     {"hu", 1038},    {"it_CH", 2064}, {"it_IT", 1040},
    {"it", 1040},    {"ja", 1041},     {"kk", 1087},    {"ko", 1042},    {"lt", 1063},
    {"lv", 1062},    {"nl", 1043},     {"pl", 1045},    {"pt_BR", 1046}, {"pt_PT", 2070},
    {"pt", 2070},    {"ro", 1048},     {"ru", 1049},    {"sk", 1051},    {"sl", 1060},
    {"sv", 1053},    {"tr", 1055},     {"uk", 1058},    {"zh_CN", 2052}, {"zh_HK", 3076},
    {"zh_MO", 5124}, {"zh_SG", 4100},  {"zh_TW", 1028}, {"zh", 2052},
};

int Find(std::string_view name) {
  for (const LocaleId& entry : kLocaleIds)
    if (entry.name == name) return entry.id;
  return 0;
}

}  // namespace

int LanguageIdFromLocaleName(std::string_view locale_name) {
  // "ll_TT.codeset@modifier": the codeset and the modifier do not matter.
  std::string_view base = locale_name.substr(0, locale_name.find_first_of(".@"));
  std::string_view language = base.substr(0, base.find('_'));
  if (int id = Find(base)) return id;
  if (int id = Find(language)) return id;
  return kLanguageIdEnglish;
}

int UserDefaultUILanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return LanguageIdFromLocaleName(value);
  }
  return kLanguageIdEnglish;
}

}  // namespace platform
