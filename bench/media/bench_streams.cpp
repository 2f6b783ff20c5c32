/*
 * Builds H.264 test streams by running the ffmpeg command line, keeping each file in the temp
 * folder under a name made from its parameters. It also times ffmpeg's decoding of a file by
 * reading the rtime figure from its -benchmark output.
 */
#include "bench_streams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

std::string MakeBenchStream(int width, int height, int fps, int seconds, bool sliced) {
  char path[256];
  std::snprintf(path, sizeof path, "%svp_bench_%dx%d_%d_%ds_%s.h264",
                platform::TempFolder().c_str(), width, height, fps, seconds,
                sliced ? "sliced" : "single");
  // A file already at this path is returned as it is, so each parameter set is encoded only once
  // per temp folder.
  if (FILE* existing = std::fopen(path, "rb")) {
    std::fclose(existing);
    return path;
  }
  char command[1024];
  std::snprintf(command, sizeof command,
                "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=%dx%d:rate=%d "
                "-t %d -pix_fmt yuv420p -c:v libx264 -preset veryfast -tune zerolatency "
                "-x264-params sliced-threads=%d:bframes=0:keyint=%d -f h264 '%s'",
                width, height, fps, seconds, sliced ? 1 : 0, fps * 2, path);
  return std::system(command) == 0 ? path : "";
}

double FfmpegDecodeSeconds(const std::string& path, const std::string& input_options) {
  std::string command = "ffmpeg -hide_banner -nostdin -benchmark " + input_options + " -i '" +
                        path + "' -f null - 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double rtime = -1;
  char line[512];
  // The command merges stderr into the pipe with 2>&1, so the benchmark lines are read here; the
  // last line that holds rtime= sets the result.
  while (std::fgets(line, sizeof line, pipe)) {
    const char* at = std::strstr(line, "rtime=");
    if (at) rtime = std::atof(at + 6);
  }
  pclose(pipe);
  return rtime;
}
