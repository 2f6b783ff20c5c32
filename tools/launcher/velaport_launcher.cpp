// VelaportLauncher: the receiver's settings page runs it to switch the
// automatic start at log-in on ("register") or off ("unregister"). The entry
// starts the Velaport beside this program. Exit code 0 on success, 1 when the
// entry could not be written or removed, 2 for another command line.
#include <cstdio>
#include <string>

#include "autostart_entry.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  const std::string command = argc == 2 ? argv[1] : "";
  const std::string config_home = platform::RoamingAppDataFolder();
  std::string error;
  bool done = false;
  if (command == "register") {
    done = RegisterAutoStart(config_home, platform::ProgramFolder() + "/Velaport", &error);
  } else if (command == "unregister") {
    done = UnregisterAutoStart(config_home, &error);
  } else {
    std::fprintf(stderr, "usage: VelaportLauncher register|unregister\n");
    return 2;
  }
  if (!done) std::fprintf(stderr, "VelaportLauncher %s: %s\n", command.c_str(), error.c_str());
  return done ? 0 : 1;
}
