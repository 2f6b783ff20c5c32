/*
 * Turns a UsageReport into its stored line. UsageReportJson lays the report out with JsonCpp as
 * one compact line. EncryptUsageReport sends that text through a Crypto++ filter chain, the cipher
 * and then Base64, into a string. UsageTimeText formats the start and end times placed in the
 * report.
 */
#include "receiver/stats/usage_report.h"

#include <cryptopp/aes.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <json/json.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace {

Json::Value EntryJson(const UsageEntry& entry) {
  Json::Value value(Json::objectValue);
  value["operate"] = entry.operate;
  value["content"] = entry.content;
  value["number"] = entry.number;
  value["runtime"] = entry.runtime;
  return value;
}

}  // namespace

std::string UsageReportJson(const UsageReport& report) {
  Json::Value items(Json::arrayValue);
  for (const UsageEntry& entry : report.entries) items.append(EntryJson(entry));
  Json::Value run(Json::objectValue);
  run["softName"] = report.product_name;
  run["softVersion"] = report.edition;
  run["versionNum"] = report.version;
  run["customerInfo"] = report.machine;
  run["os"] = report.system;
  run["startTime"] = report.start_time;
  run["endTime"] = report.end_time;
  run["logInfoItems"] = std::move(items);
  Json::Value root(Json::objectValue);
  root["protocolVersion"] = "V1";
  // append on a null member turns it into an array, so behaviourlogInfos holds exactly this one
  // run.
  root["behaviourlogInfos"].append(std::move(run));

  // JsonCpp keeps object members in key order; an empty indentation writes
  // without white space. Text stays UTF-8 rather than \u escapes.
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  std::ostringstream out;
  std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter())->write(root, &out);
  // The trailing line feed is part of the text that gets encrypted.
  out << '\n';
  return out.str();
}

std::string EncryptUsageReport(const std::string& json) {
  const std::string key = kUsageReportKey;
  CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption cipher(
      reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size());
  std::string encoded;
  // The filters own what they are handed; PKCS #7 is the cipher filter's
  // default padding.
  CryptoPP::StringSource source(json, true,
                                new CryptoPP::StreamTransformationFilter(
                                    cipher,
                                    new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded),
                                                                /*insertLineBreaks=*/false),
                                    CryptoPP::StreamTransformationFilter::PKCS_PADDING));
  // The Base64 has no line breaks, so each report stays a single line of the data file, where a
  // line feed ends a report.
  return encoded;
}

std::string UsageTimeText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the corrections; localtime_r writes into
  // local rather than into shared storage.
  std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}
