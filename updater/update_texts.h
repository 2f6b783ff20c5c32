// The texts the updater shows, by language key ("vela_update_title",
// "vela_update_confirm", "vela_update_success", "vela_update_failed").
// A key without a text reads "UNKNOWN".
#pragma once

#include <string>

std::string UpdaterText(const char* key);
