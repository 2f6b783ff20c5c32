// Reads a stored report line back with an implementation of our own choosing
// that shares nothing with the product's: the openssl command-line tool.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

// The key as the statistics service knows it.
inline constexpr const char* kServiceKeyText = "Rk7pQm2wZt9vLx4n";

// The plain text of one Base64 line; empty when openssl refuses it.
inline std::string DecryptWithOpenssl(const std::string& line) {
  TempDir dir;
  WriteBytes(dir.File("line.b64"), line + "\n");
  std::string hex_key;
  char pair[3];
  for (unsigned char c : std::string(kServiceKeyText)) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex_key += pair;
  }
  const std::string command = "openssl enc -d -aes-128-ecb -K " + hex_key + " -a -A -in " +
                              dir.File("line.b64") + " -out " + dir.File("plain") + " 2>" +
                              dir.File("errors");
  if (std::system(command.c_str()) != 0) return "";
  return ReadBytes(dir.File("plain"));
}
