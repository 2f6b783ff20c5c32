// Dotted-decimal versions such as 2.5.1.685.
#pragma once

#include <string>

// 1 when a is newer than b, 0 when equal, -1 when older. Components are
// compared as numbers from the left; each component's text counts by its
// optional sign and leading digits (none gives 0), and a version that runs
// out of components first is older: 2.5.1.685 is newer than 2.5.1, and
// every version is newer than an empty text.
int CompareVersions(const std::string& a, const std::string& b);
