/*
 * Exercises FileTransferService from end to end. An upload request sizes the target and writes a
 * .tmp progress file. Sinks write chunks and report completion with a cmd 4 to port 7991. Other
 * tests cover resuming from the recorded progress, the free-space and size checks, downloads,
 * slide images, and refusal of every name from HostileNames. FilePortTransfer repeats uploads and
 * downloads through a real FilePortListener on loopback. A last test kills a writing child process
 * at random moments to check that the progress never runs ahead of the target's bytes.
 */
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "file_transfer_fixture.h"
#include "hostile_names.h"
#include "receiver/files/file_transfer_session.h"
#include "receiver/link/file_port_listener.h"

namespace {

using FileTransfer = FileTransferFixture;

// Returns the size in bytes via stat, or -1 when the path is missing, so a missing target is told
// apart from an empty one.
int64_t SizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

TEST_F(FileTransfer, NewUploadIsPreparedAtItsSizeWithProgressZero) {
  Json::Value answer = service_.AnswerUploadRequest(Request(1, "a.bin", 30000));
  EXPECT_EQ(answer["act"].asInt(), 5);
  EXPECT_EQ(answer["cmd"].asInt(), 2);
  EXPECT_EQ(answer["resulttype"].asInt(), 1);
  EXPECT_EQ(answer["failreason"].asInt(), 1);
  EXPECT_EQ(answer["startposition"].asInt64(), 0);
  EXPECT_EQ(answer["listeningport"].asInt(), 7992);
  EXPECT_EQ(answer["transmitID"].asString(), "t-a.bin");
  // The target is created at its full announced size before any byte arrives, and the progress
  // file holds the text 0.
  EXPECT_EQ(SizeOf(Target("a.bin")), 30000);
  EXPECT_EQ(ReadBytes(Target("a.bin.tmp")), "0");
}

TEST_F(FileTransfer, WholeUploadCompletesAndTellsTheDevice) {
  const std::string bytes = Pattern(25000);
  service_.AnswerUploadRequest(Request(1, "a.bin", 25000));
  Upload("a.bin", bytes);
  EXPECT_TRUE(ReadBytes(Target("a.bin")) == bytes);
  EXPECT_FALSE(std::filesystem::exists(Target("a.bin.tmp")));
  auto done = Sent(4);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].value["resulttype"].asInt(), 1);
  EXPECT_EQ(done[0].value["transmitID"].asString(), "t-a.bin");
  EXPECT_EQ(done[0].address, "127.0.0.1");
  EXPECT_EQ(done[0].port, 7991);
  EXPECT_EQ(service_.ActiveUploads(), 0u);
}

TEST_F(FileTransfer, ResumesAtTheRecordedPosition) {
  const std::string bytes = Pattern(50000);
  service_.AnswerUploadRequest(Request(1, "r.bin", 50000));
  {
    auto sink = service_.BeginUpload(HeaderText(Request(1, "r.bin", 50000)), kLoopback);
    sink->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()), 10240);
    sink->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()) + 10240, 4096);
  }  // the connection breaks
  // 10240 + 4096 = 14336 bytes arrived before the sink went out of scope. The progress file
  // records that count, and the next request resumes there.
  EXPECT_EQ(ReadBytes(Target("r.bin.tmp")), "14336");
  Json::Value answer = service_.AnswerUploadRequest(Request(1, "r.bin", 50000));
  EXPECT_EQ(answer["resulttype"].asInt(), 1);
  EXPECT_EQ(answer["startposition"].asInt64(), 14336);
  Upload("r.bin", bytes, 14336);
  EXPECT_TRUE(ReadBytes(Target("r.bin")) == bytes);
  EXPECT_EQ(Sent(4).size(), 1u);
}

TEST_F(FileTransfer, ProgressOf4096ContinuesAtOffset4096) {
  service_.AnswerUploadRequest(Request(1, "p.bin", 8192));
  ASSERT_TRUE(WriteProgress(Target("p.bin.tmp"), 4096));
  EXPECT_EQ(service_.AnswerUploadRequest(Request(1, "p.bin", 8192))["startposition"].asInt64(),
            4096);
  const std::string tail = Pattern(4096, 4096);
  // from skips the first 4096 bytes, so the 'x' filler never reaches the file and that range keeps
  // the zeros of the prepared target.
  Upload("p.bin", std::string(4096, 'x') + tail, 4096);
  EXPECT_EQ(ReadBytes(Target("p.bin")), std::string(4096, '\0') + tail);
}

TEST_F(FileTransfer, ProgressBeyondTheSizeIsRefused) {
  service_.AnswerUploadRequest(Request(1, "b.bin", 10000));
  ASSERT_TRUE(WriteProgress(Target("b.bin.tmp"), 12000));
  Json::Value answer = service_.AnswerUploadRequest(Request(1, "b.bin", 10000));
  // Progress above the announced size is refused with resulttype 2 and failreason 2, and no
  // connection may then write.
  EXPECT_EQ(answer["resulttype"].asInt(), 2);
  EXPECT_EQ(answer["failreason"].asInt(), 2);
  EXPECT_FALSE(service_.BeginUpload(HeaderText(Request(1, "b.bin", 10000)), kLoopback));
}

TEST_F(FileTransfer, FreeSpaceRule) {
  struct Case {
    int64_t free, size;
    int resulttype;
  };
  // Per the table, 104857600 free bytes admit a 1-byte file but 104857599 do not. A file larger
  // than the free space is refused, and so is a negative figure. failreason stays 1 in every case,
  // and the target exists only when the upload is accepted.
  const Case cases[] = {{104857600, 1, 1},           {104857599, 1, 2},
                        {104857600, 104857601, 2},   {200000000, 150000000, 1},
                        {-1, 1, 2}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    free_bytes_ = c.free;
    const std::string name = "f" + std::to_string(n++);
    Json::Value answer = service_.AnswerUploadRequest(Request(1, name, c.size));
    EXPECT_EQ(answer["resulttype"].asInt(), c.resulttype);
    EXPECT_EQ(answer["failreason"].asInt(), 1);
    EXPECT_EQ(std::filesystem::exists(Target(name)), c.resulttype == 1);
  }
}

TEST_F(FileTransfer, EmptyFileCompletesOnClose) {
  // A zero-size upload is accepted. Sending no bytes still completes it: the target stays at size
  // 0, the progress file goes away, and one cmd 4 is sent.
  EXPECT_EQ(service_.AnswerUploadRequest(Request(1, "empty.txt", 0))["resulttype"].asInt(), 1);
  EXPECT_EQ(ReadBytes(Target("empty.txt.tmp")), "0");
  Upload("empty.txt", "");
  EXPECT_EQ(SizeOf(Target("empty.txt")), 0);
  EXPECT_FALSE(std::filesystem::exists(Target("empty.txt.tmp")));
  EXPECT_EQ(Sent(4).size(), 1u);
}

// A complete file of the same name is received anew and ends with exactly
// the announced size, however long the old one was.
TEST_F(FileTransfer, CompleteTargetIsReceivedAnewAtTheAnnouncedSize) {
  std::filesystem::create_directories(dir_.File("recv/dev-1"));
  WriteBytes(Target("old.txt"), std::string(9000, 'o'));
  Json::Value answer = service_.AnswerUploadRequest(Request(1, "old.txt", 100));
  // With no progress file, the existing 9000 bytes give no resume offset.
  EXPECT_EQ(answer["startposition"].asInt64(), 0);
  Upload("old.txt", std::string(100, 'n'));
  EXPECT_EQ(ReadBytes(Target("old.txt")), std::string(100, 'n'));
}

TEST_F(FileTransfer, NothingIsWrittenBeyondTheAnnouncedSize) {
  service_.AnswerUploadRequest(Request(1, "s.bin", 100));
  auto sink = service_.BeginUpload(HeaderText(Request(1, "s.bin", 100)), kLoopback);
  const std::string bytes = Pattern(300);
  // The announcement is 100 bytes and each chunk is 300. Only the first 100 bytes land, and
  // completion is reported once, not again for the second chunk.
  sink->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()), 300);
  sink->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()), 300);
  EXPECT_EQ(ReadBytes(Target("s.bin")), bytes.substr(0, 100));
  EXPECT_EQ(Sent(4).size(), 1u);
}

// A connection without a request that prepared the file, or announcing
// another size than the prepared one, gets nothing written.
TEST_F(FileTransfer, UploadConnectionNeedsAPreparedTarget) {
  // No prior request, a mismatched size, or a header that is not JSON each give no sink.
  EXPECT_FALSE(service_.BeginUpload(HeaderText(Request(1, "none.bin", 10)), kLoopback));
  service_.AnswerUploadRequest(Request(1, "sized.bin", 10));
  EXPECT_FALSE(service_.BeginUpload(HeaderText(Request(1, "sized.bin", 11)), kLoopback));
  EXPECT_FALSE(service_.BeginUpload("not json", kLoopback));
  EXPECT_TRUE(service_.BeginUpload(HeaderText(Request(1, "sized.bin", 10)), kLoopback));
}

TEST_F(FileTransfer, NewRequestEndsTheUploadStillRunningIntoTheFile) {
  service_.AnswerUploadRequest(Request(1, "c.bin", 30000));
  auto old_sink = service_.BeginUpload(HeaderText(Request(1, "c.bin", 30000)), kLoopback);
  const std::string bytes = Pattern(30000);
  old_sink->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()), 10240);
  EXPECT_EQ(service_.AnswerUploadRequest(Request(1, "c.bin", 30000))["startposition"].asInt64(),
            10240);
  // After the newer request, the old sink's further chunk is not recorded: the progress stays
  // 10240, and the new upload from 10240 completes the file.
  old_sink->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()) + 10240, 10240);
  EXPECT_EQ(ReadBytes(Target("c.bin.tmp")), "10240");
  Upload("c.bin", bytes, 10240);
  EXPECT_TRUE(ReadBytes(Target("c.bin")) == bytes);
}

TEST_F(FileTransfer, FiveGibibyteAnnouncementResumesAbove4GiB) {
  const int64_t size = int64_t{5} << 30;
  Json::Value answer = service_.AnswerUploadRequest(Request(1, "video.mp4", size));
  ASSERT_EQ(answer["resulttype"].asInt(), 1);
  EXPECT_EQ(SizeOf(Target("video.mp4")), size);
  // This offset lies above 4 GiB, so both the progress text and the write position must carry
  // 64-bit values.
  const int64_t at = (int64_t{4} << 30) + 100;
  ASSERT_TRUE(WriteProgress(Target("video.mp4.tmp"), at));
  EXPECT_EQ(service_.AnswerUploadRequest(Request(1, "video.mp4", size))["startposition"].asInt64(),
            at);
  auto sink = service_.BeginUpload(HeaderText(Request(1, "video.mp4", size)), kLoopback);
  ASSERT_TRUE(sink);
  sink->OnChunk(reinterpret_cast<const uint8_t*>("hello"), 5);
  EXPECT_EQ(ReadBytes(Target("video.mp4.tmp")), std::to_string(at + 5));
  const int fd = open(Target("video.mp4").c_str(), O_RDONLY);
  char read_back[5] = {};
  // Reading at the same offset confirms the 5 bytes landed there and not at a truncated position.
  EXPECT_EQ(pread(fd, read_back, 5, at), 5);
  close(fd);
  EXPECT_EQ(std::string(read_back, 5), "hello");
}

TEST_F(FileTransfer, DownloadAnswers) {
  std::filesystem::create_directories(dir_.File("recv/dev-1"));
  WriteBytes(Target("d.txt"), "0123456789");
  struct Case {
    const char* name;
    int64_t start;
    int resulttype, failreason;
    int64_t filesize;
  };
  // A start equal to the size is accepted with nothing left to send. A start beyond it, or a
  // negative one, is refused. A missing file reports size 0.
  for (const Case& c : {Case{"d.txt", 3, 1, 0, 10}, Case{"d.txt", 10, 1, 0, 10},
                        Case{"d.txt", 11, 2, 1, 10}, Case{"d.txt", -1, 2, 1, 10},
                        Case{"missing.txt", 0, 2, 1, 0}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.start));
    Json::Value answer = service_.AnswerDownloadRequest(Request(5, c.name, c.start));
    EXPECT_EQ(answer["cmd"].asInt(), 6);
    EXPECT_EQ(answer["resulttype"].asInt(), c.resulttype);
    EXPECT_EQ(answer["failreason"].asInt(), c.failreason);
    EXPECT_EQ(answer["filesize"].asInt64(), c.filesize);
    EXPECT_EQ(answer["listeningport"].asInt(), 7992);
  }
}

TEST_F(FileTransfer, SlideImagesComeFromTheSlideFolder) {
  WriteBytes(dir_.File("slides/deck/0003_800w_600h.jpg"), "jpeg bytes");
  Json::Value request = Request(5, "deck/0003.pptx", 0, "orbitaneppt");
  request["userinfo"] = "width=800;height=600";
  // The service reports slide 3 at 800x600 to the render callback and then serves the 10-byte
  // slides/deck/0003_800w_600h.jpg. Slide 4 has no image file, so it fails.
  Json::Value answer = service_.AnswerDownloadRequest(request);
  EXPECT_EQ(answer["resulttype"].asInt(), 1);
  EXPECT_EQ(answer["filesize"].asInt64(), 10);
  ASSERT_EQ(rendered_.size(), 1u);
  EXPECT_EQ(rendered_[0].slide, 3);
  EXPECT_EQ(rendered_[0].width, 800);
  EXPECT_EQ(rendered_[0].height, 600);
  request["filename"] = "deck/0004.pptx";
  EXPECT_EQ(service_.AnswerDownloadRequest(request)["resulttype"].asInt(), 2);
}

// Through the real file port on loopback: the device's bytes arrive in the
// target, a download sends from its position, a stranger gets nothing.
class FilePortTransfer : public FileTransfer {
 protected:
  void SetUp() override { ASSERT_TRUE(listener_.Start(kLoopback, 0, &service_)); }
  void TearDown() override { listener_.Stop(); }

  platform::Socket Connect(const Json::Value& header) {
    platform::Socket socket = platform::Socket::Tcp();
    EXPECT_EQ(socket.Connect(kLoopback, listener_.Port(), 5000), 0);
    const std::string text = HeaderText(header);
    // The header is preceded by a two-byte big-endian length; a 300-character header goes after
    // bytes 0x01 0x2C.
    const std::string framed = std::string{static_cast<char>(text.size() >> 8),
                                           static_cast<char>(text.size() & 0xFF)} + text;
    socket.SendAll(framed.data(), framed.size());
    return socket;
  }
  // Reads until the peer closes or the receive timeout stops Recv, and returns whatever arrived.
  std::string ReadAll(platform::Socket& socket) {
    std::string bytes;
    char buffer[4096];
    int got;
    socket.SetReceiveTimeout(10000);
    while ((got = socket.Recv(buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    return bytes;
  }

  // The listener's paired check turns the 32-bit address into text and looks it up in paired_
  // under the fixture's lock.
  FilePortListener listener_{[this](uint32_t ip) {
    std::lock_guard lock(paired_lock_);
    return paired_.count(platform::Ipv4ToText(ip)) > 0;
  }};
};

TEST_F(FilePortTransfer, UploadBrokenAtARandomBlockResumes) {
  const std::string bytes = Pattern(3 << 20);
  service_.AnswerUploadRequest(Request(1, "big.bin", bytes.size()));
  std::mt19937 random(std::random_device{}());
  // cut falls anywhere from 1 byte to one short of the 3 MiB, so the break can land inside a
  // block.
  const size_t cut = std::uniform_int_distribution<size_t>(1, bytes.size() - 1)(random);
  {
    platform::Socket socket = Connect(Request(1, "big.bin", bytes.size()));
    ASSERT_TRUE(socket.SendAll(bytes.data(), cut));
  }
  // The first socket is closed by now. The test waits for the receiver to record exactly cut bytes
  // before asking where to resume.
  ASSERT_TRUE(WaitUntil(
      [&] { return ReadProgress(Target("big.bin.tmp")) == static_cast<int64_t>(cut); }));
  const int64_t start =
      service_.AnswerUploadRequest(Request(1, "big.bin", bytes.size()))["startposition"].asInt64();
  EXPECT_EQ(ReadProgress(Target("big.bin.tmp")).value_or(-1), start);
  // The answered start must match the progress file and may not exceed cut.
  EXPECT_LE(start, static_cast<int64_t>(cut));
  {
    platform::Socket socket = Connect(Request(1, "big.bin", bytes.size()));
    ASSERT_TRUE(socket.SendAll(bytes.data() + start, bytes.size() - start));
  }
  ASSERT_TRUE(WaitUntil([&] { return Sent(4).size() == 1; }));
  EXPECT_TRUE(ReadBytes(Target("big.bin")) == bytes);
  EXPECT_FALSE(std::filesystem::exists(Target("big.bin.tmp")));
}

TEST_F(FilePortTransfer, DownloadFromAPositionAndAtTheSize) {
  std::filesystem::create_directories(dir_.File("recv/dev-1"));
  const std::string bytes = Pattern(100000);
  WriteBytes(Target("get.bin"), bytes);
  platform::Socket from = Connect(Request(5, "get.bin", 777));
  // A download streams from startposition to the end and then closes. A start at the size, or a
  // missing file, gets a connection closed with no bytes.
  EXPECT_EQ(ReadAll(from), bytes.substr(777));
  platform::Socket at_end = Connect(Request(5, "get.bin", 100000));
  EXPECT_EQ(ReadAll(at_end), "");
  platform::Socket missing = Connect(Request(5, "nothing.bin", 0));
  EXPECT_EQ(ReadAll(missing), "");
}

TEST_F(FilePortTransfer, StrangerGetsNothing) {
  std::filesystem::create_directories(dir_.File("recv/dev-1"));
  WriteBytes(Target("secret.txt"), "secret");
  service_.AnswerUploadRequest(Request(1, "w.txt", 5));
  {
    std::lock_guard lock(paired_lock_);
    // With paired_ empty, loopback counts as unpaired for the listener's check.
    paired_.clear();
  }
  platform::Socket download = Connect(Request(5, "secret.txt", 0));
  EXPECT_EQ(ReadAll(download), "");
  {
    platform::Socket upload = Connect(Request(1, "w.txt", 5));
    upload.SendAll("EVIL!", 5);
    EXPECT_EQ(ReadAll(upload), "");  // closed by the receiver
  }
  // The upload's bytes were never written: w.txt keeps its prepared zeros and its progress stays
  // 0.
  EXPECT_EQ(ReadBytes(Target("w.txt")), std::string(5, '\0'));
  EXPECT_EQ(ReadBytes(Target("w.txt.tmp")), "0");
}

// Every device-given name of the transfers with every hostile name: failure
// answers, and nothing created, read or removed anywhere.
TEST_F(FileTransfer, HostileNamesTouchNothing) {
  std::filesystem::create_directories(dir_.File("recv/dev-1"));
  WriteBytes(dir_.File("escape.txt"), "outside");
  WriteBytes(dir_.File("recv/escape.txt"), "outside");
  const std::set<std::string> before = Tree();
  for (const std::string& name : HostileNames()) {
    SCOPED_TRACE(testing::PrintToString(name));
    // Each name is tried once as the file name under dev-1 and once as the device id with
    // escape.txt as the file.
    for (bool as_uid : {false, true}) {
      const std::string file = as_uid ? "escape.txt" : name;
      const std::string uid = as_uid ? name : kUid;
      Json::Value upload = service_.AnswerUploadRequest(Request(1, file, 5, uid));
      EXPECT_NE(upload["resulttype"].asInt(), 1);
      EXPECT_FALSE(service_.BeginUpload(HeaderText(Request(1, file, 5, uid)), kLoopback));
      EXPECT_EQ(service_.AnswerDownloadRequest(Request(5, file, 0, uid))["resulttype"].asInt(), 2);
      EXPECT_EQ(service_.DeleteReceivedFile(uid, file), -123);
    }
    Json::Value slide = Request(5, name, 0, "orbitaneppt");
    // These two names are exempt from the slide-download check; every other name must fail as a
    // slide name too.
    if (name != "sub/escape.txt" && name != "sub\\escape.txt") {
      EXPECT_EQ(service_.AnswerDownloadRequest(slide)["resulttype"].asInt(), 2);
    }
  }
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(ReadBytes(dir_.File("escape.txt")), "outside");
}

// Kill -9 at random moments while blocks are written: the progress file
// never claims a byte that is not in the target, and the transfer, resumed
// after each kill, ends with the source's bytes.
TEST_F(FileTransfer, ProgressNeverClaimsMoreThanTheTargetHoldsUnderKill) {
  // 24 MiB in 10240-byte blocks gives each child many writes. The parent kills it after 200 to
  // 20000 microseconds.
  const size_t size = 24 << 20;
  const std::string bytes = Pattern(size);
  service_.AnswerUploadRequest(Request(1, "k.bin", size));
  std::mt19937 random(std::random_device{}());
  int kills = 0;
  for (int round = 0; round < 40; ++round) {
    const int64_t start = ReadProgress(Target("k.bin.tmp")).value_or(-1);
    // A missing progress file reads as -1, which ends the rounds as a finished transfer.
    if (start < 0) break;  // complete
    // The invariant under test: every byte the progress claims already matches the source.
    ASSERT_TRUE(ReadBytes(Target("k.bin")).substr(0, start) == bytes.substr(0, start))
        << "the progress file claims " << start << " bytes";
    const pid_t child = fork();
    if (child == 0) {
      // The forked child opens the session with nullptr as the third argument. It exits with 3 if
      // that fails, and _exit keeps the child from running the parent's test teardown.
      auto session = FileTransferSession::Open(Target("k.bin"), size, nullptr);
      if (!session) _exit(3);
      for (size_t at = start; at < size; at += 10240)
        session->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                         std::min<size_t>(10240, size - at));
      _exit(0);
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(200, 20000)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Exit status 3 means the child could not open the target, which fails the test. An exit of 0
    // is a round that finished before the kill.
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    if (WIFSIGNALED(status)) ++kills;
  }
  // At least one of the 40 rounds must have been killed, or no interrupted write was checked.
  EXPECT_GT(kills, 0);
  // Whatever remains is finished in-process from the last recorded position, and the final file
  // must equal the source.
  if (const auto start = ReadProgress(Target("k.bin.tmp"))) {
    auto session = FileTransferSession::Open(Target("k.bin"), size, nullptr);
    ASSERT_TRUE(session);
    for (size_t at = *start; at < size; at += 10240)
      session->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                       std::min<size_t>(10240, size - at));
  }
  EXPECT_FALSE(std::filesystem::exists(Target("k.bin.tmp")));
  EXPECT_TRUE(ReadBytes(Target("k.bin")) == bytes);
}

}  // namespace
