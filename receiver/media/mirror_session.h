// One mirror session, from the start command to the stop: SDL's video for
// the session, the two windows, the decoder, the chunk and picture queues
// with their byte budgets, and the session's four threads:
//   WindowThread   creates the windows, then holds them until the stop;
//   DecodeThread   chunk queue -> decoder -> picture queue;
//   RenderThread   owns renderers and textures, the only thread that draws;
//   EventThread    reads SDL's event queue; a window's close box becomes a
//                  stop request.
// Open starts them in that order; Stop aborts the queues and budgets and
// joins them in the reverse order, then closes the decoder, destroys the
// windows and ends SDL's video. Nothing is detached: a stop while the decoder
// works on a huge picture waits until that picture is done, and frees
// nothing a thread still uses.
//
// SDL's video lives only as long as a session: an idle receiver holds no
// display connection, and the screen saver is held off only while a
// device's screen is shown (SDL holds it off while its video runs).
//
// Stream readers may hold the session after Stop (through a shared
// pointer): their pushes then return 0 at once, and the queues are freed
// with the last holder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "byte_budget.h"
#include "encoded_chunk.h"
#include "mirror_decoder.h"
#include "platform/sync.h"

struct SDL_Window;
class DisplayProbe;

class MirrorSession {
 public:
  // Bytes of chunks allowed to wait for the decoder: 500 chunks of up to
  // 4 MiB each would otherwise let a device fill 2 GiB. Readers wait at the
  // budget as they wait at a full queue.
  static constexpr size_t kChunkByteBudget = 64u << 20;
  static constexpr uint32_t kWindowsReadyTimeoutMs = 10000;

  struct Options {
    int32_t width = 1280;
    int32_t height = 720;
    const std::atomic<int32_t>* rotation = nullptr;  // read at each picture
    DisplayProbe* probe = nullptr;
    std::function<void()> on_window_closed;  // called on EventThread
  };

  explicit MirrorSession(Options options);
  MirrorSession(const MirrorSession&) = delete;
  MirrorSession& operator=(const MirrorSession&) = delete;
  ~MirrorSession() { Stop(); }

  // Starts SDL's video, the decoder, the windows, the renderer and the
  // threads. False when any of them fails; everything opened is undone.
  bool Open();
  // Waits for the threads and frees the session's resources; idempotent.
  void Stop();

  // Stream readers: waits while the queue is full or its bytes are over the
  // budget. 1 when taken; 0 when the session is stopped (the chunk is freed).
  int PushChunk(std::unique_ptr<EncodedChunk> chunk);

 private:
  void WindowThread();
  void DecodeThread();
  void RenderThread();
  void EventThread();
  bool CreateWindows();
  void DestroyWindows();
  int32_t Rotation() const;

  const Options options_;
  std::atomic<bool> running_{false};
  bool video_started_ = false;

  ChunkQueue chunks_{kMirrorQueueCapacity};
  PictureQueue pictures_{kMirrorQueueCapacity};
  ByteBudget chunk_budget_{kChunkByteBudget};
  MirrorDecoder decoder_;

  SDL_Window* landscape_window_ = nullptr;
  SDL_Window* portrait_window_ = nullptr;
  platform::Event windows_ready_{false};
  platform::Event renderer_ready_{false};
  platform::Event windows_release_{true};
  std::atomic<bool> creation_result_{true};

  std::thread window_thread_;
  std::thread decode_thread_;
  std::thread render_thread_;
  std::thread event_thread_;
};
