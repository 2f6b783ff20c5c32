#include "update_texts.h"

#include <cstring>

// Until the shared language table is part of the build, the updater's four
// English texts are its own.
std::string UpdaterText(const char* key) {
  static const struct {
    const char* key;
    const char* text;
  } kTexts[] = {
      {"vela_update_title", "Velaport Update"},
      {"vela_update_confirm", "A new version of Velaport is ready. Install it now?"},
      {"vela_update_success", "Velaport has been updated."},
      {"vela_update_failed", "The update could not be installed. The previous version was kept."},
  };
  for (const auto& entry : kTexts)
    if (std::strcmp(entry.key, key) == 0) return entry.text;
  return "UNKNOWN";
}
