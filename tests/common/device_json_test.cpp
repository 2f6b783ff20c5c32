/*
 * Checks the device JSON helpers: how replies are written as text, how members read with defaults
 * when missing or of another type, how numbers map to a 32-bit int, and that unparseable or
 * non-object text reads as empty.
 */
#include "common/device_json.h"

#include <gtest/gtest.h>

namespace {

// The expected text sorts the keys alphabetically, indents by three spaces and ends with a line
// feed; MakeCommand(1, 20) supplies act 1 and cmd 20.
TEST(DeviceJson, IndentedSortedWithFinalLineFeed) {
  Json::Value reply = MakeCommand(1, 20);
  reply["uid"] = "4f1c";
  reply["need_password"] = false;
  reply["name"] = "\xE6\x95\x99\xE5\xAE\xA4";  // written as UTF-8, not escaped
  EXPECT_EQ(DeviceJsonText(reply),
            "{\n"
            "   \"act\" : 1,\n"
            "   \"cmd\" : 20,\n"
            "   \"name\" : \"\xE6\x95\x99\xE5\xAE\xA4\",\n"
            "   \"need_password\" : false,\n"
            "   \"uid\" : \"4f1c\"\n"
            "}\n");
}

TEST(DeviceJson, MembersReadWithProtocolDefaults) {
  Json::Value value;
  ASSERT_TRUE(ParseDeviceJson(R"({"act":"7","cmd":3,"ok":true,"name":"x","n":2.0})", &value));
  EXPECT_EQ(JsonInt(value, "act"), 0) << "an act that is not a number reads as 0";
  EXPECT_EQ(JsonInt(value, "cmd"), 3);
  EXPECT_EQ(JsonInt(value, "missing"), 0);
  EXPECT_EQ(JsonInt(value, "n"), 2);
  EXPECT_TRUE(JsonBool(value, "ok"));
  EXPECT_FALSE(JsonBool(value, "missing"));
  EXPECT_EQ(JsonString(value, "name"), "x");
  EXPECT_EQ(JsonString(value, "cmd"), "");
}

TEST(DeviceJson, NumbersOutsideThirtyTwoBitsAndNonNumbersReadAsZero) {
  struct Case {
    const char* text;
    int act;
  };
  // Expected: fractions truncate toward zero (-7.9 gives -7), values up to 4294967295 wrap into 32
  // bits (3000000000 - 4294967296 = -1294967296), and anything larger, non-numeric or an array or
  // object reads as 0.
  for (Case c : {Case{"1e10", 0}, Case{"4294967297", 0}, Case{"-2147483649", 0},
                 Case{"-1e300", 0}, Case{"18446744073709551615", 0}, Case{"true", 0},
                 Case{"false", 0}, Case{"null", 0}, Case{"[7]", 0}, Case{"{\"a\":7}", 0},
                 Case{"7.9", 7}, Case{"-7.9", -7}, Case{"2147483647", 2147483647},
                 Case{"-2147483648", -2147483647 - 1}, Case{"4294967295", -1},
                 Case{"3000000000.0", -1294967296}}) {
    Json::Value value;
    ASSERT_TRUE(ParseDeviceJson(std::string("{\"act\":") + c.text + "}", &value)) << c.text;
    EXPECT_EQ(JsonInt(value, "act"), c.act) << c.text;
  }
}

TEST(DeviceJson, NonObjectsAndGarbageReadAsEmpty) {
  // 1200 unclosed brackets make text that is both truncated and deeply nested; it must still read
  // as empty.
  const std::string too_deep = "{\"act\":" + std::string(1200, '[');
  for (std::string text : {std::string("[1,2]"), std::string("42"), std::string("\"act\""),
                           std::string("{\"act\":"), std::string("\xFF\xFE"), std::string(),
                           too_deep}) {
    Json::Value value;
    ParseDeviceJson(text, &value);
    EXPECT_EQ(JsonInt(value, "act"), 0) << text.substr(0, 20);
    EXPECT_EQ(JsonString(value, "act"), "") << text.substr(0, 20);
  }
  Json::Value value;
  // A failed parse returns false and leaves the value null.
  EXPECT_FALSE(ParseDeviceJson("{\"act\":", &value));
  EXPECT_TRUE(value.isNull());
}

}  // namespace
