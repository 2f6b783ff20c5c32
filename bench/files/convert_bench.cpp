// The recording converter on a one-minute 1080p30 recording (x264 through
// FFmpeg's command line), against `ffmpeg -i IN -c copy OUT` on the same
// file in the same run. Best of three wall-clock times. One JSON line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "platform/system.h"

namespace {

// Wall time includes starting the process. Returns -1 when the start fails, the wait fails or the
// exit code is not 0, and the caller drops any result not above 0.
double Run(const std::string& program, const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const int pid = platform::StartProcess(program, args);
  int code = -1;
  if (pid < 0 || !platform::WaitProcess(pid, platform::kWaitForever, &code) || code != 0)
    return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer of a non-const string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vp-bench-XXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  const std::string in = folder + "/recording.h264";
  // Encodes 60 s of a 1920x1080, 30 frames a second test pattern into a raw H.264 stream; without
  // it nothing can be timed, so the bench exits with 1.
  if (Run("/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                              "testsrc2=size=1920x1080:rate=30", "-t", "60", "-c:v", "libx264",
                              "-preset", "ultrafast", "-tune", "zerolatency", "-y", in}) < 0) {
    std::fprintf(stderr, "making the recording failed\n");
    return 1;
  }
  const std::string convert = platform::ProgramFolder() + "/convert";
  // 1e9 stays in place if every run of one side fails.
  double ours = 1e9, ffmpeg = 1e9;
  for (int round = 0; round < 3; ++round) {
    const double t = Run(convert, {"-add", in, folder + "/ours.mp4"});
    if (t > 0 && t < ours) ours = t;
    const double f = Run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-i", in, "-c", "copy",
                                             folder + "/ffmpeg.mp4"});
    if (f > 0 && f < ffmpeg) ffmpeg = f;
  }
  // input_mib is the size divided by 2^20; ratio is ours over ffmpeg, for example 1.8 s against
  // 1.5 s gives 1.2.
  std::printf(
      "{\"bench\":\"convert_1min_1080p30\",\"input_mib\":%.1f,\"convert_s\":%.3f,"
      "\"ffmpeg_copy_s\":%.3f,\"ratio\":%.3f,\"goal\":1.2}\n",
      static_cast<double>(std::filesystem::file_size(in)) / (1 << 20), ours, ffmpeg,
      ours / ffmpeg);
  std::filesystem::remove_all(folder);
  return 0;
}
