/*
 * Tests PairingHandler against a real ClientList and a SettingsStore in a temporary folder, with a
 * RecordingSender and a ManualClock standing in for the network and time. Each test feeds JSON
 * commands or byte packets as if from a peer address and then inspects what the handler sent,
 * usually through OnlyReplyTo, which also clears the record. The fixture's members are built in
 * declaration order, and each is given members declared above it, so reordering them would hand
 * out unbuilt objects.
 */
#include "receiver/link/pairing_handler.h"

#include <gtest/gtest.h>

#include "common/settings_store.h"
#include "link_fakes.h"
#include "receiver/link/client_list.h"

namespace {

JsonCommand Command(const Json::Value& value, const char* from) {
  JsonCommand command;
  command.value = value;
  // Turns the dotted sender address into the numeric peer_ip the handler reads.
  platform::TextToIpv4(from, &command.peer_ip);
  return command;
}

Json::Value PairRequest(const std::string& uid, const std::string& password) {
  Json::Value request = MakeCommand(1, 1);
  request["uid"] = uid;
  request["name"] = "Phone " + uid;
  // An empty password leaves the field out entirely. The cases {"", "", "1"} and {"secret", "",
  // "0"} therefore test a request with no password field.
  if (!password.empty()) request["password"] = password;
  return request;
}

class PairingHandlerTest : public testing::Test {
 protected:
  PairingHandlerTest() {
    settings_.WriteString("DeviceName", "Room PC");
    // The guid ends in "950e", which InformationCarriesTheShortCode expects as qrcodeid.
    settings_.WriteString("guid", "0f8fad5b-d9cb-469f-a165-70867728950e");
  }

  // The one message sent since the last call, which must have gone to
  // address on TCP 7991.
  Json::Value OnlyReplyTo(const std::string& address) {
    auto sent = sender_.Json();
    // Clearing after the copy means the next call sees only messages sent after this one. On a
    // count mismatch it returns an empty value instead of indexing sent[0].
    sender_.Clear();
    EXPECT_EQ(sent.size(), 1u);
    if (sent.size() != 1) return {};
    EXPECT_EQ(sent[0].address, address);
    EXPECT_EQ(sent[0].port, 7991);
    EXPECT_EQ(sent[0].transport, 1);
    return sent[0].value;
  }

  void Pair(const std::string& uid, const std::string& password, const char* from) {
    handler_.ProcessJsonCommand(Command(PairRequest(uid, password), from));
  }

  TempDir folder_;
  SettingsStore settings_{folder_.Path()};
  ManualClock clock_;
  RecordingSender sender_;
  ClientList clients_{clock_, sender_, 7990};
  PairingHandler handler_{settings_, clients_, sender_};
};

TEST_F(PairingHandlerTest, DiscoveryIsAnsweredOnUdpWithThePasswordFlag) {
  // The first pass runs with no Password stored and the second after storing "secret".
  // need_password must be a real JSON bool that follows the setting, and the reply goes back on
  // port 7990 with a transport other than 1.
  for (const bool with_password : {false, true}) {
    if (with_password) settings_.WriteString("Password", "secret");
    handler_.ProcessJsonCommand(Command(MakeCommand(1, 0), "10.0.0.5"));
    auto sent = sender_.Json();
    sender_.Clear();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].address, "10.0.0.5");
    EXPECT_EQ(sent[0].port, 7990);
    EXPECT_NE(sent[0].transport, 1);
    const Json::Value& reply = sent[0].value;
    EXPECT_EQ(JsonInt(reply, "act"), 1);
    EXPECT_EQ(JsonInt(reply, "cmd"), 20);
    EXPECT_EQ(JsonString(reply, "uid"), "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(JsonString(reply, "name"), "Room PC");
    EXPECT_EQ(JsonString(reply, "ver"), "2.5.1");
    ASSERT_TRUE(reply["need_password"].isBool());
    EXPECT_EQ(reply["need_password"].asBool(), with_password);
  }
  // Discovery answers but pairs nobody.
  EXPECT_EQ(clients_.Count(), 0u);
}

TEST_F(PairingHandlerTest, InformationCarriesTheShortCode) {
  handler_.ProcessJsonCommand(Command(MakeCommand(1, 4), "10.0.0.5"));
  Json::Value reply = OnlyReplyTo("10.0.0.5");
  EXPECT_EQ(JsonInt(reply, "cmd"), 24);
  // The last four characters of the fixture's guid.
  EXPECT_EQ(JsonString(reply, "qrcodeid"), "950e");
  EXPECT_EQ(JsonString(reply, "uid"), "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_FALSE(JsonBool(reply, "need_password"));
}

// stored is the saved password, offered is what the request carries, and result is the expected
// reply string.
struct PasswordCase {
  const char* stored;
  const char* offered;
  const char* result;
  friend void PrintTo(const PasswordCase& c, std::ostream* os) {
    *os << "stored \"" << c.stored << "\" offered \"" << c.offered << "\"";
  }
};

class PairingPasswordTest : public PairingHandlerTest,
                            public testing::WithParamInterface<PasswordCase> {};

TEST_P(PairingPasswordTest, ComparesExactly) {
  settings_.WriteString("Password", GetParam().stored);
  Pair("uid-1", GetParam().offered, "10.0.0.5");
  Json::Value reply = OnlyReplyTo("10.0.0.5");
  EXPECT_EQ(JsonInt(reply, "cmd"), 22);
  ASSERT_TRUE(reply["result"].isString());
  EXPECT_EQ(reply["result"].asString(), GetParam().result);
  // A device is added exactly when the reply is "1". The cases show that an empty stored password
  // accepts only an absent password field, that letter case matters, and that equal non-ASCII text
  // matches.
  EXPECT_EQ(clients_.Contains("10.0.0.5"), std::string(GetParam().result) == "1");
}

INSTANTIATE_TEST_SUITE_P(Passwords, PairingPasswordTest,
                         testing::Values(PasswordCase{"", "", "1"}, PasswordCase{"", "x", "0"},
                                         PasswordCase{"secret", "secret", "1"},
                                         PasswordCase{"secret", "Secret", "0"},
                                         PasswordCase{"secret", "", "0"},
                                         PasswordCase{"密码", "密码", "1"}));

TEST_F(PairingHandlerTest, WrongPasswordsAreLimitedPerAddressForAMinute) {
  settings_.WriteString("Password", "secret");
  for (size_t i = 0; i < PasswordAttempts::kLimit; ++i) {
    Pair("uid-1", "guess" + std::to_string(i), "10.0.0.9");
    EXPECT_EQ(JsonString(OnlyReplyTo("10.0.0.9"), "result"), "0");
  }
  // Limited: even the right password is answered "0" from that address ...
  Pair("uid-1", "secret", "10.0.0.9");
  EXPECT_EQ(JsonString(OnlyReplyTo("10.0.0.9"), "result"), "0");
  EXPECT_FALSE(clients_.Contains("10.0.0.9"));
  // ... while another address pairs at once,
  Pair("uid-2", "secret", "10.0.0.5");
  EXPECT_EQ(JsonString(OnlyReplyTo("10.0.0.5"), "result"), "1");
  clients_.Remove("10.0.0.5");
  // and the limit ends a minute after the wrong passwords.
  clock_.Advance(59'000);
  Pair("uid-1", "secret", "10.0.0.9");
  EXPECT_EQ(JsonString(OnlyReplyTo("10.0.0.9"), "result"), "0");
  clock_.Advance(2'000);
  Pair("uid-1", "secret", "10.0.0.9");
  EXPECT_EQ(JsonString(OnlyReplyTo("10.0.0.9"), "result"), "1");
}

TEST(PasswordAttemptsTest, TracksABoundedNumberOfAddresses) {
  PasswordAttempts attempts;
  for (size_t i = 0; i < PasswordAttempts::kLimit; ++i) attempts.RecordWrong("10.0.0.1", 100);
  EXPECT_TRUE(attempts.IsLimited("10.0.0.1", 100));
  // Many other addresses, heard later, push the oldest one out.
  for (size_t i = 0; i < PasswordAttempts::kMaxAddresses; ++i)
    attempts.RecordWrong("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), 101);
  EXPECT_FALSE(attempts.IsLimited("10.0.0.1", 101));
  EXPECT_FALSE(attempts.IsLimited("10.1.0.7", 101));
}

// The first device becomes owner. A second uid gets result "2" and is not added.
TEST_F(PairingHandlerTest, OwnedReceiverRefusesOtherDevices) {
  Pair("uid-1", "", "10.0.0.5");
  EXPECT_EQ(OnlyReplyTo("10.0.0.5")["result"].asString(), "1");
  EXPECT_EQ(clients_.OwnerId(), "uid-1");

  Pair("uid-2", "", "10.0.0.6");
  EXPECT_EQ(OnlyReplyTo("10.0.0.6")["result"].asString(), "2");
  EXPECT_FALSE(clients_.Contains("10.0.0.6"));
  EXPECT_TRUE(clients_.Contains("10.0.0.5"));

  // With exclusivity off the other device takes over.
  clients_.SetOwnerExclusive(false);
  Pair("uid-2", "", "10.0.0.6");
  auto sent = sender_.Json();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].address, "10.0.0.5");
  EXPECT_EQ(JsonInt(sent[0].value, "cmd"), 23);
  EXPECT_EQ(sent[1].value["result"].asString(), "1");
  EXPECT_EQ(clients_.OwnerId(), "uid-2");
}

// Re-pairing the same uid from a new address sends cmd 23 with code 1 to the old address on 7991,
// then the reply to the new one. The list swaps the address and keeps uid-1 as owner.
TEST_F(PairingHandlerTest, SameDeviceFromANewAddressReplacesTheOldOne) {
  Pair("uid-1", "", "10.0.0.5");
  sender_.Clear();
  Pair("uid-1", "", "10.0.0.8");
  auto sent = sender_.Json();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].address, "10.0.0.5");
  EXPECT_EQ(sent[0].port, 7991);
  EXPECT_EQ(JsonInt(sent[0].value, "cmd"), 23);
  EXPECT_EQ(JsonInt(sent[0].value, "code"), 1);
  EXPECT_EQ(sent[1].address, "10.0.0.8");
  EXPECT_EQ(sent[1].value["result"].asString(), "1");
  EXPECT_FALSE(clients_.Contains("10.0.0.5"));
  EXPECT_TRUE(clients_.Contains("10.0.0.8"));
  EXPECT_EQ(clients_.OwnerId(), "uid-1");
}

TEST_F(PairingHandlerTest, PairingAgainFromTheSameAddressSendsNoReplacement) {
  Pair("uid-1", "", "10.0.0.5");
  sender_.Clear();
  // From the same address only the reply is sent, and the list still holds one device.
  Pair("uid-1", "", "10.0.0.5");
  EXPECT_EQ(OnlyReplyTo("10.0.0.5")["result"].asString(), "1");
  EXPECT_EQ(clients_.Count(), 1u);
}

TEST_F(PairingHandlerTest, DisconnectRemovesTheDeviceAndFreesTheReceiver) {
  Pair("uid-1", "", "10.0.0.5");
  sender_.Clear();
  // This command from the paired address removes it, clears the owner and sends nothing. uid-2
  // pairing afterwards shows the receiver is free again.
  handler_.ProcessJsonCommand(Command(MakeCommand(1, 3), "10.0.0.5"));
  EXPECT_FALSE(clients_.Contains("10.0.0.5"));
  EXPECT_EQ(clients_.OwnerId(), "");
  EXPECT_TRUE(sender_.Json().empty());
  Pair("uid-2", "", "10.0.0.6");
  EXPECT_EQ(OnlyReplyTo("10.0.0.6")["result"].asString(), "1");
}

TEST_F(PairingHandlerTest, LockStateIsBroadcastAndAnswered) {
  Pair("uid-1", "", "10.0.0.5");
  // A second device is added straight to the list, so a broadcast has two targets, expected in
  // list order.
  clients_.Add("second", "10.0.0.6");
  sender_.Clear();

  for (const bool locked : {true, false}) {
    locked ? handler_.SetLocked() : handler_.SetUnlocked();
    auto sent = sender_.Json();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].address, "10.0.0.5");
    EXPECT_EQ(sent[1].address, "10.0.0.6");
    for (const auto& message : sent) {
      EXPECT_EQ(JsonInt(message.value, "cmd"), locked ? 25 : 26);
      EXPECT_EQ(message.port, 7991);
    }
    sender_.Clear();
    // A query from a listed device gets cmd 27 whose bool value matches the state just set.
    handler_.ProcessJsonCommand(Command(MakeCommand(1, 5), "10.0.0.6"));
    Json::Value reply = OnlyReplyTo("10.0.0.6");
    EXPECT_EQ(JsonInt(reply, "cmd"), 27);
    ASSERT_TRUE(reply["value"].isBool());
    EXPECT_EQ(reply["value"].asBool(), locked);
  }
}

TEST_F(PairingHandlerTest, KeepAliveAnswerRefreshesThePairedDevice) {
  Pair("uid-1", "", "10.0.0.5");
  const int64_t paired_at = clients_.Snapshot()[0].last_heard;
  // 30000 ms is 30 seconds, and last_heard is in NowSeconds units.
  clock_.Advance(30000);
  Packet other;
  other.payload = {0x01};
  platform::TextToIpv4("10.0.0.5", &other.peer_ip);
  // A payload of 0x01 leaves last_heard unchanged, while 0x00 moves it to paired_at + 30.
  handler_.ProcessBytePacket(other);
  EXPECT_EQ(clients_.Snapshot()[0].last_heard, paired_at);
  Packet keep_alive = other;
  keep_alive.payload = {0x00};
  handler_.ProcessBytePacket(keep_alive);
  EXPECT_EQ(clients_.Snapshot()[0].last_heard, paired_at + 30);
}

}  // namespace
