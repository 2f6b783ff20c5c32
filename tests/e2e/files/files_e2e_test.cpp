// Files and recordings through the real programs: Velaport in the lab's
// receiver namespace, paired devices emulated in namespaces of their own,
// the receive folder in the lab's folder (set in the settings file), and a
// fake desktop opener that writes down what it was given. Needs root.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <algorithm>
#include <random>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

#include "common/device_json.h"
#include "desktop_screen.h"
#include "file_client.h"
#include "lock_file.h"
#include "log_collector.h"
#include "mirror_source.h"
#include "receiver_lab.h"
#include "support/program_output.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Timeouts in milliseconds: kAnswerMs for awaited answers and the pairing reply, kStartMs for the
// receiver to be discovered after a start.
constexpr uint32_t kAnswerMs = 10000;
constexpr uint32_t kStartMs = 20000;
// The uid the paired device uses; received files land in recv/<kUid>/, the path Target builds.
constexpr const char* kUid = "e2e-device-1";

// Fills the string eight bytes at a time from a 64-bit Mersenne Twister seeded by
// std::random_device, so contents differ between runs. The tests' sizes (4 MiB, 300000, 50000) are
// all multiples of eight.
std::string RandomBytes(size_t size) {
  std::mt19937_64 random(std::random_device{}());
  std::string bytes(size, '\0');
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t v = random();
    std::memcpy(&bytes[i], &v, 8);
  }
  return bytes;
}

// Reads the first integer of a receiver ".tmp" progress file. It yields nullopt when the file is
// missing or holds no number, so checks such as == cut stay false until the number is written.
std::optional<int64_t> Progress(const std::string& path) {
  std::ifstream in(path);
  int64_t value;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// Returns -1 when stat fails, so a missing file differs from an empty one; the empty-file test
// needs exactly 0.
int64_t SizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Each test gets a two-namespace lab, a headless receiver in the receiver namespace, device 1
// paired under kUid, and client_ speaking the file protocol through that device.
class FilesE2E : public ::testing::Test {
 protected:
  // Settings and the fake opener are written before StartReceiver, because the receiver reads both
  // at start. Pair needs device_ started first.
  void SetUp() override {
    ASSERT_TRUE(lab_.IsReady()) << "network namespaces need root";
    // Held for the fixture's lifetime and released when the fixture is destroyed.
    service_guard_ = std::make_unique<HeldLockFile>(lab_.LockPath("VPService"));
    ASSERT_TRUE(service_guard_->IsHeld());
    std::filesystem::create_directories(lab_.File("recv"));
    std::filesystem::create_directories(lab_.File("fakebin"));
    // The trailing slash matters: Target appends kUid straight after it.
    SetReceiveFolder(lab_.File("recv/"));
    // The desktop's opener, as the receiver finds it through PATH.
    WriteFile(lab_.File("fakebin/xdg-open"),
              "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + lab_.File("opened.txt") + "'\n");
    // Makes the script executable, so the receiver can run it as xdg-open from PATH.
    std::filesystem::permissions(lab_.File("fakebin/xdg-open"),
                                 std::filesystem::perms::owner_all);
    ASSERT_TRUE(log_.Start(lab_.ReceiverNs()));
    ASSERT_TRUE(StartReceiver());
    DeviceOptions options;
    options.uid = kUid;
    device_ = lab_.StartDevice(1, options);
    ASSERT_TRUE(device_);
    ASSERT_TRUE(Pair());
    client_ = std::make_unique<device::FileClient>(*device_);
    // Reached only when every ASSERT above passed, since a failed ASSERT returns from SetUp early.
    // TearDown then skips stopping a device or receiver that may not exist.
    started_ = true;
  }

  void TearDown() override {
    if (!started_) return;
    // The collected log lines are printed only for failed tests.
    if (HasFailure())
      for (const std::string& line : log_.Lines()) std::cerr << "log: " << line << "\n";
    device_->Stop();
    // The test fails if the receiver does not exit within 15 s of SIGTERM.
    ASSERT_TRUE(receiver_.Signal(SIGTERM));
    EXPECT_TRUE(receiver_.Wait(15000)) << "Velaport did not end on SIGTERM";
  }

  void WriteFile(const std::string& path, const std::string& bytes) {
    // trunc ensures a shorter progress number fully replaces an older, longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // The settings file in UTF-16 LE with its mark, as the receiver keeps it.
  void SetReceiveFolder(const std::string& folder) {
    // The file is UTF-16 LE: FF FE is the byte-order mark, and each char becomes itself plus a
    // zero byte ("R" becomes 'R', '\0'). This is correct only for ASCII paths.
    const std::string text = "[GENERAL]\r\nRecvPath=" + folder + "\r\n";
    std::string bytes = "\xFF\xFE";
    for (char c : text) bytes += {c, '\0'};
    std::filesystem::create_directories(lab_.ConfigHome() + "/Velaport");
    WriteFile(lab_.ConfigHome() + "/Velaport/config.ini", bytes);
  }

  // The fake bin folder goes first in PATH, so "xdg-open" resolves to the recording script.
  // DISPLAY is passed only when set, which lets the viewer test open windows. This is called again
  // after every restart in the tests.
  bool StartReceiver() {
    auto env = lab_.Environment();
    env["PATH"] = lab_.File("fakebin") + ":" + std::getenv("PATH");
    if (const char* display = std::getenv("DISPLAY")) env["DISPLAY"] = display;
    return receiver_.Start(lab_.ReceiverNs().Name(), ReceiverLab::BuildBin() + "/Velaport",
                           {"--headless"}, env);
  }
  // Pairing is attempted only after device 1 has discovered the receiver's address; "1" is the
  // awaited reply.
  bool Pair() {
    return WaitUntilDiscovered(*device_, ReceiverLab::ReceiverAddress(1), kStartMs) &&
           device_->PairAndWait("", kAnswerMs) == "1";
  }
  // Where the receiver stores this device's files; Local is the device-side copy in the lab
  // folder.
  std::string Target(const std::string& name) { return lab_.File("recv/") + kUid + "/" + name; }
  std::string Local(const std::string& name) { return lab_.File(name); }

  ReceiverLab lab_{2};
  std::unique_ptr<HeldLockFile> service_guard_;
  LogCollector log_;
  NamespaceProcess receiver_;
  std::unique_ptr<DeviceEmulator> device_;
  std::unique_ptr<device::FileClient> client_;
  bool started_ = false;
};

TEST_F(FilesE2E, UploadBrokenOffResumesAndSurvivesKillOfTheReceiver) {
  // 4 << 20 = 4194304 bytes.
  const std::string bytes = RandomBytes(4 << 20);
  WriteFile(Local("source.bin"), bytes);
  const int64_t size = static_cast<int64_t>(bytes.size());

  // Broken at a random byte: the next request starts where the progress file says.
  auto answer = client_->RequestUpload("movie.bin", size, "t1");
  ASSERT_TRUE(answer);
  ASSERT_EQ(JsonInt(*answer, "resulttype"), 1);
  // The cut lies in [1, size - 1], so both the first and the resumed part are non-empty.
  const int64_t cut = std::uniform_int_distribution<int64_t>(1, size - 1)(
      *std::make_unique<std::mt19937_64>(std::random_device{}()));
  ASSERT_EQ(client_->SendFileData(Local("source.bin"), "movie.bin", size, "t1", 0, cut), 0);
  // Waits until the receiver records exactly cut bytes; otherwise the next request could report an
  // earlier count.
  ASSERT_TRUE(WaitUntil([&] { return Progress(Target("movie.bin.tmp")) == cut; }));
  answer = client_->RequestUpload("movie.bin", size, "t2");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["startposition"].asInt64(), cut);
  EXPECT_EQ(Progress(Target("movie.bin.tmp")), cut);
  // WaitForCommand looks only at messages after this count, so an answer belonging to t1 cannot
  // satisfy it.
  const size_t from = device_->MessageCount();
  ASSERT_EQ(client_->SendFileData(Local("source.bin"), "movie.bin", size, "t2", cut), 0);
  auto done = device_->WaitForCommand(5, 4, kAnswerMs, from);
  ASSERT_TRUE(done);
  EXPECT_EQ(JsonString(done->json, "transmitID"), "t2");
  EXPECT_EQ(JsonInt(done->json, "resulttype"), 1);
  EXPECT_TRUE(ReadBytes(Target("movie.bin")) == bytes);
  // The progress file is removed once the file is complete.
  EXPECT_FALSE(std::filesystem::exists(Target("movie.bin.tmp")));

  // Killed mid-transfer: what the progress file claims is in the target, and
  // the transfer finishes after the restart.
  ASSERT_EQ(JsonInt(*client_->RequestUpload("killed.bin", size, "k1"), "resulttype"), 1);
  // The device sends at a steady pace, so that the kill meets the transfer.
  platform::Socket upload;
  // The device pushes 64 KiB pieces 5 ms apart over a raw socket. That is 64 pieces for 4 MiB, at
  // least about 320 ms, which leaves time for the kill.
  ASSERT_EQ(client_->OpenUpload("killed.bin", size, "k1", &upload), 0);
  std::thread sender([&] {
    for (size_t at = 0; at < bytes.size(); at += 65536) {
      if (!upload.SendAll(bytes.data() + at, std::min<size_t>(65536, bytes.size() - at))) break;
      std::this_thread::sleep_for(5ms);
    }
  });
  // Waits for over 1 MiB to be recorded; the result is not asserted, and the kill comes either
  // way.
  WaitUntil([&] { return Progress(Target("killed.bin.tmp")).value_or(0) > (1 << 20); }, 10s);
  ASSERT_TRUE(receiver_.Signal(SIGKILL));
  receiver_.Wait(10000);
  // SendAll fails once the receiver's end is gone, which ends the loop and lets the join return.
  sender.join();
  const int64_t kept = Progress(Target("killed.bin.tmp")).value_or(-1);
  // A missing progress file reads as -1, meaning the transfer completed before SIGKILL.
  ASSERT_GE(kept, 0) << "the transfer finished before the kill";
  // Only the prefix the progress file vouches for is compared.
  EXPECT_TRUE(ReadBytes(Target("killed.bin")).substr(0, kept) == bytes.substr(0, kept));
  ASSERT_TRUE(StartReceiver());
  // The restarted receiver must see the device pair again before it answers file requests.
  ASSERT_TRUE(Pair());
  answer = client_->RequestUpload("killed.bin", size, "k2");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["startposition"].asInt64(), kept);
  // The receiver's startposition was checked above; the full file must then match.
  EXPECT_EQ(client_->UploadFile(Local("source.bin"), "killed.bin"), 0);
  EXPECT_TRUE(ReadBytes(Target("killed.bin")) == bytes);
  EXPECT_FALSE(std::filesystem::exists(Target("killed.bin.tmp")));
}

TEST_F(FilesE2E, EmptyFilesSpaceRefusalsAndPositionsAbove4GiB) {
  WriteFile(Local("empty.txt"), "");
  EXPECT_EQ(client_->UploadFile(Local("empty.txt"), "empty.txt"), 0);
  // Expects 0, not -1: the empty file exists.
  EXPECT_EQ(SizeOf(Target("empty.txt")), 0);
  EXPECT_FALSE(std::filesystem::exists(Target("empty.txt.tmp")));

  // Progress beyond the announced size.
  ASSERT_EQ(JsonInt(*client_->RequestUpload("short.bin", 10000, "s1"), "resulttype"), 1);
  // Claims 12000 bytes for a 10000-byte upload; the next request must be refused with failreason
  // 2.
  WriteFile(Target("short.bin.tmp"), "12000");
  auto answer = client_->RequestUpload("short.bin", 10000, "s2");
  EXPECT_EQ(JsonInt(*answer, "resulttype"), 2);
  EXPECT_EQ(JsonInt(*answer, "failreason"), 2);

  // 5 GiB announced on a drive with room (the file is sparse), then resumed
  // above 4 GiB: the bytes land where they belong.
  const int64_t big = int64_t{5} << 30;
  answer = client_->RequestUpload("video.mp4", big, "v1");
  ASSERT_EQ(JsonInt(*answer, "resulttype"), 1);
  // The target already has the full announced size right after the request.
  EXPECT_EQ(SizeOf(Target("video.mp4")), big);
  // (4 << 30) + 12345 = 4294979641, beyond 32 bits.
  const int64_t at = (int64_t{4} << 30) + 12345;
  WriteFile(Target("video.mp4.tmp"), std::to_string(at));
  answer = client_->RequestUpload("video.mp4", big, "v2");
  ASSERT_EQ((*answer)["startposition"].asInt64(), at);
  const std::string piece = RandomBytes(50000);
  {
    // Writes the piece at offset at in a sparse local file, then extends it to big, so
    // SendFileData can read from at without 5 GiB on disk.
    std::ofstream local(Local("video.mp4"), std::ios::binary | std::ios::trunc);
    local.seekp(at);
    local << piece;
  }
  std::filesystem::resize_file(Local("video.mp4"), static_cast<uintmax_t>(big));
  ASSERT_EQ(client_->SendFileData(Local("video.mp4"), "video.mp4", big, "v2", at, 50000), 0);
  // at + 50000 = 4295029641.
  ASSERT_TRUE(WaitUntil([&] { return Progress(Target("video.mp4.tmp")) == at + 50000; }));
  std::ifstream target(Target("video.mp4"), std::ios::binary);
  target.seekg(at);
  std::string read_back(50000, '\0');
  target.read(read_back.data(), 50000);
  EXPECT_TRUE(read_back == piece);

  // A receive folder on a small drive refuses what does not leave 100 MiB.
  std::filesystem::create_directories(lab_.File("small"));
  // A 20 MiB tmpfs cannot leave 100 MiB free, so even a 10-byte upload must be refused.
  ASSERT_EQ(mount("tmpfs", lab_.File("small").c_str(), "tmpfs", 0, "size=20m"), 0);
  SetReceiveFolder(lab_.File("small/"));
  // Restarted so the receiver reads the new RecvPath.
  ASSERT_TRUE(receiver_.Signal(SIGTERM));
  ASSERT_TRUE(receiver_.Wait(15000));
  ASSERT_TRUE(StartReceiver());
  ASSERT_TRUE(Pair());
  answer = client_->RequestUpload("tiny.txt", 10, "f1");
  EXPECT_EQ(JsonInt(*answer, "resulttype"), 2);
  EXPECT_EQ(JsonInt(*answer, "failreason"), 1);
  EXPECT_FALSE(std::filesystem::exists(lab_.File("small/") + kUid + "/tiny.txt"));
  // MNT_DETACH detaches the mount even if it is still busy.
  umount2(lab_.File("small").c_str(), MNT_DETACH);
}

TEST_F(FilesE2E, DownloadsFromAPositionAtTheSizeAndOfMissingFiles) {
  const std::string bytes = RandomBytes(300000);
  std::filesystem::create_directories(lab_.File("recv/") + kUid);
  WriteFile(Target("slides.pdf"), bytes);
  auto answer = client_->RequestDownload("slides.pdf", 1000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(JsonInt(*answer, "resulttype"), 1);
  EXPECT_EQ(JsonInt(*answer, "failreason"), 0);
  EXPECT_EQ((*answer)["filesize"].asInt64(), 300000);
  EXPECT_EQ(JsonInt(*answer, "listeningport"), 7992);
  // From offset 1000, 300000 - 1000 = 299000 bytes arrive.
  EXPECT_EQ(client_->FetchFile("slides.pdf", 1000, Local("got.pdf")), 299000);
  EXPECT_TRUE(ReadBytes(Local("got.pdf")) == bytes.substr(1000));

  // A position equal to the size is accepted and yields zero bytes.
  answer = client_->RequestDownload("slides.pdf", 300000);
  EXPECT_EQ(JsonInt(*answer, "resulttype"), 1);
  EXPECT_EQ(client_->FetchFile("slides.pdf", 300000, Local("none.pdf")), 0);

  answer = client_->RequestDownload("missing.pdf", 0);
  EXPECT_EQ(JsonInt(*answer, "resulttype"), 2);
  EXPECT_EQ(JsonInt(*answer, "failreason"), 1);
  EXPECT_EQ((*answer)["filesize"].asInt64(), 0);

  // The slide image of the reserved uid is missing until a presentation renders it.
  answer = client_->RequestDownload("deck/0003", 0, "width=800;height=600", "orbitaneppt");
  EXPECT_EQ(JsonInt(*answer, "resulttype"), 2);
}

// A device that has not paired gets nothing from the file port, even with
// the uid of a paired one.
TEST_F(FilesE2E, StrangerGetsNothingFromTheFilePort) {
  std::filesystem::create_directories(lab_.File("recv/") + kUid);
  WriteFile(Target("private.txt"), "private");
  // Device 1 opens slot u1 of 6 bytes, which the stranger then aims at.
  ASSERT_EQ(JsonInt(*client_->RequestUpload("upload.bin", 6, "u1"), "resulttype"), 1);
  DeviceOptions options;
  options.uid = kUid;
  auto stranger = lab_.StartDevice(2, options);
  ASSERT_TRUE(stranger);
  // Device 2 reaches the receiver through its own namespace's address while claiming the paired
  // uid.
  stranger->SetReceiver(ReceiverLab::ReceiverAddress(2));
  device::FileClient thief(*stranger);
  // Zero or negative: nothing delivered or an error.
  EXPECT_LE(thief.FetchFile("private.txt", 0, Local("stolen.txt")), 0);
  EXPECT_EQ(ReadBytes(Local("stolen.txt")), "");
  WriteFile(Local("evil.bin"), "EVIL!!");
  thief.SendFileData(Local("evil.bin"), "upload.bin", 6, "u1", 0);
  // Gives the receiver time to write, had it accepted the data.
  std::this_thread::sleep_for(300ms);
  // The target still holds the 6 zero bytes it was created with, and progress stays 0.
  EXPECT_EQ(ReadBytes(Target("upload.bin")), std::string(6, '\0'));
  EXPECT_EQ(Progress(Target("upload.bin.tmp")), 0);
  // Hostile names from the paired device itself touch nothing outside.
  for (const char* name : {"../escape.txt", "/tmp/escape.txt", "..", "C:\\escape.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(JsonInt(*client_->RequestUpload(name, 1, "h"), "resulttype"), 1);
    EXPECT_EQ(JsonInt(*client_->RequestDownload(name, 0), "resulttype"), 2);
    EXPECT_EQ(JsonInt(*client_->FileOperation(2, name), "operationresult"), -123);
  }
  EXPECT_FALSE(std::filesystem::exists(lab_.File("recv/escape.txt")));
  EXPECT_TRUE(std::filesystem::exists(Target("private.txt")));
}

TEST_F(FilesE2E, OpenAndDeleteReceivedFiles) {
  std::filesystem::create_directories(lab_.File("recv/") + kUid);
  WriteFile(Target("photo.Jpg"), "not shown by the viewer");
  WriteFile(Target("notes one.pdf"), "pdf");
  for (const char* name : {"photo.Jpg", "notes one.pdf"}) {
    // Operation 1 hands the file to the opener; the answer echoes the type with result 0.
    auto answer = client_->FileOperation(1, name);
    ASSERT_TRUE(answer);
    EXPECT_EQ(JsonInt(*answer, "operationtype"), 1);
    EXPECT_EQ(JsonInt(*answer, "operationresult"), 0);
  }
  // Each file is handed to an opener process of its own, so the two may
  // record themselves in either order.
  const std::string one_way = Target("photo.Jpg") + "\n" + Target("notes one.pdf") + "\n";
  const std::string other_way = Target("notes one.pdf") + "\n" + Target("photo.Jpg") + "\n";
  EXPECT_TRUE(WaitUntil([&] {
    const std::string opened = ReadBytes(lab_.File("opened.txt"));
    return opened == one_way || opened == other_way;
  }, 10s)) << ReadBytes(lab_.File("opened.txt"));

  // Operation 3 answers 0 but leaves the file in place.
  auto answer = client_->FileOperation(3, "photo.Jpg");
  EXPECT_EQ(JsonInt(*answer, "operationtype"), 3);
  EXPECT_EQ(JsonInt(*answer, "operationresult"), 0);
  EXPECT_TRUE(std::filesystem::exists(Target("photo.Jpg")));

  ASSERT_EQ(JsonInt(*client_->RequestUpload("half.bin", 30000, "h1"), "resulttype"), 1);
  // Leaves a half-finished upload: after operation 2 the target and its progress file are both
  // gone, and a new request starts at 0.
  WriteFile(Target("half.bin.tmp"), "10240");
  answer = client_->FileOperation(2, "half.bin");
  EXPECT_EQ(JsonInt(*answer, "operationresult"), 0);
  EXPECT_FALSE(std::filesystem::exists(Target("half.bin")));
  EXPECT_FALSE(std::filesystem::exists(Target("half.bin.tmp")));
  EXPECT_EQ((*client_->RequestUpload("half.bin", 30000, "h2"))["startposition"].asInt64(), 0);
  // A missing file makes operation 2 answer -2.
  EXPECT_EQ(JsonInt(*client_->FileOperation(2, "gone.bin"), "operationresult"), -2);
}

// photo.JPG fills the primary screen in our viewer, fitted without distortion.
TEST_F(FilesE2E, PhotoIsShownFullScreenByTheViewer) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
  DesktopScreen screen;
  ASSERT_TRUE(screen.IsOpen());
  std::filesystem::create_directories(lab_.File("recv/") + kUid);
  // A wide red picture: bars above and below it stay black.
  ASSERT_EQ(RunProgram({"/usr/bin/convert", "-size", "400x100", "xc:#ff0000", Target("photo.JPG")})
                .exit_code,
            0);
  auto answer = client_->FileOperation(1, "photo.JPG");
  ASSERT_TRUE(answer);
  EXPECT_EQ(JsonInt(*answer, "operationresult"), 0);
  std::vector<ScreenWindow> windows;
  ASSERT_TRUE(WaitUntil([&] {
    windows = screen.ShownWindows("photo.JPG");
    return !windows.empty();
  }));
  const ScreenWindow& w = windows[0];
  ASSERT_TRUE(WaitUntil([&] {
    ScreenShot shot = screen.Grab(w);
    // Red at the centre and left edge with black at the top shows the picture spans the width and
    // not the height.
    return shot.PatchAt(w.x + w.width / 2, w.y + w.height / 2) == Patch::Red &&
           shot.PatchAt(w.x + w.width / 2, w.y + 2) == Patch::Black &&
           shot.PatchAt(w.x + 3, w.y + w.height / 2) == Patch::Red;
  }, 10s));
  // The picture keeps its 4:1 shape: red ends a little over an eighth of the
  // width above and below the middle.
  ScreenShot shot = screen.Grab(w);
  // A 4:1 picture fitted to width w is w/4 high, so red reaches w/8 above and below the middle.
  // For w = 1920, half is 240; the probes sit 4 px inside and outside that edge.
  const int half = w.width / 8;
  EXPECT_EQ(shot.PatchAt(w.x + w.width / 2, w.y + w.height / 2 - half + 4), Patch::Red);
  EXPECT_EQ(shot.PatchAt(w.x + w.width / 2, w.y + w.height / 2 - half - 4), Patch::Black);
  // The receiver's own viewer showed it; the opener script was not run.
  EXPECT_TRUE(ReadBytes(lab_.File("opened.txt")).empty());
  screen.RequestClose(w.id);
  EXPECT_TRUE(WaitUntil([&] { return screen.ShownWindows("photo.JPG").empty(); }, 10s));
}

// Encodes 320x240 test-pattern units at 30 fps; returns an empty list when the encoder does not
// open.
std::vector<std::vector<uint8_t>> PatternUnits(int frames) {
  device::TestPatternEncoder encoder;
  std::vector<std::vector<uint8_t>> units;
  if (!encoder.Open(320, 240, 30)) return units;
  for (int i = 0; i < frames; ++i) {
    device::Chunk chunk;
    encoder.EncodeNext(&chunk);
    units.push_back(chunk);
  }
  return units;
}

// The error_code overload makes a missing folder yield an empty list instead of throwing. Sorting
// makes [0] predictable.
std::vector<std::string> Mp4Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".mp4") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FilesE2E, RecordingsAreConvertedKeptListedRenamedPlayedAndDeleted) {
  const std::string folder = lab_.File("recv/") + kUid + "/record/";
  uint16_t port = client_->AnnounceRecording();
  ASSERT_NE(port, 0);

  // A device that did not ask (and is not paired) cannot upload into it.
  auto stranger = lab_.StartDevice(2);
  ASSERT_TRUE(stranger);
  stranger->SetReceiver(ReceiverLab::ReceiverAddress(2));
  {
    device::ChunkSender sender;
    // A refused connection passes as well; only the folder's contents are checked.
    if (stranger->ConnectMirrorStream(&sender, port) == 0) sender.Send(PatternUnits(1)[0]);
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(Mp4Names(folder).empty());

  ASSERT_EQ(client_->UploadRecording(port, PatternUnits(60)), 0);
  auto kept = client_->KeepRecording("lesson.mp4");
  ASSERT_TRUE(kept);
  EXPECT_EQ(JsonInt(*kept, "result"), 1);
  VideoProbe probe = ProbeVideo(folder + "lesson.mp4");
  EXPECT_EQ(probe.frames, 60);
  // 60 frames at 30 fps give 2.0 s.
  EXPECT_NEAR(probe.duration, 2.0, 0.05);
  EXPECT_EQ(Mp4Names(folder), std::vector<std::string>{"lesson.mp4"});

  // Before it is kept, the recording lies under its time as "<time>.mp4".
  port = client_->AnnounceRecording();
  ASSERT_EQ(client_->UploadRecording(port, PatternUnits(10)), 0);
  ASSERT_TRUE(WaitUntil([&] { return Mp4Names(folder).size() == 2; }));
  // Sorted, the digit-led time name comes before "lesson.mp4", since '2' < 'l'.
  const std::string timed = Mp4Names(folder)[0];
  EXPECT_TRUE(std::regex_match(timed, std::regex("20[0-9]+_[0-9]+\\.mp4"))) << timed;
  EXPECT_EQ(ProbeVideo(folder + timed).frames, 10);
  // An empty name discards the recording, which the wait below confirms.
  ASSERT_TRUE(client_->KeepRecording(""));  // discarded
  EXPECT_TRUE(WaitUntil([&] { return Mp4Names(folder).size() == 1; }));

  // Idle for 5 s: closed and converted with what arrived.
  port = client_->AnnounceRecording();
  device::ChunkSender idle;
  ASSERT_EQ(device_->ConnectMirrorStream(&idle, port), 0);
  for (const auto& unit : PatternUnits(5)) ASSERT_TRUE(idle.Send(unit));
  // After the last of five units the stream goes idle; up to 15 s are allowed for it to be closed
  // and converted.
  ASSERT_TRUE(WaitUntil([&] { return Mp4Names(folder).size() == 2; }, 15s));
  kept = client_->KeepRecording("idle.mp4");
  EXPECT_EQ(JsonInt(*kept, "result"), 1);
  EXPECT_EQ(ProbeVideo(folder + "idle.mp4").frames, 5);

  auto list = client_->ListRecordings();
  ASSERT_TRUE(list);
  ASSERT_EQ((*list)["record_list"].size(), 2u);
  for (const auto& item : (*list)["record_list"])
    EXPECT_TRUE(std::regex_match(item["record_time"].asString(),
                                 std::regex("20[0-9]+_[0-9]+")));

  auto renamed = client_->RenameRecording("lesson.mp4", "idle.mp4");
  // Renaming onto an existing name answers 2 and leaves both files unchanged.
  EXPECT_EQ(JsonInt(*renamed, "result"), 2);
  EXPECT_EQ(ProbeVideo(folder + "lesson.mp4").frames, 60);
  EXPECT_EQ(ProbeVideo(folder + "idle.mp4").frames, 5);
  renamed = client_->RenameRecording("lesson.mp4", "kept lesson.mp4");
  EXPECT_EQ(JsonInt(*renamed, "result"), 1);
  EXPECT_EQ(JsonString(*renamed, "new_name"), "kept lesson.mp4");
  // The old name is gone after the rename above, so the answer is 0.
  EXPECT_EQ(JsonInt(*client_->RenameRecording("lesson.mp4", "x.mp4"), "result"), 0);

  // Played with the desktop's program (no whiteboard runs); a missing one is answered.
  const size_t from = device_->MessageCount();
  ASSERT_EQ(client_->PlayRecording("kept lesson.mp4"), 0);
  EXPECT_TRUE(WaitUntil([&] {
    return ReadBytes(lab_.File("opened.txt")) == folder + "kept lesson.mp4\n";
  }, 10s));
  ASSERT_EQ(client_->PlayRecording("missing.mp4"), 0);
  // Only messages after from count, so the answer is the one for the missing file.
  auto missing = device_->WaitForCommand(7, 26, kAnswerMs, from);
  ASSERT_TRUE(missing);
  EXPECT_EQ(JsonInt(missing->json, "result"), 0);
  EXPECT_EQ(JsonString(missing->json, "record_name"), "missing.mp4");

  EXPECT_EQ(JsonInt(*client_->DeleteRecording("idle.mp4"), "result"), 1);
  // A second delete of the same name answers 0.
  EXPECT_EQ(JsonInt(*client_->DeleteRecording("idle.mp4"), "result"), 0);
  ASSERT_EQ(client_->DeleteAllRecordings(), 0);
  // Deleting all removes the record folder itself; the list then lacks record_list.
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(folder); }));
  list = client_->ListRecordings();
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->isMember("record_list"));
}

}  // namespace
