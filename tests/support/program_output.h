// Runs a program with its arguments (no shell, so names with blanks stay one
// argument) and collects what it writes to standard output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ProgramRun {
  int exit_code = -1;  // -1 when it could not be started or did not end normally
  std::string output;
};

inline ProgramRun RunProgram(const std::vector<std::string>& args) {
  ProgramRun run;
  int fds[2];
  if (args.empty() || pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char buffer[4096];
  ssize_t got;
  while (spawned == 0 && (got = read(fds[0], buffer, sizeof buffer)) > 0)
    run.output.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.exit_code = WEXITSTATUS(status);
  return run;
}

// What ffprobe finds in a video file: pictures counted by decoding, the
// container's duration in seconds, the picture rate text ("30/1"); frames -1
// when ffprobe refuses the file.
struct VideoProbe {
  long frames = -1;
  double duration = -1;
  std::string rate;
};

inline VideoProbe ProbeVideo(const std::string& path) {
  ProgramRun run = RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                               "-show_entries", "stream=nb_read_frames,avg_frame_rate:format=duration",
                               "-of", "default=noprint_wrappers=1", path});
  VideoProbe probe;
  if (run.exit_code != 0) return probe;
  size_t start = 0;
  while (start < run.output.size()) {
    size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    const std::string line = run.output.substr(start, end - start);
    start = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "nb_read_frames") probe.frames = std::atol(value.c_str());
    if (key == "duration") probe.duration = std::atof(value.c_str());
    if (key == "avg_frame_rate") probe.rate = value;
  }
  return probe;
}
