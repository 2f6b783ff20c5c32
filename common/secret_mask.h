// Log lines are read by any local process (they go to a UDP port on the
// loopback address), so the values of secrets never leave in clear: the
// pairing password and the hosted network's passphrase, wherever a message
// carries them under a key named "password", "passphrase" or "ap_pass"
// (letters in any case), in JSON ("password" : "1234") or key=value form.
// The line keeps its form; only the value becomes asterisks, always the same
// number of them, so that not even its length shows.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kSecretMask = "******";

std::string MaskSecrets(std::string_view line);
