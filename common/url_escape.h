// URL escaping applied to every HTTP request of the updater and the usage
// statistics before it goes out.
#pragma once

#include <string>
#include <string_view>

// Replaces each byte that is one of "%", "+", "#", "?", "=", "&" or the space,
// or is a control byte, or lies at 0x7B or above (every byte of 0x80 and
// above included), by "%" and two upper-case hexadecimal digits. Every other
// byte (letters, digits, ":", "/", ".", ...) stays. The whole URL, scheme and
// host included, passes through this rule.
std::string CURLEncode(std::string_view url);
