// The run's usage report as it is stored and sent: compact JSON, encrypted
// with AES-128 (ECB, PKCS #7 padding) under the product's fixed key, then
// Base64 on one line. The statistics service decrypts it with the same key.
//
// JSON form (members of every object in ascending key order, no white space,
// one line feed at the end; every value a string):
//   {"behaviourlogInfos":[{"customerInfo":..,"endTime":..,"logInfoItems":[
//     {"content":..,"number":..,"operate":..,"runtime":..},..],"os":..,
//     "softName":..,"softVersion":..,"startTime":..,"versionNum":..}],
//    "protocolVersion":"V1"}
#pragma once

#include <ctime>
#include <string>
#include <vector>

// One entry of the record; a field that does not apply is empty.
struct UsageEntry {
  std::string operate, content, number, runtime;
  bool operator==(const UsageEntry&) const = default;
};

struct UsageReport {
  std::string product_name;  // "Velaport"
  std::string edition;       // "universal"
  std::string version;       // "2.5.1"
  std::string system;        // the operating system's name
  std::string machine;       // a hardware address of the PC
  std::string start_time, end_time;
  std::vector<UsageEntry> entries;
};

inline constexpr const char* kUsageProductName = "Velaport";
inline constexpr const char* kUsageEdition = "universal";
// The key the service decrypts with: 16 ASCII characters.
inline constexpr const char* kUsageReportKey = "Rk7pQm2wZt9vLx4n";

// The report as the JSON text above.
std::string UsageReportJson(const UsageReport& report);
// Base64 (standard alphabet, "=" padding, no line breaks) of the text
// encrypted with AES-128-ECB and PKCS #7 padding under kUsageReportKey.
std::string EncryptUsageReport(const std::string& json);
// A local time as the report writes it: "%4d-%02d-%02d %02d:%02d:%02d".
std::string UsageTimeText(std::time_t when);
