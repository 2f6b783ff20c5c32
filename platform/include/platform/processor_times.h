// The processor's accumulated times since boot, summed over every processor,
// with the meaning the load sampler expects: kernel time includes idle time,
// as the system-times call the usage record was designed around reports it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Times in clock ticks (only their differences and ratios matter).
struct ProcessorTimes {
  uint64_t idle = 0;    // idle and waiting for I/O
  uint64_t kernel = 0;  // system, interrupts, steal and the idle time above
  uint64_t user = 0;    // user and nice
};

// Reads /proc/stat. False (and zero times) when it cannot be read.
bool GetProcessorTimes(ProcessorTimes* times);
// The same from the text of /proc/stat; false when its "cpu " line is missing
// or malformed.
bool ParseProcessorTimes(std::string_view proc_stat, ProcessorTimes* times);

}  // namespace platform
