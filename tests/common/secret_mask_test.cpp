/*
 * Table-driven tests of MaskSecrets: each case is one log line with the text expected after
 * masking, and is named so gtest reports it by name. Values under password, ap_pass and passphrase
 * keys, in any letter case, are replaced by six asterisks whatever their length or type. This
 * holds for compact JSON, indented JSON and key=value form. The same word used as a value or in
 * prose stays, and so do other keys.
 */
#include "common/secret_mask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
  const char* name;
  const char* line;
  const char* masked;
};

class MaskSecretsTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskSecretsTest, ValuesOfSecretsBecomeAsterisks) {
  EXPECT_EQ(MaskSecrets(GetParam().line), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MaskSecretsTest,
    ::testing::Values(
        MaskCase{"PairingJsonCompact",
                 R"(Process Json Packet from 10.0.0.2: {"act":1,"cmd":1,"password":"s3cret","name":"P"})",
                 R"(Process Json Packet from 10.0.0.2: {"act":1,"cmd":1,"password":"******","name":"P"})"},
        MaskCase{"IndentedForm", "{\n   \"password\" : \"12345678\",\n   \"ssid\" : \"Velaport_1A2B\"\n}",
                 "{\n   \"password\" : \"******\",\n   \"ssid\" : \"Velaport_1A2B\"\n}"},
        MaskCase{"AnyCaseAndOtherKeys", R"({"Password":"a","ap_pass":"12345678","passphrase":"x y"})",
                 R"({"Password":"******","ap_pass":"******","passphrase":"******"})"},
        MaskCase{"EscapedQuoteInsideValue", R"({"password":"a\"b","cmd":1})",
                 R"({"password":"******","cmd":1})"},
        MaskCase{"NumberValue", R"({"password":12345678,"act":2})", R"({"password":******,"act":2})"},
        MaskCase{"CutLineWithoutClosingQuote", R"({"password":"abc)", R"({"password":"******)"},
        MaskCase{"KeyValueForm", "Password=s3cret", "Password=******"},
        MaskCase{"EmptyValueStaysEmptyForm", R"({"password":"","cmd":1})", R"({"password":"******","cmd":1})"},
        MaskCase{"PasswordAsAValueIsKept", R"({"name":"password","cmd":1})", R"({"name":"password","cmd":1})"},
        MaskCase{"WordInProseIsKept", "the password was wrong", "the password was wrong"},
        MaskCase{"OtherKeysUntouched", R"({"ssid":"Velaport_1A2B","rport":5000})",
                 R"({"ssid":"Velaport_1A2B","rport":5000})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
