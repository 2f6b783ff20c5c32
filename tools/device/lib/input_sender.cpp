/*
 * Builds the device's input datagrams and sends them from one UDP socket to a fixed receiver
 * address and port. Pointer and key events go as six-byte packets with kind byte 0; text and
 * window switching go as JSON after kind byte 1. Every send goes through SendRaw, which fails when
 * the socket is not valid.
 */
#include "input_sender.h"

#include "common/device_json.h"

namespace {

constexpr uint8_t kVkReturn = 0x0D;

}  // namespace

InputSender::InputSender(uint32_t receiver_ip, uint16_t receiver_port, uint32_t local_ip)
    : socket_(platform::Socket::Udp()), receiver_ip_(receiver_ip), receiver_port_(receiver_port) {
  // A failed bind closes the socket, so IsOpen reports false and every later send fails.
  if (socket_.IsValid() && !socket_.Bind(local_ip, 0)) socket_.Close();
}

bool InputSender::SendPointer(uint8_t code, uint16_t value1, uint16_t value2) {
  const char packet[6] = {0x00,
                          static_cast<char>(code),
                          static_cast<char>(value1 >> 8),
                          static_cast<char>(value1 & 0xFF),
                          static_cast<char>(value2 >> 8),
                          static_cast<char>(value2 & 0xFF)};
  return SendRaw(std::string(packet, sizeof packet));
}

bool InputSender::SendKey(uint8_t code, uint8_t virtual_key) {
  // The key byte goes into the high byte of value 1: key 0x0D gives the bytes 0x0D 0x00, and value
  // 2 is 0.
  return SendPointer(code, static_cast<uint16_t>(virtual_key << 8), 0);
}

bool InputSender::PressKey(uint8_t virtual_key) {
  // The up packet is sent only when the down packet was.
  return SendKey(0xB1, virtual_key) && SendKey(0xB2, virtual_key);
}

bool InputSender::SendText(const std::string& utf8) {
  Json::Value command = MakeCommand(kActInput, kCmdInputText);
  command["string"] = utf8;
  return SendRaw("\x01" + DeviceJsonText(command));
}

bool InputSender::SwitchWindow() {
  Json::Value command = MakeCommand(kActInput, kCmdInputKey);
  command["key"] = kSwitchWindowKey;
  return SendRaw("\x01" + DeviceJsonText(command));
}

bool InputSender::TypeLine(const std::string& utf8) {
  return SendText(utf8) && PressKey(kVkReturn);
}

bool InputSender::SendRaw(const std::string& datagram) {
  // A partial send counts as a failure.
  return socket_.IsValid() && socket_.SendTo(datagram.data(), datagram.size(), receiver_ip_,
                                             receiver_port_) == static_cast<int>(datagram.size());
}
