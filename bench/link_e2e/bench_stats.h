// Order statistics over samples in microseconds.
#pragma once

#include <vector>

struct SampleStats {
  double median = 0;
  double p99 = 0;
  double min = 0;
  double max = 0;
  double mean = 0;
};

SampleStats Summarise(std::vector<double> samples);

// One JSON line: the name, how many samples came of how many wanted, and
// their median, p99, minimum and maximum.
void PrintRoundTrips(const char* name, const std::vector<double>& samples, int wanted);
