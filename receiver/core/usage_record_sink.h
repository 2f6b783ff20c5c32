// Where subsystems leave entries for the run's usage record. An entry is four
// texts (operate, content, number, runtime); a field that does not apply is
// empty. Callable from any thread. The product's sink is the statistics
// object, CUserStatistics::Instance() (receiver/stats/).
#pragma once

#include <string>

class UsageRecordSink {
 public:
  virtual ~UsageRecordSink() = default;
  virtual void AddRecord(const std::string& operate, const std::string& content,
                         const std::string& number, const std::string& runtime) = 0;
};
