// VelaportLauncher as the settings page runs it: "register" writes the
// autostart entry that starts the receiver beside it with "-toTray",
// "unregister" removes it; the entry's Exec line, read back the way the
// desktop reads it (GKeyFile, then the shell's quoting), gives exactly the
// receiver's path, whatever characters its folder holds.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "autostart_entry.h"
#include "support/temp_dir.h"

namespace {

// The argument vector of the entry's Exec line, as a launcher sees it.
std::vector<std::string> ExecArguments(const std::string& entry_text) {
  std::vector<std::string> arguments;
  GKeyFile* file = g_key_file_new();
  if (g_key_file_load_from_data(file, entry_text.c_str(), entry_text.size(), G_KEY_FILE_NONE,
                                nullptr)) {
    char* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    int argc = 0;
    char** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr)) {
      for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
      g_strfreev(argv);
    }
    g_free(exec);
  }
  g_key_file_free(file);
  return arguments;
}

TEST(AutoStartEntryTest, ExecStartsTheReceiverToTheTrayForAnyPath) {
  for (const std::string path : {"/usr/lib/velaport/Velaport", "/home/ann/My Apps/Velaport",
                                 "/opt/a\"b`c$d\\e/Velaport", "/opt/实验室 3/Velaport"}) {
    const std::string text = AutoStartEntryText(path);
    EXPECT_EQ(ExecArguments(text), (std::vector<std::string>{path, "-toTray"})) << text;
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Velaport\n"), std::string::npos);
  }
}

// Runs the launcher with the settings folder; out gets what it wrote (both
// streams).
int RunLauncher(const std::vector<std::string>& args, const std::string& config_home,
                std::string* out) {
  std::string command = "XDG_CONFIG_HOME='" + config_home + "' '" VP_LAUNCHER "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  out->clear();
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VelaportLauncherTest, RegisterAndUnregisterTheEntry) {
  TempDir home;
  const std::string entry = home.File("autostart/Velaport.desktop");
  std::string out;
  ASSERT_EQ(RunLauncher({"register"}, home.Path(), &out), 0) << out;
  ASSERT_TRUE(std::filesystem::exists(entry));
  const std::string receiver =
      std::filesystem::path(VP_LAUNCHER).parent_path().string() + "/Velaport";
  EXPECT_EQ(ExecArguments(ReadBytes(entry)), (std::vector<std::string>{receiver, "-toTray"}));
  std::string validation;
  FILE* validator = popen(("desktop-file-validate '" + entry + "' 2>&1").c_str(), "r");
  ASSERT_NE(validator, nullptr);
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, validator)) > 0) validation.append(buffer, n);
  EXPECT_EQ(pclose(validator), 0);
  EXPECT_EQ(validation, "") << "desktop-file-validate";
  // Twice is fine: the entry is replaced, not doubled.
  ASSERT_EQ(RunLauncher({"register"}, home.Path(), &out), 0) << out;
  EXPECT_EQ(ReadBytes(entry), AutoStartEntryText(receiver));
  EXPECT_FALSE(std::filesystem::exists(entry + ".new"));

  ASSERT_EQ(RunLauncher({"unregister"}, home.Path(), &out), 0) << out;
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(RunLauncher({"unregister"}, home.Path(), &out), 0)
      << "no entry is not an error: " << out;
}

TEST(VelaportLauncherTest, FailuresAreReportedByExitCode) {
  TempDir home;
  std::string out;
  EXPECT_EQ(RunLauncher({}, home.Path(), &out), 2);
  EXPECT_EQ(RunLauncher({"Register"}, home.Path(), &out), 2);
  EXPECT_EQ(RunLauncher({"register", "extra"}, home.Path(), &out), 2);
  // A file where the autostart folder belongs.
  WriteBytes(home.File("autostart"), "not a folder");
  EXPECT_EQ(RunLauncher({"register"}, home.Path(), &out), 1);
  EXPECT_NE(out.find("cannot"), std::string::npos) << out;
  // An entry that cannot be removed (its folder is read-only) is reported.
  TempDir other;
  ASSERT_EQ(RunLauncher({"register"}, other.Path(), &out), 0);
  if (geteuid() != 0) {  // root removes it anyway
    chmod(other.File("autostart").c_str(), 0500);
    EXPECT_EQ(RunLauncher({"unregister"}, other.Path(), &out), 1);
    chmod(other.File("autostart").c_str(), 0700);
  }
}

}  // namespace
