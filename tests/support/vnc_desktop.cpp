/*
 * Starts Xvnc as a child process and learns its display number through a pipe placed on the
 * child's descriptor 3, which -displayfd writes to once clients may connect. The destructor sends
 * SIGTERM, polls for the exit 100 times 20 ms apart (about two seconds), then sends SIGKILL.
 * Resize runs xrandr against the display learned here.
 */
#include "vnc_desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

VncDesktop::VncDesktop(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // The display number comes back on descriptor 3 once clients may connect.
    dup2(fds[1], 3);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height);
    execlp("Xvnc", "Xvnc", "-displayfd", "3", "-geometry", geometry.c_str(), "-depth", "24",
           "-rfbport", "-1", "-nolisten", "tcp", "-SecurityTypes", "None", nullptr);
    _exit(127);
  }
  // Closing the parent's write end lets the read below see end of file: if exec fails, the child
  // exits with 127, its copy closes, the number stays empty and IsRunning() reports false.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (pid_ > 0 && !number.empty()) display_ = ":" + number;
}

VncDesktop::~VncDesktop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

bool VncDesktop::Resize(int width, int height) {
  if (display_.empty()) return false;
  const std::string command = "DISPLAY=" + display_ + " xrandr -s " + std::to_string(width) +
                              "x" + std::to_string(height);
  return std::system(command.c_str()) == 0;
}
