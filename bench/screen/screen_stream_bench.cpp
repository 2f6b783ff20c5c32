// Run: bash scripts/with-desktop.sh build/default/bin/screen_stream_bench [seconds [choice]]
// Prints one JSON object per line; every figure has its FFmpeg baseline from
// the same run on the same screen where one exists.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "patch_window.h"
#include "platform/screen_capture.h"
#include "receiver/screen/h264_screen_codec.h"
#include "receiver/screen/screen_clock.h"
#include "receiver/screen/vp_capture_manager.h"
#include "receiver/screen/vp_h264_encoder.h"
#include "receiver/screen/vp_screen_sender.h"
#include "screen_receiver.h"

// Allocation counting: every malloc family call made on a thread that has
// marked itself (the capture thread, the encoder thread) is counted for it.
namespace {
std::atomic<uint64_t> capture_allocations{0};
std::atomic<uint64_t> encoder_allocations{0};
thread_local std::atomic<uint64_t>* counted_thread = nullptr;
inline void CountAllocation() {
  if (counted_thread) ++*counted_thread;
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t size) {
  CountAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  CountAllocation();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  CountAllocation();
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  CountAllocation();
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double LoadAverage() {
  double load = 0;
  getloadavg(&load, 1);
  return load;
}

constexpr const char* kX264Params =
    "threads=1:sync-lookahead=0:rc-lookahead=0:bframes=0:b-adapt=0:ref=1:keyint=200:"
    "scenecut=0:partitions=none:8x8dct=0:weightp=0:weightb=0:me=dia:subme=0:"
    "mixed-refs=0:trellis=0:aq-mode=0:mbtree=0:bitrate=2400:vbv-maxrate=3200:"
    "vbv-bufsize=2400:repeat-headers=1";

// FFmpeg grabbing the same screen with the same encoder settings.
struct Baseline {
  double cpu_s = 0;
  double wall_s = 0;
  int frames = 0;
};

double ChildCpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts ffmpeg grabbing $DISPLAY at 25 a second into libx264 with our
// settings; its H.264 goes to out_fd (-1: encoded and dropped).
pid_t StartFfmpeg(int frames, int out_fd) {
  const std::string display = std::getenv("DISPLAY");
  const std::string count = std::to_string(frames);
  std::fflush(stdout);  // the child must not write our buffered lines again
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(out_fd >= 0 ? out_fd : null_fd, 1);
  dup2(null_fd, 2);
  if (out_fd >= 0) {
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-f", "x11grab", "-draw_mouse", "0",
           "-framerate", "25", "-video_size", "1920x1080", "-i", display.c_str(), "-frames:v",
           count.c_str(), "-pix_fmt", "yuv420p", "-c:v", "libx264", "-threads", "1",
           "-x264-params", kX264Params, "-flush_packets", "1", "-f", "h264", "-", nullptr);
  } else {
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-f", "x11grab", "-draw_mouse", "0",
           "-framerate", "25", "-video_size", "1920x1080", "-i", display.c_str(), "-frames:v",
           count.c_str(), "-pix_fmt", "yuv420p", "-c:v", "libx264", "-threads", "1",
           "-x264-params", kX264Params, "-f", "null", "-", nullptr);
  }
  _exit(127);
}

Baseline RunFfmpegCpu(int seconds) {
  const auto start = Clock::now();
  const pid_t pid = StartFfmpeg(seconds * 25, -1);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Baseline b;
  b.cpu_s = ChildCpuSeconds(usage);
  b.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
  b.frames = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds * 25 : 0;
  return b;
}

// Screen change to decoded picture: mark k is drawn at a known time; the
// first decoded picture that shows it ends its sample.
constexpr int kMarks = 16, kMarkWidth = 48, kMarkStep = 120, kMarkRow = 200;
int MarkLeft(int k) { return 24 + k * kMarkStep; }

class MarkProbe {
 public:
  void Shown(int mark) {
    std::lock_guard<std::mutex> lock(lock_);
    mark_ = mark;
    shown_at_ = Clock::now();
    seen_ = false;
  }
  void Look(const std::vector<uint8_t>& bgra, int w, int h) {
    std::lock_guard<std::mutex> lock(lock_);
    if (seen_ || mark_ < 0 || w != 1920 || h != 1080) return;
    const int x = MarkLeft(mark_) + kMarkWidth / 2;
    const uint8_t* p = &bgra[(static_cast<size_t>(kMarkRow) * w + x) * 4];
    if (p[0] < 60 && p[1] < 60 && p[2] < 60) {
      samples_.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - shown_at_).count());
      seen_ = true;
    }
  }
  std::vector<double> Samples() {
    std::lock_guard<std::mutex> lock(lock_);
    return samples_;
  }

 private:
  std::mutex lock_;
  int mark_ = -1;
  Clock::time_point shown_at_;
  bool seen_ = true;
  std::vector<double> samples_;
};

// Moves the mark every 200 ms for the given time (the window's server has
// drawn each before its time is taken: SetMark waits for that).
void MoveMarks(PatchWindow& window, MarkProbe& probe, int seconds) {
  const auto start = Clock::now();
  for (int mark = 0; Clock::now() - start < std::chrono::seconds(seconds); ++mark) {
    window.SetMark(MarkLeft(mark % kMarks), kMarkWidth);
    probe.Shown(mark % kMarks);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The same measurement for FFmpeg's pipeline: its H.264 comes through a pipe,
// cut into units and decoded by the same decoder the emulator uses. FFmpeg
// writes each packet with one write, so the bytes read up to a moment when
// the pipe is empty end with a whole unit.
std::vector<double> FfmpegChangeToDecoded(PatchWindow& window, int seconds, uint64_t* errors) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = StartFfmpeg((seconds + 4) * 25, fds[1]);
  close(fds[1]);
  MarkProbe probe;
  std::thread reader([&] {
    device::ScreenPictureDecoder decoder;
    std::vector<uint8_t> pending, unit;
    uint8_t chunk[65536];
    for (;;) {
      const ssize_t n = read(fds[0], chunk, sizeof chunk);
      if (n <= 0) break;
      pending.insert(pending.end(), chunk, chunk + n);
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 0) > 0) continue;
      // Cut at every start code (00 00 01); a unit keeps its own.
      auto decode = [&](size_t from, size_t to) {
        unit.assign(pending.begin() + static_cast<long>(from),
                    pending.begin() + static_cast<long>(to));
        if (decoder.Decode(unit)) probe.Look(decoder.Picture(), decoder.Width(), decoder.Height());
      };
      size_t begin = 0;
      for (size_t i = 3; i + 3 <= pending.size(); ++i) {
        if (pending[i] == 0 && pending[i + 1] == 0 && pending[i + 2] == 1) {
          decode(begin, i);
          begin = i;
        }
      }
      decode(begin, pending.size());
      pending.clear();
    }
    *errors = decoder.Errors();
  });
  window.SetMark(-1, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // ffmpeg starts and settles
  MoveMarks(window, probe, seconds);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  reader.join();
  close(fds[0]);
  return probe.Samples();
}

struct StageSamples {
  std::mutex lock;
  std::vector<double> grab_ms, convert_ms, encode_ms, send_ms, to_socket_ms, fresh_to_socket_ms;
};

// The observers' own bookkeeping is left out of the allocation count; the
// thread counts again once they return.
void OnStage(const VPH264Encoder::StageTimes& t, void* context) {
  counted_thread = nullptr;
  auto* s = static_cast<StageSamples*>(context);
  {
    std::lock_guard<std::mutex> lock(s->lock);
    s->convert_ms.push_back(t.convert_us / 1000.0);
    s->encode_ms.push_back(t.encode_us / 1000.0);
    s->send_ms.push_back(t.send_us / 1000.0);
    s->to_socket_ms.push_back(t.frame_age_us / 1000.0);
    if (t.new_frame) s->fresh_to_socket_ms.push_back(t.frame_age_us / 1000.0);
  }
  counted_thread = &encoder_allocations;
}

// The pipeline as the product runs it, to a device on loopback: on a still
// desktop (stages, allocations, CPU beside FFmpeg's), or with the mark moving
// every 200 ms (stages, screen change to decoded picture beside FFmpeg's).
void RunPipeline(int seconds, bool changing, PatchWindow& window) {
  device::ScreenReceiver::Options options;
  options.bind_ip = platform::LoopbackIpv4();
  options.port = 0;
  options.decode = changing;  // decoding is the device's work: left out of the still CPU run
  device::ScreenReceiver receiver(options);
  if (!receiver.Start()) return;
  MarkProbe probe;
  std::vector<uint8_t> picture;
  receiver.SetPictureCallback([&](uint64_t) {
    int w = 0, h = 0;
    if (receiver.LatestPicture(&picture, &w, &h, nullptr)) probe.Look(picture, w, h);
  });

  StageSamples samples;
  VPCaptureManager capture([](std::string* report) { return platform::OpenScreenGrabber(report); });
  capture.SetGrabObserver([&](uint32_t grab_us) {
    counted_thread = nullptr;
    {
      std::lock_guard<std::mutex> lock(samples.lock);
      samples.grab_ms.push_back(grab_us / 1000.0);
    }
    counted_thread = &capture_allocations;
  });
  VPScreenSender sender(SystemScreenClock::Instance());
  sender.SetDestination(platform::LoopbackIpv4(), receiver.Port());
  VPH264Encoder encoder(capture, sender, SystemScreenClock::Instance());
  encoder.SetStageObserver(&OnStage, &samples);
  window.SetMark(-1, 0);

  capture.StartCapture();
  encoder.StartEncoder();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // warm-up: buffers reach their sizes
  {
    std::lock_guard<std::mutex> lock(samples.lock);
    for (auto* v : {&samples.grab_ms, &samples.convert_ms, &samples.encode_ms, &samples.send_ms,
                    &samples.to_socket_ms, &samples.fresh_to_socket_ms})
      v->clear();
  }
  const uint64_t capture_allocs_before = capture_allocations.load();
  const uint64_t encoder_allocs_before = encoder_allocations.load();
  const uint64_t pictures_before = encoder.PicturesEncoded();
  const uint64_t frames_before = capture.FramesCaptured();
  const uint64_t saved_before = capture.GrabsSaved();
  const double cpu_before = CpuSeconds(RUSAGE_SELF);
  const auto start = Clock::now();
  if (changing)
    MoveMarks(window, probe, seconds);
  else
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds(RUSAGE_SELF) - cpu_before;
  const uint64_t pictures = encoder.PicturesEncoded() - pictures_before;
  const uint64_t frames = capture.FramesCaptured() - frames_before;
  const uint64_t saved = capture.GrabsSaved() - saved_before;
  const uint64_t capture_allocs = capture_allocations.load() - capture_allocs_before;
  const uint64_t encoder_allocs = encoder_allocations.load() - encoder_allocs_before;
  encoder.StopEncoder();
  capture.StopCapture();
  receiver.Stop();
  window.SetMark(-1, 0);

  std::lock_guard<std::mutex> lock(samples.lock);
  const char* phase = changing ? "changing" : "still";
  // Goals beside each stage; the capture-to-socket figures count from the
  // start of the grab to the last unit handed to the socket, for every
  // picture ("any", a frame encoded again counts from its grab) and for the
  // first picture of each captured frame ("fresh"). Captures are the grabs
  // made; grabs_saved the ones left out because nothing was drawn (capture
  // times are of grabs made only: -1 when none was made).
  std::printf(
      "{\"bench\":\"screen_stages\",\"screen\":\"%s\",\"seconds\":%.1f,\"pictures\":%lu,"
      "\"pictures_per_second\":%.1f,\"goal_pictures_per_second\":25,\"captures\":%lu,"
      "\"grabs_saved\":%lu,"
      "\"capture_ms_p50\":%.2f,\"capture_ms_p95\":%.2f,\"goal_capture_ms\":3,"
      "\"convert_ms_p50\":%.2f,\"convert_ms_p95\":%.2f,\"goal_convert_ms\":10,"
      "\"encode_ms_p50\":%.2f,\"encode_ms_p95\":%.2f,\"goal_encode_ms\":15,"
      "\"send_ms_p50\":%.3f,\"send_ms_p95\":%.3f,"
      "\"capture_to_socket_any_ms_p50\":%.1f,\"capture_to_socket_any_ms_p95\":%.1f,"
      "\"capture_to_socket_fresh_ms_p50\":%.1f,\"capture_to_socket_fresh_ms_p95\":%.1f,"
      "\"goal_capture_to_socket_ms_p95\":50,"
      "\"encoder_thread_allocations_per_picture\":%.3f,"
      "\"capture_thread_allocations_per_capture\":%.3f,"
      "\"capture_thread_allocations_per_picture\":%.3f,\"goal_allocations\":0,"
      "\"load_average\":%.1f}\n",
      phase, wall, static_cast<unsigned long>(pictures), static_cast<double>(pictures) / wall,
      static_cast<unsigned long>(frames), static_cast<unsigned long>(saved),
      Percentile(samples.grab_ms, 50),
      Percentile(samples.grab_ms, 95), Percentile(samples.convert_ms, 50),
      Percentile(samples.convert_ms, 95), Percentile(samples.encode_ms, 50),
      Percentile(samples.encode_ms, 95), Percentile(samples.send_ms, 50),
      Percentile(samples.send_ms, 95), Percentile(samples.to_socket_ms, 50),
      Percentile(samples.to_socket_ms, 95), Percentile(samples.fresh_to_socket_ms, 50),
      Percentile(samples.fresh_to_socket_ms, 95),
      pictures ? static_cast<double>(encoder_allocs) / static_cast<double>(pictures) : 0.0,
      frames ? static_cast<double>(capture_allocs) / static_cast<double>(frames) : 0.0,
      pictures ? static_cast<double>(capture_allocs) / static_cast<double>(pictures) : 0.0,
      LoadAverage());
  std::fflush(stdout);
  if (changing) {
    const std::vector<double> ours = probe.Samples();
    uint64_t ffmpeg_errors = 0;
    const std::vector<double> theirs = FfmpegChangeToDecoded(window, seconds, &ffmpeg_errors);
    std::printf("{\"bench\":\"screen_change_to_decoded\",\"samples\":%zu,\"ms_p50\":%.1f,"
                "\"ms_p95\":%.1f,\"ffmpeg_samples\":%zu,\"ffmpeg_ms_p50\":%.1f,"
                "\"ffmpeg_ms_p95\":%.1f,\"ffmpeg_decode_errors\":%lu,\"goal_ms_p95\":100,"
                "\"load_average\":%.1f}\n",
                ours.size(), Percentile(ours, 50), Percentile(ours, 95), theirs.size(),
                Percentile(theirs, 50), Percentile(theirs, 95),
                static_cast<unsigned long>(ffmpeg_errors), LoadAverage());
    return;
  }
  // CPU at 25 pictures a second on a still desktop, beside FFmpeg's.
  const Baseline ffmpeg = RunFfmpegCpu(seconds);
  std::printf(
      "{\"bench\":\"screen_cpu\",\"screen\":\"still\",\"cpu_percent_of_core\":%.1f,"
      "\"goal_cpu_percent_of_core\":60,\"cpu_ms_per_picture\":%.2f,"
      "\"ffmpeg_cpu_percent_of_core\":%.1f,\"ffmpeg_cpu_ms_per_picture\":%.2f,"
      "\"ratio_to_ffmpeg\":%.2f,\"goal_ratio\":1.0,\"ffmpeg_frames\":%d,\"load_average\":%.1f}\n",
      100.0 * cpu / wall, pictures ? 1000.0 * cpu / static_cast<double>(pictures) : 0.0,
      100.0 * ffmpeg.cpu_s / ffmpeg.wall_s,
      ffmpeg.frames ? 1000.0 * ffmpeg.cpu_s / ffmpeg.frames : 0.0,
      ffmpeg.frames && pictures
          ? (cpu / static_cast<double>(pictures)) / (ffmpeg.cpu_s / ffmpeg.frames)
          : 0.0,
      ffmpeg.frames, LoadAverage());
  std::fflush(stdout);
}

// Deblocking and CABAC: the same frames encoded with each choice at the
// default budget, the choices taking turns so that the machine's load falls
// on all alike; time per picture and bytes. Two contents: the captured patch
// window with its mark moving (a still slide), and a page of small dark
// glyph blocks scrolling up 4 rows a picture (a document being read), the
// harder of the two. The product switches a choice off only if encoding at
// 1080p exceeds 15 ms at p95 with it on.
std::vector<std::vector<uint8_t>> ScrollingPage(int pictures) {
  constexpr int w = 1920, h = 1080, kGlyphW = 8, kGlyphH = 12, kLine = 18;
  const int page_h = h + pictures * 4;
  std::vector<uint8_t> page(static_cast<size_t>(w) * page_h * 4, 0xFF);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int line = 0; line * kLine + kGlyphH < page_h; ++line) {
    for (int col = 16; col + kGlyphW < w - 16; col += kGlyphW + 2) {
      if ((next() >> 16) % 6 == 0) continue;  // a space
      const uint32_t bits = next();
      for (int y = 0; y < kGlyphH; ++y)
        for (int x = 0; x < kGlyphW; ++x)
          if ((bits >> ((y / 3) * 4 + x / 2)) & 1) {
            uint8_t* p = &page[(static_cast<size_t>(line * kLine + y) * w + col + x) * 4];
            p[0] = p[1] = p[2] = 0x20;
          }
    }
  }
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < pictures; ++i) {
    const auto first = page.begin() + static_cast<long>(static_cast<size_t>(i) * 4 * w * 4);
    frames.emplace_back(first, first + static_cast<long>(static_cast<size_t>(w) * h * 4));
  }
  return frames;
}

void CompareEntropyAndFilter(const char* content, const std::vector<std::vector<uint8_t>>& frames,
                             int width, int height) {
  struct Variant {
    const char* name;
    bool deblocking, cabac;
    H264ScreenCodec codec;
    std::vector<double> ms;      // wall time: what the loaded machine gave it
    std::vector<double> cpu_ms;  // the thread's CPU time: what it cost
    size_t bytes = 0;
  } variants[] = {{"deblock_on_cabac_on", true, true, {}, {}, {}, 0},
                  {"deblock_off", false, true, {}, {}, {}, 0},
                  {"cabac_off", true, false, {}, {}, {}, 0},
                  {"both_off", false, false, {}, {}, {}, 0}};
  for (Variant& v : variants) {
    H264ScreenCodec::Options options;
    options.deblocking = v.deblocking;
    options.cabac = v.cabac;
    if (!v.codec.Open(width, height, 0, options)) return;
  }
  std::vector<uint8_t> bytes;
  std::vector<H264ScreenCodec::Span> units;
  for (int round = 0; round < 3; ++round) {
    for (Variant& v : variants) {
      for (const auto& f : frames) {
        v.codec.Convert({f.data(), width, height});
        const auto start = Clock::now();
        const double cpu_start = ThreadCpuMs();
        v.codec.Encode(&bytes, &units);
        v.cpu_ms.push_back(ThreadCpuMs() - cpu_start);
        v.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        v.bytes += bytes.size();
      }
    }
  }
  for (Variant& v : variants) {
    std::printf("{\"bench\":\"screen_encoder_choice\",\"content\":\"%s\",\"variant\":\"%s\","
                "\"deblocking\":%s,\"cabac\":%s,\"encode_ms_p50\":%.2f,\"encode_ms_p95\":%.2f,"
                "\"encode_cpu_ms_p50\":%.2f,\"encode_cpu_ms_p95\":%.2f,"
                "\"switch_off_above_ms_p95\":15,\"kbytes_per_picture\":%.1f,"
                "\"load_average\":%.1f}\n",
                content, v.name, v.codec.Deblocking() ? "true" : "false",
                v.codec.Cabac() ? "true" : "false", Percentile(v.ms, 50), Percentile(v.ms, 95),
                Percentile(v.cpu_ms, 50), Percentile(v.cpu_ms, 95),
                static_cast<double>(v.bytes) / 1024.0 / static_cast<double>(v.ms.size()),
                LoadAverage());
  }
  std::fflush(stdout);
}

void CompareEntropyAndFilter(PatchWindow& window) {
  std::string report;
  auto grabber = platform::OpenScreenGrabber(&report);
  if (!grabber) return;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 50; ++i) {
    window.SetMark(MarkLeft(i % kMarks), kMarkWidth);
    frames.emplace_back(grabber->FrameBytes());
    grabber->Grab(frames.back().data());
  }
  window.SetMark(-1, 0);
  CompareEntropyAndFilter("patch_window", frames, grabber->Width(), grabber->Height());
  frames.clear();
  CompareEntropyAndFilter("scrolling_page", ScrollingPage(50), 1920, 1080);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs a desktop: bash scripts/with-desktop.sh %s\n", argv[0]);
    return 1;
  }
  PatchWindow window(0, 0, 1920, 1080);
  if (!window.IsShown()) return 1;
  // "choice" as a second argument runs only the deblocking/CABAC comparison.
  const bool choice_only = argc > 2 && std::strcmp(argv[2], "choice") == 0;
  if (!choice_only) {
    RunPipeline(seconds, false, window);
    RunPipeline(seconds, true, window);
  }
  CompareEntropyAndFilter(window);
  return 0;
}
