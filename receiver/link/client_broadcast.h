// One JSON message to every paired device, in list order, one TCP 7991
// connection each. The list is copied first, so no lock is held while the
// sender works; with the process's sender (device_send_queue.h) a device that
// has left the network delays nobody else.
#pragma once

#include <json/value.h>

class ClientList;
class DeviceSender;

// Returns the number of devices the sender took the message for.
int BroadcastToClients(ClientList& clients, DeviceSender& sender, const Json::Value& message);
