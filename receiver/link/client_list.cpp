/*
 * Keeps the paired devices' records under lock_, and the owner uids under a separate owner_lock_.
 * Add starts a watchdog thread when the list goes from empty to one record. On each pass the
 * watchdog sends a one-byte keep-alive to every device and drops records that have been silent too
 * long, and it ends itself once the list is empty. Notifications are queued while lock_ is held
 * and posted by PostQueued after it is released.
 */
#include "client_list.h"

#include "common/device_protocol.h"
#include "platform/socket.h"
#include "receiver/core/notification_center.h"

namespace {

std::string DeviceLabel(const ClientRecord& record) {
  return record.name + "(" + record.address + ")";
}

}  // namespace

std::function<bool(uint32_t)> PairedAddressCheck(ClientList& clients) {
  // The returned check keeps a reference to clients, which must outlive it; the address is
  // compared as text.
  return [&clients](uint32_t peer_ip) { return clients.Contains(platform::Ipv4ToText(peer_ip)); };
}

ClientList& ClientList::Instance() {
  // Leaked on purpose: the watchdog may still run while the process exits.
  static ClientList* list = new ClientList(SystemClientClock::Instance(),
                                           NetworkDeviceSender::Instance(), kDeviceUdpPort);
  return *list;
}

ClientList::ClientList(ClientClock& clock, DeviceSender& sender, uint16_t keep_alive_port)
    : clock_(clock), sender_(sender), keep_alive_port_(keep_alive_port) {}

ClientList::~ClientList() { StopWatchdog(); }

void ClientList::SetRemovalObserver(ClientRemovalObserver* observer) {
  std::lock_guard lock(lock_);
  removal_observer_ = observer;
}

void ClientList::Add(const std::string& name, const std::string& address) {
  std::thread previous;
  {
    std::lock_guard lock(lock_);
    // Duplicates are not checked, so a second Add of one address appends another record; Remove
    // later drops all of them.
    records_.push_back({address, name, clock_.NowSeconds()});
    QueueLocked(kClientConnectedNotification, DeviceLabel(records_.back()));
    // Only the step from empty to one record posts the first-client notification and may start a
    // watchdog.
    if (records_.size() == 1) {
      QueueLocked(kFirstClientConnectedNotification);
      if (!watchdog_running_) {
        // A watchdog that has just ended (or is ending) is joined below,
        // outside the lock it may still be waiting for.
        previous = std::move(watchdog_);
        watchdog_running_ = true;
        // The generation lets an older watchdog that is still waking notice it was replaced, even
        // though watchdog_running_ is true again.
        const uint64_t generation = ++watchdog_generation_;
        watchdog_ = std::thread([this, generation] { WatchdogLoop(generation); });
      }
    }
  }
  PostQueued();
  // The old thread is joined after posting and outside lock_, which it may still need to finish.
  if (previous.joinable()) previous.join();
}

void ClientList::QueueLocked(const char* name, std::string label) {
  queued_.push_back({name, std::move(label)});
}

void ClientList::PostQueued() {
  std::unique_lock lock(lock_);
  // posting_ lets one caller drain the queue; a concurrent or nested call returns at once, and its
  // items are posted by the caller already draining.
  if (posting_) return;
  posting_ = true;
  while (!queued_.empty()) {
    const QueuedNotification notification = std::move(queued_.front());
    queued_.pop_front();
    // lock_ is released during Post so observers can call back into the list without deadlock.
    lock.unlock();
    // Only connect and disconnect notifications carry a device label; the others are posted with
    // nullptr.
    const bool labelled = notification.name == std::string_view(kClientConnectedNotification) ||
                          notification.name == std::string_view(kClientDisconnectedNotification);
    NotificationCenter::Instance().Post(notification.name,
                                        labelled ? &notification.label : nullptr);
    lock.lock();
  }
  posting_ = false;
}

// Called with lock_ held.
void ClientList::RemoveAtLocked(size_t index) {
  const ClientRecord record = records_[index];
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
  // Any removal clears both owner uids, not only when the owner leaves; owner_lock_ is taken while
  // lock_ is held.
  ClearOwnerIds();
  if (record.address == mirror_owner_) mirror_owner_.clear();
  QueueLocked(kClientDisconnectedNotification, DeviceLabel(record));
  // The observer runs with lock_ held, so it must not call back into the list.
  if (removal_observer_) removal_observer_->OnClientRemoved(record.address);
}

// Called with lock_ held after records left: an empty list ends the watchdog.
void ClientList::AfterRemovalLocked() {
  if (!records_.empty()) return;
  QueueLocked(kAllClientsDisconnectedNotification);
  watchdog_running_ = false;
  // Wakes a waiting watchdog so it sees watchdog_running_ false and ends.
  wake_.notify_all();
}

void ClientList::Remove(const std::string& address) {
  {
    std::lock_guard lock(lock_);
    bool removed = false;
    // Walks backwards so erasing index i leaves the indices still to visit valid.
    for (size_t i = records_.size(); i-- > 0;) {
      if (records_[i].address != address) continue;
      RemoveAtLocked(i);
      removed = true;
    }
    // The mirror owner is cleared even when no record matched.
    if (address == mirror_owner_) mirror_owner_.clear();
    if (removed) AfterRemovalLocked();
  }
  PostQueued();
}

std::string ClientList::RemoveFirst() {
  std::string address;
  {
    std::lock_guard lock(lock_);
    // An empty list returns an empty string and removes nothing.
    if (records_.empty()) return {};
    address = records_.front().address;
  }
  // Remove runs after the lock is released; if another thread removed the address meanwhile, it
  // simply matches nothing.
  Remove(address);
  return address;
}

bool ClientList::Contains(const std::string& address) {
  std::lock_guard lock(lock_);
  for (const auto& record : records_)
    if (record.address == address) return true;
  return false;
}

void ClientList::Touch(const std::string& address) {
  std::lock_guard lock(lock_);
  const int64_t now = clock_.NowSeconds();
  for (auto& record : records_)
    if (record.address == address) record.last_heard = now;
}

std::vector<ClientRecord> ClientList::Snapshot() {
  std::lock_guard lock(lock_);
  return records_;
}

size_t ClientList::Count() {
  std::lock_guard lock(lock_);
  return records_.size();
}

void ClientList::SetMirrorOwner(const std::string& address) {
  std::lock_guard lock(lock_);
  mirror_owner_ = address;
}

std::string ClientList::MirrorOwner() {
  std::lock_guard lock(lock_);
  return mirror_owner_;
}

bool ClientList::IsMirrorOwner(const std::string& address) {
  std::lock_guard lock(lock_);
  return address == mirror_owner_;
}

std::string ClientList::OwnerId() {
  std::lock_guard lock(owner_lock_);
  return owner_id_;
}

void ClientList::SetOwnerId(const std::string& uid) {
  std::lock_guard lock(owner_lock_);
  owner_id_ = uid;
}

std::string ClientList::SavedOwnerId() {
  std::lock_guard lock(owner_lock_);
  return saved_owner_id_;
}

void ClientList::SetOwnerExclusive(bool on) {
  std::lock_guard lock(owner_lock_);
  if (!on) {
    // Turning exclusivity off parks the owner in saved_owner_id_; turning it on restores it only
    // when no owner is current. With owner "A": off gives owner "" and saved "A"; on gives owner
    // "A" again.
    saved_owner_id_ = owner_id_;
    owner_id_.clear();
  } else if (owner_id_.empty()) {
    owner_id_ = saved_owner_id_;
  }
}

void ClientList::ClearOwnerIds() {
  std::lock_guard lock(owner_lock_);
  owner_id_.clear();
  saved_owner_id_.clear();
}

bool ClientList::WatchdogRunning() {
  std::lock_guard lock(lock_);
  return watchdog_running_;
}

void ClientList::WatchdogLoop(uint64_t generation) {
  std::unique_lock lock(lock_);
  auto ended = [this, generation] {
    return !watchdog_running_ || watchdog_generation_ != generation;
  };
  const uint8_t keep_alive = 0x00;
  while (!ended()) {
    const int64_t now = clock_.NowSeconds();
    bool removed = false;
    for (size_t i = 0; i < records_.size();) {
      sender_.SendBytes(&keep_alive, 1, records_[i].address, keep_alive_port_);
      // A record last heard at 100 is dropped on the first pass where now - 100 exceeds
      // kSilenceLimitSeconds; it still gets this pass's keep-alive.
      if (now - records_[i].last_heard > kSilenceLimitSeconds) {
        RemoveAtLocked(i);
        removed = true;
      } else {
        ++i;
      }
    }
    if (removed) {
      AfterRemovalLocked();
      // Posting needs lock_ released; the list may change meanwhile, and the next pass rereads it.
      lock.unlock();
      PostQueued();
      lock.lock();
    }
    // Rechecked because AfterRemovalLocked may have just ended the watchdog.
    if (ended()) break;
    // Sleeps kKeepAliveIntervalMs, or less when a stop or a newer generation notifies wake_.
    clock_.WaitFor(lock, wake_, kKeepAliveIntervalMs, ended);
  }
}

void ClientList::StopWatchdog() {
  std::thread watchdog;
  {
    std::lock_guard lock(lock_);
    watchdog_running_ = false;
    // Bumping the generation ends the current watchdog even if Add sets watchdog_running_ true
    // before it wakes.
    ++watchdog_generation_;
    watchdog = std::move(watchdog_);
  }
  wake_.notify_all();
  // Joined outside lock_, which the watchdog needs to leave its wait.
  if (watchdog.joinable()) watchdog.join();
}
