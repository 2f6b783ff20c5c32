// A program started by a test with pipes on its standard input and output:
// the test reads the lines it prints and writes it lines. The program is
// ended (its input closed, then SIGKILL after two seconds) when the object goes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Start copies this process's environment into the child's.
extern char** environ;

// Owns one child pid and the test's ends of two pipes: out_fd_ reads the child's standard output
// and in_fd_ writes its standard input. Copying is deleted so that only one object closes them and
// reaps the child.
class LineProcess {
 public:
  LineProcess() = default;
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;
  ~LineProcess() { End(); }

  // env entries are set on top of the test's environment ("" removes one).
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env = {}) {
    // If the second pipe fails, both ends of the first are closed so that nothing leaks.
    int out[2], in[2];
    if (pipe(out) != 0) return false;
    if (pipe(in) != 0) {
      close(out[0]);
      close(out[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    // The child drops the parent's ends. Otherwise its own copy of in[1] would keep its stdin
    // open, and it would never see end of input after End.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    // argv[0] is the program path itself. The strings live in arg_text so that the data() pointers
    // stay valid through posix_spawn.
    std::vector<std::string> arg_text{program};
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> merged;
    // Each entry splits at its first '=', so "A=b=c" gives name A and value "b=c". Entries without
    // '=' are dropped. The map keeps one value per name and sorts the names.
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      size_t eq = entry.find('=');
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // An empty value erases the name, so this cannot set a variable to the empty string.
    for (const auto& [name, value] : env) {
      if (value.empty())
        merged.erase(name);
      else
        merged[name] = value;
    }
    std::vector<std::string> env_text;
    for (const auto& [name, value] : merged) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn does not search PATH, so program must be a path.
    const int result =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed in the parent whether or not the spawn worked. A kept out[1]
    // would stop read from ever returning 0 after the child exits.
    close(out[1]);
    close(in[0]);
    out_fd_ = out[0];
    in_fd_ = in[1];
    // With pid_ at -1, End only closes the pipes.
    if (result != 0) pid_ = -1;
    return result == 0;
  }

  bool Send(const std::string& line) {
    // A partial write counts as failure, and so does any call made before Start or after End.
    std::string text = line + "\n";
    return in_fd_ >= 0 &&
           write(in_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // The next line, at most timeout; false on time-out or when the output ends.
  bool NextLine(std::string* line, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // A line already in buffer_ is served before any poll, so several lines from one read come
      // back one per call. Text after the last newline waits for its newline.
      if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
        *line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        lines_.push_back(*line);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // duration_cast truncates, so less than 1 ms left counts as a time-out.
      if (left.count() <= 0) return false;
      pollfd fd = {out_fd_, POLLIN, 0};
      // A time-out or an error such as EINTR loops back, and the deadline check then decides.
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t size = read(out_fd_, chunk, sizeof chunk);
      // A read of 0 means the child's output has ended. Any unfinished line left in buffer_ is not
      // returned.
      if (size <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(size));
    }
  }

  // Reads lines until one satisfies match (every line is kept in Lines()).
  bool WaitFor(const std::function<bool(const std::string&)>& match, std::string* line = nullptr,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // Each NextLine gets only the time left, so the whole wait is bounded by timeout rather than
    // timeout per line. Lines that do not match are consumed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string next;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !NextLine(&next, left)) return false;
      if (match(next)) {
        if (line) *line = next;
        return true;
      }
    }
  }
  bool WaitForLine(const std::string& expected,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // Compares whole lines exactly, with no trimming.
    return WaitFor([&](const std::string& l) { return l == expected; }, nullptr, timeout);
  }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Closes stdin first so the child can exit by itself, then polls every 10 ms up to 200 times
  // (about 2 s). Closing out_fd_ last keeps the pipe readable during that grace period. Calling
  // End again does nothing more.
  void End() {
    if (in_fd_ >= 0) close(in_fd_);
    in_fd_ = -1;
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
      // If the loop already reaped the child, this returns -1 rather than 0, so no kill is sent.
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (out_fd_ >= 0) close(out_fd_);
    out_fd_ = -1;
  }

 private:
  int pid_ = -1;
  int out_fd_ = -1;
  int in_fd_ = -1;
  // Bytes read but not yet split into lines.
  std::string buffer_;
  // Every line NextLine returned, including the ones WaitFor skipped.
  std::vector<std::string> lines_;
};
