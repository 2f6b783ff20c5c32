/*
 * Answers pairing-act JSON commands from devices and the one-byte keep-alive, replying through the
 * DeviceSender. ProcessJsonCommand dispatches on the "cmd" member; a discovery answer goes out
 * over UDP and every other answer goes through Reply over TCP. Pair checks the attempt limiter and
 * the password first, then the client list's owner id, and only then swaps the first listed client
 * for the new one. The lock flag is atomic, so SetLocked and SetUnlocked may run on any thread
 * while AnswerLockState reads it.
 */
#include "pairing_handler.h"

#include "client_broadcast.h"
#include "client_list.h"
#include "common/command_sender.h"
#include "common/debug_log.h"
#include "common/device_json.h"
#include "common/device_protocol.h"
#include "common/settings_store.h"
#include "device_sender.h"

namespace {

enum Command {
  kDiscover = 0,
  kPair = 1,
  kDisconnect = 3,
  kInformation = 4,
  kLockState = 5,
  kDiscoverReply = 20,
  kPairReply = 22,
  kReplaced = 23,
  kInformationReply = 24,
  kLocked = 25,
  kUnlocked = 26,
  kLockStateReply = 27,
};

// The short code shown with the connection code.
std::string QrCodeId(const std::string& uid) {
  // Keeps the last four characters, e.g. "A9F3C2" gives "F3C2"; a uid of four or fewer characters,
  // the empty one included, is returned whole.
  return uid.size() <= 4 ? uid : uid.substr(uid.size() - 4);
}

}  // namespace

PairingHandler& PairingHandler::Instance() {
  // Built once on the first call and never deleted, so threads still holding it at exit never meet
  // a destroyed object.
  static PairingHandler* handler = new PairingHandler(
      SettingsStore::Instance(), ClientList::Instance(), NetworkDeviceSender::Instance());
  return *handler;
}

PairingHandler::PairingHandler(SettingsStore& settings, ClientList& clients, DeviceSender& sender)
    : settings_(settings), clients_(clients), sender_(sender) {}

int PairingHandler::ProcessJsonCommand(const JsonCommand& command) {
  // The peer text is both the client-list key and the reply address.
  const std::string peer = command.PeerText();
  // A cmd not listed here falls to the default and gets no reply; the result is 0 in every case.
  switch (JsonInt(command.value, "cmd")) {
    case kDiscover: AnswerDiscovery(peer); break;
    case kPair: Pair(command, peer); break;
    case kDisconnect: clients_.Remove(peer); break;
    case kInformation: AnswerInformation(peer); break;
    case kLockState: AnswerLockState(peer); break;
    default: break;
  }
  return 0;
}

int PairingHandler::ProcessBytePacket(const Packet& packet) {
  // The emptiness test comes first, so an empty payload is ignored instead of read past its end.
  if (!packet.payload.empty() && packet.payload[0] == 0x00) clients_.Touch(packet.PeerText());
  return 0;
}

Json::Value PairingHandler::IdentityReply(int cmd) {
  std::string uid, name, version, password;
  settings_.GetDeviceId(&uid);
  settings_.GetDeviceName(&name);
  settings_.GetVersionText(&version);
  settings_.GetPassword(&password);
  Json::Value reply = MakeCommand(kActPairing, cmd);
  reply["uid"] = uid;
  reply["name"] = name;
  reply["ver"] = version;
  // Only whether a password is set is sent, never the password itself.
  reply["need_password"] = !password.empty();
  return reply;
}

void PairingHandler::AnswerDiscovery(const std::string& peer) {
  Json::Value reply = IdentityReply(kDiscoverReply);
  sender_.SendJsonCommand(DeviceJsonText(reply), peer, kDeviceUdpPort, kTransportUdp);
}

void PairingHandler::AnswerInformation(const std::string& peer) {
  Json::Value reply = IdentityReply(kInformationReply);
  reply["qrcodeid"] = QrCodeId(reply["uid"].asString());
  Reply(peer, DeviceJsonText(reply));
}

void PairingHandler::Pair(const JsonCommand& command, const std::string& peer) {
  const std::string offered = JsonString(command.value, "password");
  const std::string device_name = JsonString(command.value, "name");
  const std::string device_uid = JsonString(command.value, "uid");
  std::string stored, uid;
  settings_.GetPassword(&stored);
  settings_.GetDeviceId(&uid);

  Json::Value reply = MakeCommand(kActPairing, kPairReply);
  reply["uid"] = uid;
  // Uses the client list's clock, so attempt windows and client times share one time base.
  const int64_t now = clients_.Clock().NowSeconds();
  // The limit is checked first, so a limited address is refused even with the right password; a
  // wrong password is still recorded while limited.
  if (attempts_.IsLimited(peer, now) || offered != stored) {
    // RecordWrong is true only on the attempt that reaches the limit, so each lockout is logged
    // once, e.g. on the fifth wrong password within the window.
    if (offered != stored && attempts_.RecordWrong(peer, now))
      VPLog("pairing from %s: too many wrong passwords, refused for a minute", peer.c_str());
    reply["result"] = "0";
    Reply(peer, DeviceJsonText(reply));
    return;
  }
  const std::string owner = clients_.OwnerId();
  // An empty owner accepts any uid; the owning uid itself may pair again.
  if (!owner.empty() && owner != device_uid) {
    reply["result"] = "2";  // the receiver belongs to another device
    Reply(peer, DeviceJsonText(reply));
    return;
  }
  const std::string replaced = clients_.RemoveFirst();
  clients_.SetOwnerId(device_uid);
  // A device pairing again from the same address gets the normal reply rather than a replaced
  // notice.
  if (!replaced.empty() && replaced != peer) {
    Json::Value notice = MakeCommand(kActPairing, kReplaced);
    notice["uid"] = uid;
    notice["code"] = 1;
    Reply(replaced, DeviceJsonText(notice));
  }
  clients_.Add(device_name, peer);
  reply["result"] = "1";
  Reply(peer, DeviceJsonText(reply));
}

void PairingHandler::AnswerLockState(const std::string& peer) {
  Json::Value reply = MakeCommand(kActPairing, kLockStateReply);
  reply["value"] = locked_.load();
  Reply(peer, DeviceJsonText(reply));
}

void PairingHandler::SetLocked() {
  locked_ = true;
  // The state is stored before the broadcast, so a device that asks right after the notice sees
  // the new value.
  Broadcast(kLocked);
}

void PairingHandler::SetUnlocked() {
  locked_ = false;
  Broadcast(kUnlocked);
}

void PairingHandler::Broadcast(int cmd) {
  BroadcastToClients(clients_, sender_, MakeCommand(kActPairing, cmd));
}

void PairingHandler::Reply(const std::string& peer, const std::string& json) {
  sender_.SendJsonCommand(json, peer, kDeviceTcpPort, kTransportTcp);
}
