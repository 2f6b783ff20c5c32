#include "platform/os_name.h"

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace platform {

namespace {

// One value of the shell-like os-release form: KEY="text", KEY='text' or
// KEY=text.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    if (quote == '\'') return std::string(value);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out.push_back(value[i]);
    }
    return out;
  }
  return std::string(value);
}

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string ParseOsReleaseName(std::string_view os_release) {
  std::map<std::string, std::string> values;
  std::istringstream in{std::string(os_release)};
  std::string line;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    values[line.substr(0, equals)] = Unquote(std::string_view(line).substr(equals + 1));
  }
  if (!values["PRETTY_NAME"].empty()) return values["PRETTY_NAME"];
  std::string name = values["NAME"];
  if (!name.empty() && !values["VERSION"].empty()) name += " " + values["VERSION"];
  return name;
}

std::string OperatingSystemName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::string name = ParseOsReleaseName(ReadFile(path));
    if (!name.empty()) return name;
  }
  return "Linux";
}

}  // namespace platform
