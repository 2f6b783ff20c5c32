/*
 * Builds presenter commands as JSON objects tagged with this object's increasing seq and sends
 * them over the device's TCP channel. Replies and event reports are then found in the device's
 * received messages by act, cmd, seq and status. Thumbnails come through a FileClient in two
 * steps, a download request followed by the fetch. Describe turns status, presentation and
 * slide-size messages into one readable line.
 */
#include "slide_remote.h"

#include <cstdio>

#include "common/device_json.h"
#include "common/device_protocol.h"
#include "file_client.h"

namespace {
constexpr int kCmdStatus = 20;
}  // namespace

int SlideRemote::Send(int cmd, Json::Value fields) {
  // The seq is taken before sending, so a failed send still uses up its number; the first command
  // gets 1.
  const int seq = next_seq_++;
  Json::Value message = MakeCommand(kActPresenter, cmd);
  // The caller's fields are copied first and seq is written after, so a "seq" in fields is
  // overwritten.
  for (const std::string& name : fields.getMemberNames()) message[name] = fields[name];
  message["seq"] = seq;
  return device_.SendJson(message, DeviceChannel::Tcp) == 0 ? seq : -1;
}

int SlideRemote::Start(int start_page) {
  Json::Value fields(Json::objectValue);
  // A start page of 0 or less leaves "startpage" out of the command entirely.
  if (start_page > 0) fields["startpage"] = start_page;
  return Send(0, fields);
}
int SlideRemote::Stop() { return Send(1); }
int SlideRemote::Previous() { return Send(2); }
int SlideRemote::Next() { return Send(3); }
int SlideRemote::GoTo(int slide) {
  Json::Value fields(Json::objectValue);
  fields["slide"] = slide;
  return Send(4, fields);
}
int SlideRemote::Black(bool on) {
  Json::Value fields(Json::objectValue);
  fields["state"] = on ? 1 : 0;
  return Send(5, fields);
}
int SlideRemote::Activate() {
  Json::Value fields(Json::objectValue);
  fields["state"] = 1;
  return Send(6, fields);
}
int SlideRemote::Thumbnails() { return Send(8); }

std::optional<Json::Value> SlideRemote::WaitReply(int cmd, int seq, uint32_t timeout_ms,
                                                  size_t from_index) {
  auto found = device_.WaitFor(
      [cmd, seq](const ReceivedMessage& m) {
        // All three must match, so a reply to an earlier command with the same cmd but another seq
        // is passed over.
        return JsonInt(m.json, "act") == kActPresenter && JsonInt(m.json, "cmd") == cmd &&
               JsonInt(m.json, "seq") == seq;
      },
      timeout_ms, from_index);
  if (!found) return std::nullopt;
  return found->json;
}

std::optional<Json::Value> SlideRemote::WaitEvent(int status, uint32_t timeout_ms,
                                                  size_t from_index, size_t* found_index) {
  auto found = device_.WaitFor(
      [status](const ReceivedMessage& m) {
        // Event reports are told apart from replies by seq kEventSeq, and only the asked status
        // matches.
        return JsonInt(m.json, "act") == kActPresenter && JsonInt(m.json, "cmd") == kCmdStatus &&
               JsonInt(m.json, "seq") == kEventSeq && JsonInt(m.json, "status") == status;
      },
      timeout_ms, from_index, found_index);
  if (!found) return std::nullopt;
  return found->json;
}

int64_t SlideRemote::DownloadThumbnail(const std::string& identity, int page, int width,
                                       int height, const std::string& local_path) {
  char name[64];
  // For example, identity "abc" and page 3 give "abc/0003"; snprintf cuts longer text at 63
  // characters.
  std::snprintf(name, sizeof name, "%s/%04d", identity.c_str(), page);
  char size[64];
  // For example, 320 by 180 gives "width=320;height=180", passed both to the request and to the
  // fetch.
  std::snprintf(size, sizeof size, "width=%d;height=%d", width, height);
  device::FileClient files(device_);
  std::optional<Json::Value> answer = files.RequestDownload(name, 0, size, kSlideImageUid);
  // Without an answer, or with a filesize of 0 or less, nothing is fetched and 0 is returned.
  if (!answer || JsonInt(*answer, "filesize") <= 0) return 0;
  return files.FetchFile(name, 0, local_path, kSlideImageUid, size);
}

std::string SlideRemote::Describe(const Json::Value& message) {
  char line[512];
  const int cmd = JsonInt(message, "cmd");
  if (cmd == kCmdStatus) {
    // Indexed by status; 3 and 4 have no name here, and a status outside 0 to 7 also shows "?".
    static const char* kStates[] = {"stopped",
                                    "running",
                                    "black",
                                    "?",
                                    "?",
                                    "slide changed at the PC",
                                    "show began at the PC",
                                    "show ended at the PC"};
    const int status = JsonInt(message, "status");
    // A seq of kEventSeq marks the message as a report rather than a reply to a command.
    std::snprintf(line, sizeof line, "slides: %s, page %d of %d, \"%s\" %s, errorCode %d%s",
                  status >= 0 && status <= 7 ? kStates[status] : "?",
                  JsonInt(message, "currentPage"), JsonInt(message, "totalPage"),
                  JsonString(message, "name").c_str(), JsonString(message, "fuid").c_str(),
                  JsonInt(message, "errorCode"),
                  JsonInt(message, "seq") == kEventSeq ? " (report)" : "");
  } else if (cmd == 21) {
    std::snprintf(line, sizeof line, "slides: \"%s\" %s, %d slides, thumbnails %dx%d",
                  JsonString(message, "name").c_str(), JsonString(message, "fuid").c_str(),
                  JsonInt(message, "totalPage"), JsonInt(message, "width"),
                  JsonInt(message, "height"));
  } else if (cmd == 22) {
    std::snprintf(line, sizeof line, "slides: the slide covers %dx%d pixels",
                  JsonInt(message, "width"), JsonInt(message, "height"));
  } else {
    // Any other cmd falls back to the message's generic JSON text.
    return DeviceJsonText(message);
  }
  return line;
}
