// vpscreen: watch the PC's screen without a phone. Finds the receiver (by
// broadcast or at a given address), pairs, asks for the PC's screen (act 3
// cmd 0), receives the H.264 stream on TCP 7993 as a device does, shows it in
// a window (fitted, black bars where the shapes differ), and reports its
// bandwidth and bit rate by itself. Closing the window, Escape, Ctrl+C or
// --seconds end it: the mirroring is stopped and the device disconnects.
// Exit status 0, 1 when no receiver, pairing or window could be had, 2 for
// bad arguments.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/device_json.h"
#include "device_emulator.h"
#include "screen_receiver.h"
#include "screen_reports.h"
#include "tool_pairing.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: vpscreen [--receiver ADDRESS | --broadcast ADDRESS] [--password TEXT]\n"
               "                [--name NAME] [--save FILE.h264] [--no-window] [--seconds N]\n"
               "                [--max-bandwidth KBPS]\n"
               "  --receiver       the receiver's IPv4 address (discovery is sent there)\n"
               "  --broadcast      where discovery is broadcast (default 255.255.255.255)\n"
               "  --save           also write the stream to FILE.h264 (plays with ffplay)\n"
               "  --no-window      no window: only receive (and save)\n"
               "  --seconds        stop after N seconds (default: until closed or Ctrl+C)\n"
               "  --max-bandwidth  report at most this many KB/s, as a slower link would\n");
}

struct Arguments {
  device::PairingArguments pairing;
  std::string save;
  bool window = true;
  int seconds = 0;
  uint64_t max_bandwidth_kbps = 0;
};

// Each key except --no-window takes the following argument as its value. A key given last without
// a value makes parsing fail.
bool Parse(int argc, char** argv, Arguments* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    if (key == "--no-window") {
      args->window = false;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (device::ParsePairingArgument(key, value, &args->pairing)) continue;
    // atoi gives 0 for text that is not a number, which means running until closed; a negative
    // count is rejected below.
    if (key == "--save") args->save = value;
    else if (key == "--seconds") args->seconds = std::atoi(value.c_str());
    else if (key == "--max-bandwidth")
      args->max_bandwidth_kbps = std::strtoull(value.c_str(), nullptr, 10);
    else return false;
  }
  return args->seconds >= 0;
}

// The window and the newest picture in it.
class ScreenWindow {
 public:
  // Destroys the SDL objects in reverse order of creation, each only if it was made. The video
  // subsystem is quit only when its start succeeded.
  ~ScreenWindow() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Open() {
    // SDL_InitSubSystem returns 0 on success.
    video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!video_) return false;
    window_ = SDL_CreateWindow("vpscreen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960,
                               540, SDL_WINDOW_RESIZABLE);
    // The renderer is created only when the window exists, so a failed window also makes Open
    // return false. The destructor still frees whatever was made.
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) return false;
    // The first draw clears the new window to black before any picture arrives.
    Draw();
    return true;
  }

  // Shows a packed BGRA picture; the texture follows the picture's size.
  void Show(const std::vector<uint8_t>& bgra, int width, int height) {
    // The texture is rebuilt only when the size changes, for example when 1920x1080 pictures give
    // way to 1280x720 ones.
    if (!texture_ || width != width_ || height != height_) {
      if (texture_) SDL_DestroyTexture(texture_);
      // ARGB8888 is a packed 32-bit format whose bytes in memory are B, G, R, A on little-endian
      // machines, matching the packed BGRA buffer.
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, width, height);
      width_ = width;
      height_ = height;
      // Fitted without distortion; the renderer fills the rest black.
      SDL_RenderSetLogicalSize(renderer_, width, height);
    }
    if (!texture_) return;
    // The pitch is width * 4 because the picture is packed, four bytes a pixel with no row
    // padding.
    SDL_UpdateTexture(texture_, nullptr, bgra.data(), width * 4);
    Draw();
  }

  void Draw() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Null rectangles stretch the texture over the logical size set in Show, so the fit keeps the
    // picture's shape.
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

 private:
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0, height_ = 0;
};

// True while the window is wanted: not closed, no Escape.
bool HandleEvents(ScreenWindow& window, uint32_t wait_ms) {
  SDL_Event event;
  // Blocks up to wait_ms for a first event; a time-out means the window is still wanted. The loop
  // below then drains every queued event.
  if (!SDL_WaitEventTimeout(&event, static_cast<int>(wait_ms))) return true;
  do {
    if (event.type == SDL_QUIT) return false;
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) return false;
    // Redrawing on exposure repaints the last picture after the window was covered or resized.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
      window.Draw();
  } while (SDL_PollEvent(&event));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!Parse(argc, argv, &args)) {
    Usage();
    return 2;
  }
  // The window is opened before pairing, so a missing display fails before the receiver is
  // contacted.
  ScreenWindow window;
  if (args.window && !window.Open()) {
    std::fprintf(stderr, "vpscreen: no window (%s); --no-window only receives\n", SDL_GetError());
    return 1;
  }
  DeviceEmulator device(args.pairing.device);
  const std::optional<ReceivedMessage> found =
      device::StartAndPair(device, args.pairing, "vpscreen");
  if (!found) return 1;
  std::printf("paired with \"%s\" at %s\n", JsonString(found->json, "name").c_str(),
              device.Receiver().c_str());

  device::ScreenReceiver::Options options;
  options.save_path = args.save;
  // Decoding is asked for only when there is a window to show pictures in.
  options.decode = args.window;
  device::ScreenReceiver stream(options);
  if (!device.StartScreenReceiver(&stream)) {
    std::fprintf(stderr, "vpscreen: TCP 7993 is taken on this machine\n");
    return 1;
  }
  device.EchoTimestampsOf(&stream);
  device::ScreenReports::Options report_options;
  report_options.max_bandwidth_kbps = args.max_bandwidth_kbps;
  device::ScreenReports reports(device, stream, report_options);
  // The reports object is built before the start is sent but started only after it succeeded, so
  // the bandwidth test runs once mirroring was requested.
  if (device.StartScreenMirroring() != 0) {
    std::fprintf(stderr, "vpscreen: the start could not be sent\n");
    return 1;
  }
  reports.Start();
  std::printf("receiving the PC's screen; %s\n",
              args.window ? "close the window or press Escape to stop" : "Ctrl+C stops");
  std::fflush(stdout);

  // With seconds 0 this deadline is never checked, because the loop condition tests seconds == 0
  // first.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(args.seconds);
  uint64_t shown = 0;
  std::vector<uint8_t> picture;
  // A line every few seconds, so that a run without a window shows progress too.
  constexpr auto kStatusEvery = std::chrono::seconds(5);
  auto next_status = std::chrono::steady_clock::now() + kStatusEvery;
  uint64_t status_units = 0, status_bytes = 0;
  // The loop ends on Ctrl+C or SIGTERM, on reaching the deadline, or below when the window is
  // closed or Escape is pressed.
  while (!device::Interrupted() && (args.seconds == 0 || std::chrono::steady_clock::now() < until)) {
    if (std::chrono::steady_clock::now() >= next_status) {
      const uint64_t units = stream.VideoUnits(), bytes = stream.BytesReceived();
      // Rates are over the fixed five seconds; for example, 2,621,440 new bytes give 2621440 /
      // 1024 / 5 = 512 KB/s.
      std::printf("last 5 s: %lu units, %lu KB/s; %lu decode errors\n",
                  static_cast<unsigned long>(units - status_units),
                  static_cast<unsigned long>((bytes - status_bytes) / 1024 / 5),
                  static_cast<unsigned long>(stream.DecodeErrors()));
      std::fflush(stdout);
      status_units = units;
      status_bytes = bytes;
      // Advancing from the previous due time rather than from now keeps the lines on a steady
      // five-second beat.
      next_status += kStatusEvery;
    }
    if (!args.window) {
      // Without a window there are no events to wait on, so the loop polls every 100 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (!HandleEvents(window, 20)) break;
    int width = 0, height = 0;
    uint64_t index = 0;
    // Comparing the stream's picture count with the index last shown avoids copying a picture when
    // nothing new arrived.
    if (stream.Pictures() != shown && stream.LatestPicture(&picture, &width, &height, &index)) {
      window.Show(picture, width, height);
      shown = index;
    }
  }

  // Shutdown order: the receiver is asked to stop mirroring first, then the report thread ends
  // (possibly waiting out the bandwidth test), then the stream, and the device disconnects last.
  device.StopScreenMirroring();
  reports.Stop();
  stream.Stop();
  device.Disconnect();
  device.Stop();
  // The two %s fields print ", saved to " and the path only when saving; otherwise both are empty.
  std::printf("%lu pictures, %lu units, %lu bytes, %lu decode errors%s%s; bandwidth reported %lu "
              "KB/s\n",
              static_cast<unsigned long>(stream.Pictures()),
              static_cast<unsigned long>(stream.VideoUnits()),
              static_cast<unsigned long>(stream.BytesReceived()),
              static_cast<unsigned long>(stream.DecodeErrors()),
              args.save.empty() ? "" : ", saved to ", args.save.c_str(),
              static_cast<unsigned long>(reports.ReportedBandwidthKBps()));
  return 0;
}
