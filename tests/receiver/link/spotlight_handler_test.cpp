/*
 * Tests SpotlightHandler, which starts an external program when a device sends start, ends it on
 * quit or when the device is removed, and tells every listed device when it has ended. The program
 * is a shell script in the temporary folder that appends a line to a starts file and then sleeps,
 * so Starts() counts launches and the process ends only when the handler stops it. Checks poll
 * with WaitUntil because the program starts and ends on other threads.
 */
#include "receiver/link/spotlight_handler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "link_fakes.h"

namespace {

JsonCommand Command(int cmd, const char* from) {
  JsonCommand command;
  command.value = MakeCommand(8, cmd);
  platform::TextToIpv4(from, &command.peer_ip);
  return command;
}

class SpotlightHandlerTest : public testing::Test {
 protected:
  // A stand-in program that runs until it is asked to quit and counts its starts.
  std::string WriteProgram() {
    const std::string path = folder_.Path() + "/spotlight";
    // exec replaces the shell with sleep in the same process, so stopping the started process
    // stops sleep as well.
    std::ofstream(path) << "#!/bin/sh\necho started >> '" << folder_.Path()
                        << "/starts'\nexec sleep 60\n";
    // Mode 0755 makes the script executable, so the handler can run it directly.
    chmod(path.c_str(), 0755);
    return path;
  }
  int Starts() {
    std::ifstream starts(folder_.Path() + "/starts");
    int count = 0;
    for (std::string line; std::getline(starts, line);) ++count;
    return count;
  }
  size_t SentWithCmd(int cmd) {
    size_t count = 0;
    for (const auto& sent : sender_.Json())
      if (JsonInt(sent.value, "act") == 8 && JsonInt(sent.value, "cmd") == cmd) ++count;
    return count;
  }

  TempDir folder_;
  ManualClock clock_;
  RecordingSender sender_;
  ClientList clients_{clock_, sender_, 7990};
};

TEST_F(SpotlightHandlerTest, AbsentProgramStillAnswersTheStart) {
  // The path does not exist, yet the requester still gets cmd 21 on 7991 and the handler ends up
  // not running. With no devices listed, no cmd 22 goes out.
  SpotlightHandler handler(clients_, sender_, folder_.Path() + "/spotlight");
  handler.ProcessJsonCommand(Command(1, "10.0.0.5"));
  auto sent = sender_.Json();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].address, "10.0.0.5");
  EXPECT_EQ(sent[0].port, 7991);
  EXPECT_EQ(JsonInt(sent[0].value, "cmd"), 21);
  EXPECT_TRUE(WaitUntil([&] { return !handler.IsRunning(); }));
  EXPECT_EQ(SentWithCmd(22), 0u);
}

TEST_F(SpotlightHandlerTest, StartsOnceAndTellsEveryDeviceWhenItEnds) {
  SpotlightHandler handler(clients_, sender_, WriteProgram());
  clients_.Add("phone", "10.0.0.5");
  clients_.Add("tablet", "10.0.0.6");
  handler.ProcessJsonCommand(Command(1, "10.0.0.5"));
  ASSERT_TRUE(WaitUntil([&] { return Starts() == 1; }));
  // A second start while running is answered (cmd 21 twice in total) but does not launch the
  // program again.
  handler.ProcessJsonCommand(Command(1, "10.0.0.5"));
  EXPECT_EQ(SentWithCmd(21), 2u);
  EXPECT_TRUE(handler.IsRunning());

  handler.ProcessJsonCommand(Command(2, "10.0.0.5"));
  ASSERT_TRUE(WaitUntil([&] { return !handler.IsRunning(); }));
  EXPECT_EQ(Starts(), 1);
  std::vector<std::string> told;
  for (const auto& sent : sender_.Json())
    if (JsonInt(sent.value, "cmd") == 22) told.push_back(sent.address);
  // The end notice goes to every listed device, in list order.
  EXPECT_EQ(told, (std::vector<std::string>{"10.0.0.5", "10.0.0.6"}));
}

TEST_F(SpotlightHandlerTest, QuitWhileStartingIsNotLost) {
  SpotlightHandler handler(clients_, sender_, WriteProgram());
  handler.ProcessJsonCommand(Command(1, "10.0.0.5"));
  // Quit arrives before the program has necessarily launched, and the handler must still end up
  // not running.
  handler.ProcessJsonCommand(Command(2, "10.0.0.5"));
  EXPECT_TRUE(WaitUntil([&] { return !handler.IsRunning(); }));
}

TEST_F(SpotlightHandlerTest, RemovedDeviceEndsTheProgram) {
  SpotlightHandler handler(clients_, sender_, WriteProgram());
  // Registered so that removing the device ends the program. The observer is cleared before the
  // handler, a local, is destroyed, because clients_ outlives it.
  clients_.SetRemovalObserver(&handler);
  clients_.Add("phone", "10.0.0.5");
  handler.ProcessJsonCommand(Command(1, "10.0.0.5"));
  ASSERT_TRUE(WaitUntil([&] { return Starts() == 1; }));
  clients_.Remove("10.0.0.5");
  EXPECT_TRUE(WaitUntil([&] { return !handler.IsRunning(); }));
  clients_.SetRemovalObserver(nullptr);
}

}  // namespace
