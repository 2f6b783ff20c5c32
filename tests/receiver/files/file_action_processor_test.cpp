/*
 * Drives VPFileActionProcessor with JSON commands and a FakeOpener that records each open request,
 * then checks the cmd 8 answers sent to the peer on port 7991. The fixture creates recv/dev-1 with
 * four one-byte files. Operation builds an act 5 cmd 7 request, clears the recording sender, runs
 * the processor and requires exactly one reply. The tests cover which opener is picked, the
 * fallbacks and result codes, a delete that also ends a running upload, the names from
 * HostileNames, and upload and download requests routed to the transfer service.
 */
#include "file_transfer_fixture.h"
#include "hostile_names.h"
#include "receiver/files/file_opener.h"
#include "receiver/files/vp_file_action_processor.h"

namespace {

// Each override appends a "kind path" line to calls, so tests can check which opener ran and in
// what order. The four flags set what the overrides report.
class FakeOpener : public FileOpener {
 public:
  bool IsWhiteboardRunning() override { return whiteboard_running; }
  // Returns 1 when reachable and 0 otherwise; WhiteboardOnlyWhenAskedAndRunning shows
  // operationresult echoing this value.
  int OpenInWhiteboard(const std::string& path) override {
    calls.push_back("whiteboard " + path);
    return whiteboard_reachable ? 1 : 0;
  }
  bool PlayInWhiteboard(const std::string& path) override {
    calls.push_back("play " + path);
    return false;
  }
  bool ShowImage(const std::string& path) override {
    calls.push_back("image " + path);
    return viewer_starts;
  }
  bool OpenWithDefault(const std::string& path) override {
    calls.push_back("default " + path);
    return opener_starts;
  }
  bool whiteboard_running = false, whiteboard_reachable = true, viewer_starts = true,
       opener_starts = true;
  std::vector<std::string> calls;
};

class FileActions : public FileTransferFixture {
 protected:
  FileActions() {
    std::filesystem::create_directories(dir_.File("recv/dev-1"));
    for (const char* name : {"photo.JPG", "photo.Jpg", "notes.pdf", "a b.png"})
      WriteBytes(Target(name), "x");
  }

  // Sends act 5 cmd 7 and returns the cmd 8 answer.
  Json::Value Operation(int type, const std::string& name, int option = 0,
                        const std::string& uid = kUid) {
    Json::Value request = MakeCommand(5, 7);
    request["operationtype"] = type;
    request["filename"] = name;
    request["deviceUUID"] = uid;
    request["operationoption"] = option;
    JsonCommand command;
    command.peer_ip = kLoopback;
    command.value = request;
    // Clearing the sender first means sent holds only this command's reply, which is what makes
    // the size check of 1 meaningful.
    sender_.Clear();
    processor_.ProcessJsonCommand(command);
    auto sent = sender_.Json();
    EXPECT_EQ(sent.size(), 1u);
    // Without a reply it returns an empty value, so the caller's lookups read defaults instead of
    // indexing past an empty vector.
    if (sent.empty()) return {};
    EXPECT_EQ(sent[0].address, "127.0.0.1");
    EXPECT_EQ(sent[0].port, 7991);
    EXPECT_EQ(sent[0].value["cmd"].asInt(), 8);
    EXPECT_EQ(sent[0].value["filename"].asString(), name);
    return sent[0].value;
  }

  FakeOpener opener_;
  // Declared after opener_ and after the fixture's service_ and sender_, so all of these exist
  // before the processor takes references to them.
  VPFileActionProcessor processor_{service_, opener_, sender_};
};

// photo.JPG goes to the viewer but photo.Jpg to the default program. Extension matching accepts
// only all-lower or all-upper spellings, as ImageExtensionsAreExact pins down.
TEST_F(FileActions, ImagesGoToTheViewerOthersToTheDefaultProgram) {
  EXPECT_EQ(Operation(1, "photo.JPG")["operationresult"].asInt(), 0);
  EXPECT_EQ(Operation(1, "photo.Jpg")["operationresult"].asInt(), 0);
  EXPECT_EQ(Operation(1, "notes.pdf")["operationresult"].asInt(), 0);
  EXPECT_EQ(Operation(1, "a b.png")["operationresult"].asInt(), 0);
  EXPECT_EQ(opener_.calls, (std::vector<std::string>{"image " + Target("photo.JPG"),
                                                     "default " + Target("photo.Jpg"),
                                                     "default " + Target("notes.pdf"),
                                                     "image " + Target("a b.png")}));
}

// x.tar.jpg counts by its last extension. a.jpg.pdf and dir.jpg/file do not, so the check looks at
// the end of the whole name.
TEST_F(FileActions, ImageExtensionsAreExact) {
  for (const char* name : {"a.bmp", "a.jpg", "a.png", "a.gif", "a.jpeg", "a.jpe", "a.dib", "a.BMP",
                           "a.JPG", "a.PNG", "a.GIF", "a.JPEG", "a.JPE", "a.DIB", "x.tar.jpg"})
    EXPECT_TRUE(IsImageFileName(name)) << name;
  for (const char* name : {"a.Jpg", "a.jpG", "a.webp", "jpg", "a.jpg.pdf", "a.", "dir.jpg/file"})
    EXPECT_FALSE(IsImageFileName(name)) << name;
}

// A viewer that fails to start is not an error: the file goes to the default program and the
// result stays 0. Only when that also fails is -31 reported.
TEST_F(FileActions, ViewerThatDoesNotStartFallsBackToTheDefaultProgram) {
  opener_.viewer_starts = false;
  EXPECT_EQ(Operation(1, "photo.JPG")["operationresult"].asInt(), 0);
  EXPECT_EQ(opener_.calls.back(), "default " + Target("photo.JPG"));
  opener_.opener_starts = false;
  EXPECT_EQ(Operation(1, "notes.pdf")["operationresult"].asInt(), -31);
}

// Option 1 reaches the whiteboard only while it is running. When OpenInWhiteboard returns 0, the
// result is 0 and no default-program fallback follows, which is why calls stays at three.
TEST_F(FileActions, WhiteboardOnlyWhenAskedAndRunning) {
  EXPECT_EQ(Operation(1, "notes.pdf", 1)["operationresult"].asInt(), 0);
  EXPECT_EQ(opener_.calls.back(), "default " + Target("notes.pdf"));
  opener_.whiteboard_running = true;
  EXPECT_EQ(Operation(1, "notes.pdf", 1)["operationresult"].asInt(), 1);
  EXPECT_EQ(opener_.calls.back(), "whiteboard " + Target("notes.pdf"));
  opener_.whiteboard_reachable = false;
  EXPECT_EQ(Operation(1, "notes.pdf", 1)["operationresult"].asInt(), 0);
  EXPECT_EQ(opener_.calls.size(), 3u);
  EXPECT_EQ(Operation(1, "notes.pdf", 0)["operationresult"].asInt(), 0);
  EXPECT_EQ(opener_.calls.back(), "default " + Target("notes.pdf"));
}

// A missing file gives -2 for both open (type 1) and delete (type 2), and no opener is called.
TEST_F(FileActions, MissingFileIsNotFound) {
  EXPECT_EQ(Operation(1, "gone.pdf")["operationresult"].asInt(), -2);
  EXPECT_EQ(Operation(2, "gone.pdf")["operationresult"].asInt(), -2);
  EXPECT_TRUE(opener_.calls.empty());
}

// Type 3 is echoed back with result 0 and touches nothing. A negative type comes back as
// operationtype 0.
TEST_F(FileActions, OtherOperationsDoNothing) {
  Json::Value answer = Operation(3, "photo.JPG");
  EXPECT_EQ(answer["operationtype"].asInt(), 3);
  EXPECT_EQ(answer["operationresult"].asInt(), 0);
  EXPECT_EQ(Operation(-4, "photo.JPG")["operationtype"].asInt(), 0);
  EXPECT_TRUE(opener_.calls.empty());
  EXPECT_TRUE(std::filesystem::exists(Target("photo.JPG")));
}

// The upload request prepares half.bin and its .tmp, and WriteProgress then claims 20480 bytes.
// The delete removes both, so the next request starts at 0 instead of resuming.
TEST_F(FileActions, DeleteRemovesFileAndProgressAndAnUploadStartsAnew) {
  service_.AnswerUploadRequest(Request(1, "half.bin", 30000));
  ASSERT_TRUE(WriteProgress(Target("half.bin.tmp"), 20480));
  Json::Value answer = Operation(2, "half.bin");
  EXPECT_EQ(answer["operationtype"].asInt(), 2);
  EXPECT_EQ(answer["operationresult"].asInt(), 0);
  EXPECT_FALSE(std::filesystem::exists(Target("half.bin")));
  EXPECT_FALSE(std::filesystem::exists(Target("half.bin.tmp")));
  EXPECT_EQ(service_.AnswerUploadRequest(Request(1, "half.bin", 30000))["startposition"].asInt64(),
            0);
}

// A delete while the upload still runs: the running upload writes nothing
// more and does not report the file as received.
TEST_F(FileActions, DeleteEndsTheRunningUpload) {
  service_.AnswerUploadRequest(Request(1, "run.bin", 30000));
  auto sink = service_.BeginUpload(HeaderText(Request(1, "run.bin", 30000)), kLoopback);
  const std::string bytes = Pattern(30000);
  sink->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()), 10240);
  Operation(2, "run.bin");
  // This chunk would complete the 30000 bytes. After the delete it must neither recreate the file
  // nor send a cmd 4.
  sink->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()) + 10240, 19760);
  EXPECT_FALSE(std::filesystem::exists(Target("run.bin")));
  EXPECT_TRUE(Sent(4).empty());
}

// escape.txt sits outside recv and can only be reached by a name that leaves the device folder.
// Each hostile name is tried as the file name and as the device id, for both open and delete.
// Every try must give -123 and leave the tree unchanged.
TEST_F(FileActions, HostileNamesOpenAndDeleteNothing) {
  WriteBytes(dir_.File("escape.txt"), "outside");
  const std::set<std::string> before = Tree();
  for (const std::string& name : HostileNames()) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_EQ(Operation(1, name)["operationresult"].asInt(), -123);
    EXPECT_EQ(Operation(2, name)["operationresult"].asInt(), -123);
    EXPECT_EQ(Operation(1, "escape.txt", 0, name)["operationresult"].asInt(), -123);
    EXPECT_EQ(Operation(2, "escape.txt", 0, name)["operationresult"].asInt(), -123);
  }
  EXPECT_TRUE(opener_.calls.empty());
  EXPECT_EQ(Tree(), before);
}

// Cmd 1 gets a cmd 2 answer, and cmd 5 gets a cmd 6 answer carrying photo.JPG's 1-byte size. Cmd 9
// gets no reply, so only two replies are recorded.
TEST_F(FileActions, UploadAndDownloadRequestsAreAnsweredToTheSender) {
  JsonCommand command;
  command.peer_ip = kLoopback;
  command.value = Request(1, "new.bin", 10);
  processor_.ProcessJsonCommand(command);
  command.value = Request(5, "photo.JPG", 0);
  processor_.ProcessJsonCommand(command);
  command.value = MakeCommand(5, 9);
  processor_.ProcessJsonCommand(command);
  auto sent = sender_.Json();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].value["cmd"].asInt(), 2);
  EXPECT_EQ(sent[0].value["resulttype"].asInt(), 1);
  EXPECT_EQ(sent[1].value["cmd"].asInt(), 6);
  EXPECT_EQ(sent[1].value["filesize"].asInt64(), 1);
}

}  // namespace
