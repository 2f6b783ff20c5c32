// Names a device might send to reach outside its folder or confuse the file
// system; every device-given name is tried with all of them.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> HostileNames() {
  using namespace std::string_literals;
  return {
      "",
      ".",
      "..",
      "../escape.txt",
      "../../escape.txt",
      "a/../../escape.txt",
      "..\\escape.txt",
      "a\\..\\..\\escape.txt",
      "/tmp/escape.txt",
      "/etc/passwd",
      "\\\\server\\share\\escape.txt",
      "\\escape.txt",
      "C:escape.txt",
      "C:\\Windows\\escape.txt",
      "c:/escape.txt",
      "sub/escape.txt",
      "sub\\escape.txt",
      "escape.txt\0.jpg"s,
      "\0"s,
      "line\nbreak.txt",
      "tab\there.txt",
      "bell\a.txt",
      "del\x7F.txt",
      "./escape.txt",
      "escape.txt/",
      std::string(256, 'a'),
  };
}
