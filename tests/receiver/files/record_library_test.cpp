/*
 * Tests RecordLibrary and VPRecordActionProcessor. The library reads a framed upload from a socket
 * and names it from the local time. It writes the stream into the owner's record folder, converts
 * it to MP4, and then keeps, discards, renames, deletes or lists recordings. The processor turns
 * JSON commands into those library calls and sends the replies. The Recordings fixture builds the
 * library's RecordEnvironment from lambdas that read fixture fields: a temp receive folder, the
 * owner, a fixed clock, ample free space and the converter path. Tests steer the library by
 * changing those fields between calls, and owner_ is read and written under owner_lock_.
 */
#include <filesystem>
#include <regex>
#include <sys/socket.h>
#include <thread>

#include "file_transfer_fixture.h"
#include "hostile_names.h"
#include "mirror_source.h"
#include "platform/system.h"
#include "receiver/files/file_opener.h"
#include "receiver/files/record_library.h"
#include "receiver/files/vp_record_action_processor.h"
#include "support/program_output.h"

namespace {

// The struct is value-initialised, so every other field stays zero. Year and month use the std::tm
// offsets: year 2026 becomes tm_year 126 and month 12 becomes tm_mon 11.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

// frames pictures of the x264 test pattern at 30 per second, framed as the
// device uploads them: a big-endian length before each access unit.
std::string FramedRecording(int frames) {
  device::TestPatternEncoder encoder;
  EXPECT_TRUE(encoder.Open(320, 240, 30));
  std::string bytes;
  for (int i = 0; i < frames; ++i) {
    device::Chunk chunk;
    EXPECT_TRUE(encoder.EncodeNext(&chunk));
    const uint32_t n = static_cast<uint32_t>(chunk.size());
    // The length goes out as four bytes, high byte first, and each cast keeps only the low 8 bits
    // of its shift; a 1000-byte chunk gives 00 00 03 E8.
    bytes += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
              static_cast<char>(n)};
    bytes.append(chunk.begin(), chunk.end());
  }
  return bytes;
}

class Recordings : public testing::Test {
 protected:
  Recordings() {
    // Folder() shows the layout the library builds under this root: owner, then record.
    environment_.receive_folder = [this] { return dir_.File("recv dir/"); };
    environment_.owner_uid = [this] {
      std::lock_guard lock(owner_lock_);
      return owner_;
    };
    environment_.local_time = [this] { return now_; };
    // 2^40 bytes free, so no upload is refused for lack of space.
    environment_.free_bytes = [](const std::string&) { return int64_t{1} << 40; };
    // WithoutConverterTheStreamIsRemovedAndKeepFails replaces this with a path that does not
    // exist.
    environment_.converter = platform::ProgramFolder() + "/convert";
  }

  std::string Folder() { return dir_.File("recv dir/owner-1/record/"); }

  // Feeds bytes to ReceiveUpload over a connected socket pair; the device
  // side closes after the bytes unless keep_open.
  void Upload(RecordLibrary& library, const std::string& bytes, bool keep_open = false) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    platform::Socket receiver(fds[0]), device(fds[1]);
    // ReceiveUpload blocks the calling thread until the stream ends, so the device side writes
    // from its own thread. The join before returning keeps bytes and the device socket alive while
    // the lambda uses them by reference.
    std::thread writer([&] {
      device.SendAll(bytes.data(), bytes.size());
      if (!keep_open) device.Close();
    });
    library.ReceiveUpload(receiver);
    writer.join();
  }

  TempDir dir_;
  std::mutex owner_lock_;
  std::string owner_ = "owner-1";
  // With this fixed clock every upload in these tests is named 2026129_1857.
  std::tm now_ = LocalTime(2026, 12, 9, 18, 5, 7);
  RecordEnvironment environment_;
};

// Each field is printed in decimal without padding, so month 5 and hour 8 take one digit each,
// giving "202659_857".
TEST(RecordingName, YearMonthDayHourMinuteSecondWithoutLeadingZeros) {
  EXPECT_EQ(RecordLibrary::RecordingBaseName(LocalTime(2026, 12, 9, 18, 5, 7)), "2026129_1857");
  EXPECT_EQ(RecordLibrary::RecordingBaseName(LocalTime(2026, 5, 9, 8, 5, 7)), "202659_857");
}

TEST_F(Recordings, UploadBecomesAnMp4WithItsFramesAndDuration) {
  RecordLibrary library(environment_);
  // This upload is announced first; PartialLastChunkIsDropped uploads without announcing and still
  // gets its MP4.
  library.UploadAnnounced();
  Upload(library, FramedRecording(60));
  const std::string mp4 = Folder() + "2026129_1857.mp4";
  EXPECT_EQ(library.CurrentRecordingPath(), mp4);
  EXPECT_FALSE(std::filesystem::exists(Folder() + "2026129_1857.h264"));
  VideoProbe probe = ProbeVideo(mp4);
  EXPECT_EQ(probe.frames, 60);
  // 60 frames at 30 per second make 2.0 s.
  EXPECT_NEAR(probe.duration, 2.0, 0.05);

  // A result of 1 means the converted file was renamed to the given name, so the time-named MP4 is
  // gone.
  EXPECT_EQ(library.KeepOrDiscard("lesson one.mp4"), 1);
  EXPECT_FALSE(std::filesystem::exists(mp4));
  EXPECT_EQ(ProbeVideo(Folder() + "lesson one.mp4").frames, 60);
}

TEST_F(Recordings, DiscardDeletesTheConvertedFile) {
  RecordLibrary library(environment_);
  library.UploadAnnounced();
  Upload(library, FramedRecording(5));
  // An empty name discards the upload and gives -1, and the folder is left empty.
  EXPECT_EQ(library.KeepOrDiscard(""), -1);
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

// The chunk cut off by the close is not written; the chunks before it are.
TEST_F(Recordings, PartialLastChunkIsDropped) {
  RecordLibrary library(environment_);
  std::string bytes = FramedRecording(10);
  const std::string extra = FramedRecording(1);
  // Adds half of one more framed chunk, so its length prefix promises more bytes than arrive
  // before the close.
  bytes += extra.substr(0, extra.size() / 2);
  Upload(library, bytes);
  EXPECT_EQ(ProbeVideo(Folder() + "2026129_1857.mp4").frames, 10);
}

TEST_F(Recordings, OversizedChunkEndsTheUpload) {
  RecordLibrary library(environment_);
  // The prefix 7F FF FF FF announces a chunk far too large; reading stops there, and the 8 whole
  // frames before it are still converted.
  std::string bytes = FramedRecording(8) + std::string("\x7F\xFF\xFF\xFF", 4) + "more";
  Upload(library, bytes);
  EXPECT_EQ(ProbeVideo(Folder() + "2026129_1857.mp4").frames, 8);
}

TEST_F(Recordings, IdleUploadIsClosedAndConvertedAfterFiveSeconds) {
  RecordLibrary library(environment_);
  const auto start = std::chrono::steady_clock::now();
  Upload(library, FramedRecording(12), true);
  // keep_open leaves the device side open, so ReceiveUpload can only end through its idle timeout;
  // the 4.5 s lower bound leaves slack under the five seconds.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
  EXPECT_EQ(ProbeVideo(Folder() + "2026129_1857.mp4").frames, 12);
}

// Two uploads in one second: the second one is refused, the first kept.
TEST_F(Recordings, SecondUploadInTheSameSecondIsRefused) {
  RecordLibrary library(environment_);
  std::filesystem::create_directories(Folder());
  // An existing .h264 with the same base name stands for a first upload in the same second. The
  // second upload must leave it untouched and produce no MP4.
  WriteBytes(Folder() + "2026129_1857.h264", "first");
  Upload(library, FramedRecording(3));
  EXPECT_EQ(ReadBytes(Folder() + "2026129_1857.h264"), "first");
  EXPECT_FALSE(std::filesystem::exists(Folder() + "2026129_1857.mp4"));
}

TEST_F(Recordings, WithoutConverterTheStreamIsRemovedAndKeepFails) {
  // Without a converter the raw stream is deleted, and KeepOrDiscard then reports 0.
  environment_.converter = dir_.File("no-such-converter");
  RecordLibrary library(environment_);
  library.UploadAnnounced();
  Upload(library, FramedRecording(3));
  EXPECT_FALSE(std::filesystem::exists(Folder() + "2026129_1857.h264"));
  EXPECT_EQ(library.KeepOrDiscard("kept.mp4"), 0);
}

TEST_F(Recordings, RenameDeleteListAndDeleteAll) {
  RecordLibrary library(environment_);
  // The record folder does not exist yet, so List gives a null value.
  EXPECT_TRUE(library.List().isNull());
  std::filesystem::create_directories(Folder());
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4.bak", "notes.txt"}) WriteBytes(Folder() + name, name);

  // Renaming onto an existing name gives 2 and keeps both files, success gives 1, and a missing
  // source gives 0.
  EXPECT_EQ(library.Rename("a.mp4", "b.mp4"), 2);
  EXPECT_EQ(ReadBytes(Folder() + "a.mp4"), "a.mp4");
  EXPECT_EQ(ReadBytes(Folder() + "b.mp4"), "b.mp4");
  EXPECT_EQ(library.Rename("a.mp4", "z.mp4"), 1);
  EXPECT_EQ(library.Rename("a.mp4", "y.mp4"), 0);
  EXPECT_EQ(library.Delete("b.mp4"), 1);
  EXPECT_EQ(library.Delete("b.mp4"), 0);

  Json::Value list = library.List();
  ASSERT_EQ(list.size(), 2u);
  std::set<std::string> names;
  for (const auto& item : list) {
    names.insert(item["record_name"].asString());
    // record_time uses the same unpadded year-month-day_hour-minute-second form as the recording
    // names.
    EXPECT_TRUE(std::regex_match(item["record_time"].asString(), std::regex("20[0-9]{2}[0-9]{1,2}[0-9]{1,2}_[0-9]{1,6}")))
        << item["record_time"].asString();
  }
  // notes.txt is not listed, while c.mp4.bak is.
  EXPECT_EQ(names, (std::set<std::string>{"z.mp4", "c.mp4.bak"}));

  library.DeleteAll();
  // DeleteAll removes the record folder but keeps the owner folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("recv dir/owner-1/record")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("recv dir/owner-1")));
  library.DeleteAll();  // nothing there: nothing happens
}

TEST_F(Recordings, HostileNamesTouchNothing) {
  std::filesystem::create_directories(Folder());
  WriteBytes(Folder() + "mine.mp4", "mine");
  WriteBytes(dir_.File("escape.txt"), "outside");
  WriteBytes(dir_.File("recv dir/owner-1/escape.txt"), "outside");
  RecordLibrary library(environment_);
  // Collects every path under the temp dir, so the final comparison shows that no hostile name
  // created, removed or renamed anything anywhere.
  auto tree = [&] {
    std::set<std::string> paths;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_.Path()))
      paths.insert(e.path().string());
    return paths;
  };
  const auto before = tree();
  for (const std::string& name : HostileNames()) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_EQ(library.Delete(name), 0);
    EXPECT_EQ(library.Rename(name, "x.mp4"), 0);
    // A hostile target name gets result 2, the same code as an existing target.
    EXPECT_EQ(library.Rename("mine.mp4", name), 2);
    // An empty name would mean discard, so "../x" is used in its place to exercise the keep path.
    EXPECT_EQ(library.KeepOrDiscard(name.empty() ? "../x" : name), 0);
    {
      std::lock_guard lock(owner_lock_);
      // The owner becomes part of the record folder path, so a hostile owner must make
      // RecordFolder fail, List null, and DeleteAll and Upload write or remove nothing.
      owner_ = name;
    }
    EXPECT_FALSE(library.RecordFolder());
    EXPECT_TRUE(library.List().isNull());
    library.DeleteAll();
    Upload(library, FramedRecording(1));
    {
      std::lock_guard lock(owner_lock_);
      owner_ = "owner-1";
    }
  }
  EXPECT_EQ(tree(), before);
}

class FakeUploadPort : public RecordingUploadPort {
 public:
  // Records which device the port was opened for and the serve callback. It returns a fixed port
  // that the announce reply must carry.
  uint16_t Open(uint32_t device_ip, Serve serve) override {
    opened_for = device_ip;
    this->serve = std::move(serve);
    return 40123;
  }
  uint32_t opened_for = 0;
  Serve serve;
};

class FakePlayer : public FileOpener {
 public:
  bool IsWhiteboardRunning() override { return false; }
  int OpenInWhiteboard(const std::string&) override { return 0; }
  bool PlayInWhiteboard(const std::string& path) override {
    calls.push_back("whiteboard " + path);
    return whiteboard;
  }
  bool ShowImage(const std::string&) override { return false; }
  bool OpenWithDefault(const std::string& path) override {
    calls.push_back("default " + path);
    return true;
  }
  bool whiteboard = false;
  std::vector<std::string> calls;
};

class RecordCommands : public Recordings {
 protected:
  // record_name is set when a name is given, or for cmd 5 even when empty, so an empty discard can
  // be sent. new_name is set only for cmd 8. Clearing the sender first means the result holds only
  // the replies to this one command.
  std::vector<SentJson> Command(int cmd, const std::string& name = "", const std::string& new_name = "") {
    Json::Value value = MakeCommand(7, cmd);
    if (!name.empty() || cmd == 5) value["record_name"] = name;
    if (cmd == 8) value["new_name"] = new_name;
    JsonCommand command;
    command.peer_ip = kLoopback;
    command.value = value;
    sender_.Clear();
    processor_.ProcessJsonCommand(command);
    return sender_.Json();
  }

  // Members initialise in declaration order, so library_ and the three fakes exist before
  // processor_ takes references to them.
  RecordLibrary library_{environment_};
  FakeUploadPort port_;
  FakePlayer player_;
  RecordingSender sender_;
  VPRecordActionProcessor processor_{library_, port_, player_, sender_};
};

TEST_F(RecordCommands, AnnounceKeepListPlayRenameDelete) {
  // Cmd 4 announces an upload: the reply is cmd 24 to port 7991, carrying the port FakeUploadPort
  // returned, and the port is opened for the peer's address.
  auto sent = Command(4);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value["cmd"].asInt(), 24);
  EXPECT_EQ(sent[0].value["port"].asInt(), 40123);
  EXPECT_EQ(sent[0].port, 7991);
  EXPECT_EQ(port_.opened_for, kLoopback);
  Upload(library_, FramedRecording(4));

  sent = Command(5, "kept.mp4");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value["cmd"].asInt(), 25);
  EXPECT_EQ(sent[0].value["result"].asInt(), 1);
  EXPECT_EQ(sent[0].value["record_name"].asString(), "kept.mp4");

  sent = Command(11);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value["cmd"].asInt(), 31);
  ASSERT_EQ(sent[0].value["record_list"].size(), 1u);
  EXPECT_EQ(sent[0].value["record_list"][0]["record_name"].asString(), "kept.mp4");

  // A successful play sends no reply. With whiteboard false the whiteboard call fails and the
  // default opener follows; with it true only the whiteboard is asked, as the calls list records.
  EXPECT_TRUE(Command(6, "kept.mp4").empty());
  player_.whiteboard = true;
  EXPECT_TRUE(Command(6, "kept.mp4").empty());
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"whiteboard " + Folder() + "kept.mp4",
                                                     "default " + Folder() + "kept.mp4",
                                                     "whiteboard " + Folder() + "kept.mp4"}));
  // Playing a missing file replies cmd 26 with result 0 and echoes the name.
  sent = Command(6, "gone.mp4");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value["cmd"].asInt(), 26);
  EXPECT_EQ(sent[0].value["result"].asInt(), 0);
  EXPECT_EQ(sent[0].value["record_name"].asString(), "gone.mp4");

  sent = Command(8, "kept.mp4", "renamed.mp4");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value["cmd"].asInt(), 28);
  EXPECT_EQ(sent[0].value["result"].asInt(), 1);
  EXPECT_EQ(sent[0].value["new_name"].asString(), "renamed.mp4");

  sent = Command(7, "renamed.mp4");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value["cmd"].asInt(), 27);
  EXPECT_EQ(sent[0].value["result"].asInt(), 1);

  sent = Command(11);
  ASSERT_EQ(sent.size(), 1u);
  // With the folder now empty the list reply has no record_list. Cmd 10 deletes everything without
  // a reply and removes the record folder.
  EXPECT_FALSE(sent[0].value.isMember("record_list"));
  EXPECT_TRUE(Command(10).empty());
  EXPECT_FALSE(std::filesystem::exists(Folder()));
}

TEST_F(RecordCommands, DiscardSendsNothing) {
  Command(4);
  Upload(library_, FramedRecording(2));
  // An empty name on cmd 5 discards silently and leaves the record folder empty.
  EXPECT_TRUE(Command(5, "").empty());
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

}  // namespace
