// The operating system's name as the usage record names it, in place of the
// product name a registry would hold.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// PRETTY_NAME from /etc/os-release (else /usr/lib/os-release), for example
// "Debian GNU/Linux 12 (bookworm)"; "Linux" when neither names the system.
std::string OperatingSystemName();
// The name from the text of an os-release file: PRETTY_NAME, else NAME and
// VERSION; empty when none is present. Quotes and backslash escapes removed.
std::string ParseOsReleaseName(std::string_view os_release);

}  // namespace platform
