/*
 * Runs an external program on a launch thread when a device asks for it, and stops it on a quit
 * command, on a client's removal or on destruction. running_, pid_, quit_pending_ and launch_ are
 * shared under lock_: running_ stays true from the start request until the launch thread's last
 * step, while pid_ is nonzero only while the process is known. A quit that arrives before the pid
 * is known is held in quit_pending_ and delivered by the launch thread. When the program ends,
 * every client gets the ended broadcast.
 */
#include "spotlight_handler.h"

#include "client_broadcast.h"
#include "common/command_sender.h"
#include "common/debug_log.h"
#include "common/device_json.h"
#include "common/device_protocol.h"
#include "device_sender.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/system.h"

namespace {

constexpr int kStart = 1;
constexpr int kQuit = 2;
constexpr int kStarted = 21;
constexpr int kEnded = 22;

}  // namespace

SpotlightHandler& SpotlightHandler::Instance() {
  // Leaked on purpose: a launch thread may wait for the program until exit.
  static SpotlightHandler* handler =
      new SpotlightHandler(ClientList::Instance(), NetworkDeviceSender::Instance(),
                           platform::ProgramFolder() + "/" + kProgramName);
  return *handler;
}

SpotlightHandler::SpotlightHandler(ClientList& clients, DeviceSender& sender,
                                   std::string program_path)
    : clients_(clients), sender_(sender), program_path_(std::move(program_path)) {}

SpotlightHandler::~SpotlightHandler() {
  // Ending the program first lets the launch thread's wait return, so the join below can finish;
  // the thread is taken out under the lock and joined outside it, since its own steps need that
  // lock.
  RequestQuit();
  std::thread launch;
  {
    std::lock_guard lock(lock_);
    launch = std::move(launch_);
  }
  if (launch.joinable()) launch.join();
}

int SpotlightHandler::ProcessJsonCommand(const JsonCommand& command) {
  const std::string peer = command.PeerText();
  switch (JsonInt(command.value, "cmd")) {
    case kStart: {
      {
        std::lock_guard lock(lock_);
        if (!running_) {
          // The previous launch thread has left its last locked step once
          // running_ is false, so this join does not wait for the lock.
          if (launch_.joinable()) launch_.join();
          running_ = true;
          launch_ = std::thread([this] { LaunchAndWatch(); });
        }
      }
      // The started reply is sent even when the program was already running, and before it is
      // known whether the start succeeded.
      sender_.SendJsonCommand(DeviceJsonText(MakeCommand(kActSpotlight, kStarted)), peer, kDeviceTcpPort,
                              kTransportTcp);
      break;
    }
    case kQuit: RequestQuit(); break;
    default: break;
  }
  return 0;
}

void SpotlightHandler::OnClientRemoved(const std::string& address) {
  (void)address;
  RequestQuit();
}

void SpotlightHandler::RequestQuit() {
  std::lock_guard lock(lock_);
  // With no pid and nothing running, the request is dropped.
  if (pid_ > 0)
    platform::TerminateProcess(pid_);
  else if (running_)
    quit_pending_ = true;  // still starting: the launch thread delivers it
}

bool SpotlightHandler::IsRunning() {
  std::lock_guard lock(lock_);
  return running_;
}

// Launch thread: runs until the program ends.
void SpotlightHandler::LaunchAndWatch() {
  const int pid = platform::StartProcess(program_path_, {});
  if (pid < 0) {
    VPLog("spotlight program could not be started: %s", program_path_.c_str());
    std::lock_guard lock(lock_);
    running_ = false;
    // Clearing the pending quit keeps it from killing the next start.
    quit_pending_ = false;
    return;
  }
  {
    std::lock_guard lock(lock_);
    pid_ = pid;
    if (quit_pending_) platform::TerminateProcess(pid);
    quit_pending_ = false;
  }
  // Loops while the wait fails and the process still runs; it leaves once the wait succeeds or the
  // process is gone.
  while (!platform::WaitProcess(pid, platform::kInfinite) && platform::IsProcessRunning(pid)) {
  }
  {
    std::lock_guard lock(lock_);
    // Cleared before the broadcast, so a quit request arriving meanwhile does not terminate an
    // ended pid.
    pid_ = 0;
  }
  BroadcastToClients(clients_, sender_, MakeCommand(kActSpotlight, kEnded));
  std::lock_guard lock(lock_);
  running_ = false;
}
