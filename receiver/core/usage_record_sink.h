// Where subsystems leave entries for the run's usage record. An entry is four
// texts (operate, content, number, runtime); a field that does not apply is
// empty. Callable from any thread. The statistics object is the product's
// sink; until it exists entries go to the debug log.
#pragma once

#include <string>

class UsageRecordSink {
 public:
  virtual ~UsageRecordSink() = default;
  virtual void AddRecord(const std::string& operate, const std::string& content,
                         const std::string& number, const std::string& runtime) = 0;
};
