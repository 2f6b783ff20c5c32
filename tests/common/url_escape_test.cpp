/*
 * Table-driven test of CURLEncode. Letters, digits and _-.:/@! pass through, so a plain URL stays
 * as it is. Space, #, %, +?=&, {|}~, control bytes, NUL and each byte of a UTF-8 sequence become
 * %XX in uppercase hex. Empty input gives empty output.
 */
#include "common/url_escape.h"

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
  std::string in;
  std::string out;
};

class CURLEncodeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(CURLEncodeTest, EscapesTheByte) { EXPECT_EQ(CURLEncode(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Bytes, CURLEncodeTest,
    testing::Values(
        EscapeCase{"http://127.0.0.1:8080/Release.txt", "http://127.0.0.1:8080/Release.txt"},
        EscapeCase{"a b", "a%20b"}, EscapeCase{"a#b", "a%23b"}, EscapeCase{"%", "%25"},
        EscapeCase{"+?=&", "%2B%3F%3D%26"}, EscapeCase{"{|}~", "%7B%7C%7D%7E"},
        EscapeCase{"z", "z"}, EscapeCase{"_-.:/@!", "_-.:/@!"},
        EscapeCase{std::string("\x01\x1f\x7f", 3), "%01%1F%7F"},
        EscapeCase{std::string("a\0b", 3), "a%00b"},
        EscapeCase{"\xC3\xA9", "%C3%A9"}, EscapeCase{"", ""}));

}  // namespace
