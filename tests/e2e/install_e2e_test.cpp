// The program as `cmake --install` lays it out (what the package holds):
// the programs, artwork and language files side by side in lib/velaport,
// bin/velaport leading there, the desktop's menu entry and icons; and the
// installed receiver, started through bin/velaport, answers a device's
// discovery (receiver and device in network namespaces of their own).
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/device_json.h"
#include "lock_file.h"
#include "platform/socket.h"
#include "receiver_lab.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lab_.IsReady()) << "network namespaces need root";
    stage_ = lab_.File("stage");
    const std::string command = "DESTDIR='" + stage_ +
                                "' cmake --install '" VP_BUILD_DIR "' --prefix /usr > '" +
                                lab_.File("install.log") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "cmake --install failed, see install.log";
    root_ = stage_ + "/usr";
  }

  ReceiverLab lab_{1};
  std::string stage_, root_;
};

TEST_F(InstallTest, LayoutHoldsProgramsResourcesEntryAndIcons) {
  const std::string programs = root_ + "/lib/velaport";
  for (const char* program : {"Velaport", "VelaportService", "VelaportUpdate", "LogWatch",
                              "VelaportLauncher", "convert", "vpimageview"}) {
    const fs::path path = fs::path(programs) / program;
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << path;
  }
  EXPECT_TRUE(fs::is_regular_file(programs + "/libHotspotKit.so"));
  EXPECT_TRUE(fs::is_regular_file(programs + "/logo.png"));
  for (const char* skin : {"skin/110.xml", "skin/115.xml", "skin/120.png"})
    EXPECT_TRUE(fs::is_regular_file(fs::path(programs) / skin)) << skin;
  EXPECT_TRUE(fs::is_regular_file(programs + "/lang/lang_EN.ini"));
  EXPECT_TRUE(fs::is_regular_file(programs + "/lang/lang_CH.ini"));
  ASSERT_TRUE(fs::is_symlink(root_ + "/bin/velaport"));
  EXPECT_EQ(fs::read_symlink(root_ + "/bin/velaport"), "../lib/velaport/Velaport");
  EXPECT_TRUE(fs::is_regular_file(root_ + "/share/icons/hicolor/32x32/apps/velaport.png"));
  EXPECT_TRUE(fs::is_regular_file(root_ + "/share/icons/hicolor/16x16/apps/velaport.png"));

  // The menu entry starts the installed receiver and shows its icon.
  GKeyFile* entry = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(
      entry, (root_ + "/share/applications/velaport.desktop").c_str(), G_KEY_FILE_NONE, nullptr));
  auto value = [entry](const char* key) {
    char* text = g_key_file_get_string(entry, "Desktop Entry", key, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
  };
  EXPECT_EQ(value("Type"), "Application");
  EXPECT_EQ(value("Name"), "Velaport");
  EXPECT_EQ(value("Exec"), "/usr/lib/velaport/Velaport");
  EXPECT_EQ(value("Icon"), "velaport");
  g_key_file_free(entry);
  // The desktop's own validator has nothing to say about it.
  const std::string validate = "desktop-file-validate '" + root_ +
                               "/share/applications/velaport.desktop' > '" +
                               lab_.File("validate.out") + "' 2>&1";
  EXPECT_EQ(std::system(validate.c_str()), 0);
  EXPECT_EQ(ReadBytes(lab_.File("validate.out")), "");
}

TEST_F(InstallTest, InstalledReceiverAnswersDiscovery) {
  // The helper is left out: its guard is held, so the receiver starts none.
  HeldLockFile service_guard(lab_.LockPath("VPService"));
  ASSERT_TRUE(service_guard.IsHeld());
  NamespaceProcess receiver;
  ASSERT_TRUE(lab_.StartProgram(receiver, root_ + "/bin", "velaport", {"--headless"},
                                lab_.File("receiver.out")));
  auto device = lab_.StartDevice(1);
  ASSERT_TRUE(device);
  std::optional<ReceivedMessage> answer;
  const auto deadline = steady_clock::now() + milliseconds(15000);
  while (!answer && steady_clock::now() < deadline)
    answer = device->DiscoverAndWait(ReceiverLab::BroadcastAddress(1), 300);
  ASSERT_TRUE(answer);
  EXPECT_EQ(platform::Ipv4ToText(answer->from_ip), ReceiverLab::ReceiverAddress(1));
  EXPECT_EQ(JsonString(answer->json, "uid").size(), 36u);
  EXPECT_EQ(JsonString(answer->json, "ver"), "2.5.1");
  EXPECT_TRUE(receiver.IsRunning());
  // It runs from the installed folder, not from the build.
  const std::string exe = fs::read_symlink("/proc/" + std::to_string(receiver.Pid()) + "/exe");
  EXPECT_EQ(exe, root_ + "/lib/velaport/Velaport");
}

}  // namespace
