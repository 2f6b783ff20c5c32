#include "platform/processor_times.h"

#include <fstream>
#include <sstream>
#include <string>

namespace platform {

// First line of /proc/stat:
//   cpu  user nice system idle iowait irq softirq steal guest guest_nice
// guest time is already counted in user, so it is not added again.
bool ParseProcessorTimes(std::string_view proc_stat, ProcessorTimes* times) {
  *times = {};
  std::istringstream in{std::string(proc_stat.substr(0, proc_stat.find('\n')))};
  std::string label;
  uint64_t field[8] = {};
  if (!(in >> label) || label != "cpu") return false;
  int read = 0;
  while (read < 8 && in >> field[read]) ++read;
  if (read < 4) return false;
  const uint64_t user = field[0], nice = field[1], system = field[2], idle = field[3];
  const uint64_t iowait = field[4], irq = field[5], softirq = field[6], steal = field[7];
  times->idle = idle + iowait;
  times->kernel = system + irq + softirq + steal + times->idle;
  times->user = user + nice;
  return true;
}

bool GetProcessorTimes(ProcessorTimes* times) {
  std::ifstream file("/proc/stat");
  std::string first_line;
  if (!std::getline(file, first_line)) {
    *times = {};
    return false;
  }
  return ParseProcessorTimes(first_line, times);
}

}  // namespace platform
