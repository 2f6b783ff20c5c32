/*
 * Turns the plain-C slide exports into questions and actions on one SlideApp, serialised by a
 * recursive lock. Each export opens a Scope, so the outermost export starts and ends with an empty
 * cache, while nested exports share what was already asked. Presentation() and Show() cache each
 * office answer, including failures, until Acted() clears them after a call that changes the show.
 * The identity cache is separate: StartSlideShow fills it, and it lasts until StopSlideShow or
 * ResetUUID clears it.
 */
#include "slide_bridge.h"

// Crypto++ only declares CryptoPP::Weak::MD5 when this macro is defined before its header is
// included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/debug_log.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;
// Ticks are 100 ns each. For example, a file written at the 1970 epoch gets 11644473600 * 10000000
// = 116444736000000000 ticks.
constexpr int64_t kTicksPerSecond = 10000000LL;

// Truncates to kSlideIdentityBytes - 1 characters and always writes the terminator. A null out is
// ignored.
void CopyIdentity(const std::string& identity, char* out) {
  if (out == nullptr) return;
  size_t n = std::min(identity.size(), static_cast<size_t>(kSlideIdentityBytes - 1));
  std::memcpy(out, identity.data(), n);
  out[n] = '\0';
}

// Used only to skip thumbnails that an earlier call already exported.
bool FileReadable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

}  // namespace

// Null sinks are replaced, so log_ and clock_ can be called without checks.
SlideBridge::SlideBridge(SlideApp& app, LogSink log, Clock clock)
    : app_(app), log_(std::move(log)), clock_(std::move(clock)) {
  if (!log_) log_ = [](std::string_view line) { VPLogText(line); };
  if (!clock_) clock_ = &SlideBridge::SystemTicks;
}

void SlideBridge::Log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // Lines longer than 1023 characters are cut off, never overrun.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log_(line);
}

// hold_ is initialised before the body runs, so depth_ and the cache are only touched under the
// lock. depth_ counts nesting on the one thread that owns the recursive lock.
SlideBridge::Scope::Scope(SlideBridge& bridge) : bridge_(bridge), hold_(bridge.lock_) {
  if (bridge_.depth_++ == 0) bridge_.Forget();
}

SlideBridge::Scope::~Scope() {
  // The body runs before hold_ is destroyed, so the final Forget also happens under the lock.
  if (--bridge_.depth_ == 0) bridge_.Forget();
}

void SlideBridge::Forget() {
  seen_presentation_.reset();
  seen_slides_.reset();
  seen_show_.reset();
}

// Returns the action's result unchanged. Wrapping an action in it means the next Show() or
// Presentation() asks the office again.
int SlideBridge::Acted(int result) {
  Forget();
  return result;
}

namespace {

// The office's answer kept in seen, asked through read the first time.
template <typename Facts, typename Read>
int Remembered(std::optional<std::pair<int, Facts>>& seen, Facts* facts, Read read) {
  // A failed answer is cached too, so a failing question is asked at most once per outermost
  // export.
  if (!seen) {
    Facts answer;
    int result = read(&answer);
    seen.emplace(result, answer);
  }
  // facts is written only on success; otherwise the caller's struct is left as it was.
  if (seen->first == kSlideOk) *facts = seen->second;
  return seen->first;
}

}  // namespace

int SlideBridge::Presentation(PresentationFacts* facts, PresentationDetail detail) {
  // The kWithSlides answer also holds the name fields, so once it exists it serves kName questions
  // too. A kName answer never fills seen_slides_.
  if (detail == PresentationDetail::kWithSlides || seen_slides_) {
    return Remembered(seen_slides_, facts, [this](PresentationFacts* out) {
      return app_.GetPresentation(out, PresentationDetail::kWithSlides);
    });
  }
  return Remembered(seen_presentation_, facts, [this](PresentationFacts* out) {
    return app_.GetPresentation(out, PresentationDetail::kName);
  });
}

int SlideBridge::Show(ShowFacts* facts) {
  return Remembered(seen_show_, facts, [this](ShowFacts* out) { return app_.GetShow(out); });
}

bool SlideBridge::Retain() {
  if (app_.IsInstalled()) return true;
  // Logged only when the office is not installed.
  Log("msppt.dll RetainAppDispatch() error");
  return false;
}

int SlideBridge::StartSlideShow() {
  Scope scope(*this);
  if (!Retain()) return -1;
  Log("msppt.dll StartSlideShow() begin");
  // A running show answers both questions at once (it has a presentation):
  // the steps, which start here, then cost the office one question less.
  int running = GetIsFullScreen();
  // Already in a show: it only leaves black and keeps or creates the identity, without asking
  // about the presentation.
  if (running == 1) {
    Log("处于播放状态");
    SetBlackScreen(0);
    // The identity stays the one the show started with, as the identity
    // export answers while a show runs.
    if (identity_cache_.empty()) ComputeIdentity(&identity_cache_);
    return 0;
  }
  PresentationFacts facts;
  int result = Presentation(&facts);
  // Passes on the office's code, e.g. kNoActivePresentation, rather than -1.
  if (result != kSlideOk) {
    Log("OLE Error:%d -- %s", result, "no active presentation");
    return result;
  }
  if (running < 0) {
    Log("获取播放状态error =%d", running);
    return -1;
  }
  Log("未处于播放状态");
  // Computed before StartShow, so the identity comes from the presentation as it stood before the
  // show began.
  ComputeIdentity(&identity_cache_);
  // The ActivateShow result below is ignored; only the start itself decides the return value.
  if (Acted(app_.StartShow()) != kSlideOk) {
    Log("OLE Error:%d -- %s", -1, "the slide show did not start");
    return -1;
  }
  Acted(app_.ActivateShow());
  Log("msppt.dll StartSlideShow() end");
  return 0;
}

int SlideBridge::StopSlideShow() {
  Scope scope(*this);
  if (!Retain()) return -1;
  Log("msppt.dll StopSlideShow() begin");
  ShowFacts show;
  int result = Show(&show) == kSlideOk && Acted(app_.EndShow()) == kSlideOk ? 0 : -1;
  if (result != 0) Log("OLE Error:%d -- %s", -1, "no slide show to end");
  // Cleared even when ending failed, so the next start computes a fresh identity.
  identity_cache_.clear();
  Log("msppt.dll StopSlideShow() end");
  return result;
}

int SlideBridge::StepShow(Step step, int page, const char* name) {
  Scope scope(*this);
  if (!Retain()) return -1;
  if (step == Step::kJump)
    Log("msppt.dll JumpToSlide() begin Jump_page =%d", page);
  else
    Log("msppt.dll %s() begin", name);
  // Steps start a show first; -2 tells that failure apart from a failed move (-1).
  if (StartSlideShow() < 0) return -2;
  ShowFacts show;
  int result = Show(&show);
  if (result == kSlideOk) {
    switch (step) {
      case Step::kNext:
        result = Acted(app_.Next());
        break;
      case Step::kPrevious:
        result = Acted(app_.Previous());
        break;
      case Step::kJump:
        // page is 1-based. For example, page 3 of 10 becomes GotoSlide(2), while page 0 or 11
        // fails without asking the office.
        result = page >= 1 && page <= show.count ? Acted(app_.GotoSlide(page - 1)) : kSlideFailed;
        break;
    }
  }
  // The cache was cleared by Acted, so this reads the new position. For example, Next from index 2
  // reads index 3 and returns 4.
  if (result == kSlideOk) result = Show(&show);
  if (result != kSlideOk) {
    Log("OLE Error:%d -- %s", -1, "the slide show did not move");
    return -1;
  }
  last_show_position_ = show.index + 1;
  Log("msppt.dll %s() end LastShowNumber =%d", name, last_show_position_);
  return last_show_position_;
}

int SlideBridge::NextSlide() { return StepShow(Step::kNext, 0, "NextSlide"); }
int SlideBridge::PrevSlide() { return StepShow(Step::kPrevious, 0, "PrevSlide"); }
int SlideBridge::JumpToSlide(int page) { return StepShow(Step::kJump, page, "JumpToSlide"); }

int SlideBridge::SetBlackScreen(int black) {
  Scope scope(*this);
  if (!Retain()) return -1;
  Log("msppt.dll SetBlackScreen() begin");
  // Only the low byte counts: black = 256 is treated as 0 and leaves black.
  if ((black & 0xFF) != 0) {
    if (Acted(app_.SetBlack(true)) != kSlideOk)
      Log("OLE Error:%d -- %s", -1, "no slide show to black");
  } else if (GetIsBlackScreen() == 1) {
    Acted(app_.ActivateShow());
    if (Acted(app_.SetBlack(false)) != kSlideOk)
      Log("OLE Error:%d -- %s", -1, "the show did not resume");
  }
  Log("msppt.dll SetBlackScreen() end");
  return 0;
}

int SlideBridge::GetSlideCount() {
  Scope scope(*this);
  if (!Retain()) return -1;
  Log("msppt.dll GetSlideCount() begin");
  ShowFacts show;
  // No running show gives 0, not an error.
  int count = Show(&show) == kSlideOk ? show.count : 0;
  Log("msppt.dll GetSlideCount() end TotalPage=%d", count);
  return count;
}

int SlideBridge::GetCurrentSlideNum() {
  Scope scope(*this);
  if (!Retain()) return -1;
  Log("msppt.dll GetCurrentSlideNum() begin");
  int page = 1;
  ShowFacts show;
  // GetIsFullScreen has already cached the show, so Show() here asks the office no second time.
  // Without a show the answer is 1.
  if (GetIsFullScreen() == 1 && Show(&show) == kSlideOk) page = show.index + 1;
  Log("msppt.dll GetCurrentSlideNum() end page=%d", page);
  return page;
}

int SlideBridge::GetFileName(char16_t* name) {
  Scope scope(*this);
  // Skips Retain, so a missing office is not logged. Without a presentation the caller gets an
  // empty string.
  if (!app_.IsInstalled()) return -1;
  PresentationFacts facts;
  std::u16string text;
  if (Presentation(&facts) == kSlideOk) text = platform::Utf8ToUtf16(facts.name);
  if (name != nullptr) {
    // Truncated to kSlideNameChars - 1 UTF-16 units, then terminated.
    size_t n = std::min(text.size(), static_cast<size_t>(kSlideNameChars - 1));
    std::copy_n(text.begin(), n, name);
    name[n] = u'\0';
  }
  return 0;
}

int SlideBridge::GetIsFullScreen() {
  Scope scope(*this);
  if (!Retain()) return -1;
  Log("msppt.dll GetIsFullScreen() begin");
  ShowFacts show;
  int result = Show(&show) == kSlideOk ? 1 : 0;
  if (result == 1) Log("当前处于播放状态");
  Log("msppt.dll GetIsFullScreen() end result=%d", result);
  return result;
}

int SlideBridge::GetIsBlackScreen() {
  Scope scope(*this);
  if (!Retain()) return -1;
  Log("msppt.dll GetIsBlackScreen() begin");
  ShowFacts show;
  // -1 when no show runs, so callers can tell that case from "not black".
  int result = Show(&show) == kSlideOk ? (show.black ? 1 : 0) : -1;
  Log("msppt.dll GetIsBlackScreen() end mResult=%d", result);
  return result;
}

int SlideBridge::ComputeIdentity(std::string* identity) {
  PresentationFacts facts;
  if (Presentation(&facts) != kSlideOk) {
    identity->clear();
    return -1;
  }
  std::string text;
  int64_t ticks = 0;
  // Only a saved, unmodified file gets a stable identity from its path and last-write time.
  // Otherwise the text is empty and the time is now, so each call yields a new identity.
  if (!facts.modified && !facts.full_name.empty()) {
    text = facts.full_name;
    // If stat fails, the path is kept but paired with the current time.
    if (!FileTicks(facts.full_name, &ticks)) ticks = clock_();
  } else {
    ticks = clock_();
  }
  *identity = IdentityOf(text, ticks);
  return 0;
}

int SlideBridge::GetSlideShowUID(char* identity) {
  Scope scope(*this);
  if (!Retain()) return -1;
  Log("msppt.dll GetSlideShowUID() begin");
  // The cached identity is used only while a show runs. Otherwise a fresh one is computed and not
  // stored.
  if (GetIsFullScreen() == 1 && !identity_cache_.empty()) {
    CopyIdentity(identity_cache_, identity);
    Log("msppt.dll GetSlideShowUID() end");
    return 0;
  }
  std::string computed;
  int result = ComputeIdentity(&computed);
  CopyIdentity(computed, identity);
  Log("msppt.dll GetSlideShowUID() end");
  return result;
}

int SlideBridge::ResetUUID() {
  Scope scope(*this);
  identity_cache_.clear();
  return 1;
}

int SlideBridge::GetSlideAspectRadio(double* ratio) {
  Scope scope(*this);
  if (!Retain()) return -1;
  Log("msppt.dll GetSlideAspectRadio() begin");
  PresentationFacts facts;
  if (Presentation(&facts, PresentationDetail::kWithSlides) != kSlideOk ||
      facts.slide_height <= 0 || facts.slide_width <= 0) {
    Log("OLE Error:%d -- %s", -1, "no slide size");
    return -1;
  }
  // For example, 28 x 15.75 gives 1.777.
  if (ratio != nullptr) *ratio = facts.slide_width / facts.slide_height;
  Log("msppt.dll GetSlideAspectRadio() end");
  return 0;
}

int SlideBridge::ExtractSlideThumbnails(const char16_t* folder, int page, int width, int height,
                                        char* identity, int* size) {
  Scope scope(*this);
  if (!Retain()) return -1;
  Log("msppt.dll ExtractSlideThumbnails() begin");
  PresentationFacts facts;
  double ratio = 0;
  // The nested GetSlideAspectRadio reuses seen_slides_ from this call instead of asking the office
  // again.
  if (folder == nullptr || Presentation(&facts, PresentationDetail::kWithSlides) != kSlideOk ||
      GetSlideAspectRadio(&ratio) != 0) {
    Log("OLE Error:%d -- %s", -1, "no presentation to export");
    return -1;
  }
  // Missing sides follow the slide ratio. At 16:9, 0x0 becomes 1280x720 and width 1920 with height
  // 0 becomes 1920x1080.
  if (width == 0) {
    if (height == 0) height = 720;
    width = static_cast<int>(height * ratio);
  }
  if (height == 0) height = static_cast<int>(width / ratio);
  // The size comes from a device: an image of any size would be made on request.
  if (width < 1 || height < 1 || width > kMaxThumbnailSide || height > kMaxThumbnailSide) {
    Log("OLE Error:%d -- thumbnail size %dx%d refused", -1, width, height);
    return -1;
  }
  std::string id;
  char id_buffer[kSlideIdentityBytes] = {};
  if (GetSlideShowUID(id_buffer) != 0) return -1;
  id = id_buffer;
  std::string presentation_folder = platform::Utf16ToUtf8(folder) + id + "/";
  if (!platform::CreateFolderTree(presentation_folder)) {
    Log("OLE Error:%d -- cannot create %s", -1, presentation_folder.c_str());
    return -1;
  }
  // page 0 exports every slide. A negative page skips the loop and still returns 0.
  int first = page == 0 ? 1 : page;
  int last = page == 0 ? facts.slide_count : page;
  if (page > facts.slide_count) {
    Log("OLE Error:%d -- no slide %d", -1, page);
    return -1;
  }
  for (int i = first; page >= 0 && i <= last; ++i) {
    char file[64];
    // For example, slide 3 at 1280x720 becomes "0003_1280w_720h.jpg".
    snprintf(file, sizeof file, "%04d_%dw_%dh.jpg", i, width, height);
    std::string path = presentation_folder + file;
    if (FileReadable(path)) continue;
    if (app_.ExportSlide(i - 1, path, width, height) != kSlideOk) {
      Log("OLE Error:%d -- export of slide %d failed", -1, i);
      return -1;
    }
  }
  // Height goes in the high 16 bits and width in the low 16. 720x1280 packs to 47187200, and
  // kMaxThumbnailSide keeps both sides within 16 bits.
  if (size != nullptr)
    *size = static_cast<int>((static_cast<uint32_t>(height) << 16) |
                             (static_cast<uint32_t>(width) & 0xFFFF));
  CopyIdentity(id, identity);
  Log("msppt.dll ExtractSlideThumbnails() end");
  return 0;
}

int SlideBridge::ActiveSlideShowWindow() {
  Scope scope(*this);
  if (!app_.IsInstalled()) return -1;
  return Acted(app_.ActivateShow()) == kSlideOk ? 0 : -1;
}

int SlideBridge::DrawLine(int x1, int y1, int x2, int y2) {
  (void)x1, (void)y1, (void)x2, (void)y2;
  Scope scope(*this);
  if (!app_.IsInstalled()) return -1;
  // The office's show draws with its pen only where the pointer goes; it has
  // no call that draws a line between two points.
  Log("DrawLine: the slide show has no line drawing call");
  // Always fails while the office is installed; the coordinates are never used.
  return -1;
}

int SlideBridge::TestMethod() {
  int left, top, right, bottom;
  // Only the result is returned; the rectangle itself is discarded.
  return GetSlideShowWindowRect(&left, &top, &right, &bottom);
}

int SlideBridge::GetSlideShowWindowRect(int* left, int* top, int* right, int* bottom) {
  Scope scope(*this);
  if (!app_.IsInstalled()) return -1;
  ShowWindowArea area;
  // The outputs are written only when the office answers.
  if (app_.GetShowWindow(&area) != kSlideOk) return -1;
  *left = area.left;
  *top = area.top;
  *right = area.right;
  *bottom = area.bottom;
  return 0;
}

std::string SlideBridge::IdentityOf(const std::string& text, int64_t ticks) {
  char time_text[32];
  // Each half is printed as a signed 32-bit number, so a low half of 0x80000000 prints as
  // -2147483648.
  snprintf(time_text, sizeof time_text, "%d%d",
           static_cast<int32_t>(static_cast<uint64_t>(ticks) >> 32),
           static_cast<int32_t>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu));
  std::string message = text + time_text;
  CryptoPP::Weak::MD5 md5;
  uint8_t digest[CryptoPP::Weak::MD5::DIGESTSIZE];
  md5.CalculateDigest(digest, reinterpret_cast<const uint8_t*>(message.data()), message.size());
  std::string hex;
  for (uint8_t byte : digest) {
    char two[3];
    // The 16-byte digest becomes 32 lower-case hex digits.
    snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

bool SlideBridge::FileTicks(const std::string& path, int64_t* ticks) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  *ticks = (static_cast<int64_t>(info.st_mtim.tv_sec) + kEpochDifference) * kTicksPerSecond +
           info.st_mtim.tv_nsec / 100;
  return true;
}

int64_t SlideBridge::SystemTicks() {
  auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  int64_t hundred_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() / 100;
  // Shifts from the 1970 epoch to 1601, matching FileTicks.
  return hundred_ns + kEpochDifference * kTicksPerSecond;
}
