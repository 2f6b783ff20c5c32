// The restart with rights through pkexec, for real and without a password
// prompt: in a mount namespace of the test's own, a private /run holds a
// system bus of its own with the policy daemon on it, and a rule put over
// /etc/polkit-1/rules.d lets the user "nobody" run programs as root. The
// ordinary user then runs a stand-in for the updater whose installation
// folder it cannot change; RelaunchElevated must restart it as root with
// the user's settings folder and display.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kTools[] = {"/usr/bin/pkexec", "/usr/lib/polkit-1/polkitd",
                                  "/usr/bin/dbus-daemon", "/usr/bin/setpriv",
                                  "/usr/bin/unshare"};

TEST(ElevationE2E, OrdinaryUserRestartsThroughPkexecAsRootWithItsSettingsFolder) {
  ASSERT_EQ(geteuid(), 0u) << "the test sets up the policy daemon and needs root";
  for (const char* tool : kTools) ASSERT_EQ(access(tool, X_OK), 0) << tool << " is missing";
  TempDir root;
  ASSERT_EQ(chmod(root.Path().c_str(), 0755), 0);
  const std::string install = root.File("install");  // root's: the user cannot change it
  const std::string config = root.File("config");
  const std::string rules = root.File("rules");
  for (const std::string& folder : {install, config, rules}) ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(chown(config.c_str(), 65534, 65534), 0);
  WriteBytes(rules + "/10-velaport-test.rules",
             "polkit.addRule(function(action, subject) {\n"
             "  if (action.id == \"org.freedesktop.policykit.exec\" && subject.user == \"nobody\")\n"
             "    return polkit.Result.YES;\n"
             "});\n");
  // The daemons live only as long as the script, inside its namespace.
  const std::string script =
      "set -u\n"
      "mount -t tmpfs velaport-test /run || exit 10\n"
      "mkdir -p /run/dbus\n"
      "mount --bind '" + rules + "' /etc/polkit-1/rules.d || exit 11\n"
      "bus=$(dbus-daemon --system --fork --print-pid) || exit 12\n"
      "/usr/lib/polkit-1/polkitd --no-debug >/dev/null 2>&1 &\n"
      "policy=$!\n"
      "trap 'kill $policy $bus 2>/dev/null; wait $policy 2>/dev/null' EXIT\n"
      // The daemon takes its bus name shortly after it starts.
      "for i in $(seq 50); do\n"
      "  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus\\\n"
      "    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null |\n"
      "    grep -q 'boolean true' && break\n"
      "  sleep 0.2\n"
      "done\n"
      "cd /\n"
      "setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_CONFIG_HOME='" + config +
      "' DISPLAY=:velaport-test '" VP_ELEVATION_PROBE "' '" + install + "'\n";
  const int pid = platform::StartProcess(
      "/usr/bin/unshare", {"--mount", "--propagation", "private", "/bin/sh", "-c", script});
  ASSERT_GT(pid, 0);
  int code = -1;
  ASSERT_TRUE(platform::WaitProcess(pid, 60000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(config + "/elevated.txt"),
            "uid=0 euid=0 config=" + config + " display=:velaport-test\n");
  // The restarted run's record is root's; the user's folder stays the user's.
  struct stat info {};
  ASSERT_EQ(stat((config + "/elevated.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
}

}  // namespace
