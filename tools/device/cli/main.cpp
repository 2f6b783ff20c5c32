// vpdevice: try a receiver without a phone. Finds the receiver (by broadcast
// or at a given address), pairs with it, stays paired printing every message
// it receives, and says goodbye when interrupted or after --seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "annotation_pen.h"
#include "common/device_json.h"
#include "device_emulator.h"
#include "file_client.h"
#include "mirror_source.h"
#include "input_sender.h"
#include "slide_remote.h"
#include "tool_pairing.h"
#include "platform/socket.h"

namespace {

// Printed when Parse fails; main then exits with status 2 without touching the network.
void Usage() {
  std::fprintf(stderr,
               "usage: vpdevice [--receiver ADDRESS | --broadcast ADDRESS] [--password TEXT]\n"
               "                [--name NAME] [--uid UID] [--seconds N]\n"
               "                [--pointer CODE:V1:V2] [--key VK] [--text TEXT] [--type TEXT]\n"
               "                [--switch-window N]\n"
               "                [--slides start|next|prev|goto N|black|unblack|stop|fuid|count|thumb N]\n"
               "  --receiver   the receiver's IPv4 address (discovery is sent there)\n"
               "  --broadcast  where discovery is broadcast (default 255.255.255.255)\n"
               "  --seconds    stay paired this long, then disconnect (default: until Ctrl+C)\n"
               "  --pointer    once paired, send one pointer packet (hexadecimal, e.g. 94:0:0)\n"
               "  --key        once paired, press and release a virtual key (hexadecimal: 0D)\n"
               "  --text       once paired, enter the text\n"
               "  --type       once paired, type a line: the text, then Return\n"
               "  --switch-window N  once paired, send the \"switch_window\" key N times\n"
               "  Files and recordings, once paired (each may be given once):\n"
               "  --send FILE          upload a file (continuing a broken-off upload of it)\n"
               "  --fetch NAME         download a received file into the current folder\n"
               "  --open NAME | --delete NAME   open or delete a received file on the PC\n"
               "  --record FILE.h264   upload a recording and keep it as FILE's name with .mp4\n"
               "  --records            list the recordings\n"
               "  --play NAME | --delete-record NAME | --rename OLD/NEW | --delete-records 1\n"
               "  --slides     once paired, drive the PC's slide show; the show's reports are\n"
               "               printed while paired (thumb N saves slide N as slideN.jpg)\n"
               "  --draw line|circle   once paired, draw over the PC's screen (120 points a second);\n"
               "               strokes drawn at the PC are printed as they come back (d1/d2/d3)\n"
               "  --colour R,G,B  --width N  --erase yes   the pen's colour and width; erase the\n"
               "               shape again with the eraser a second later\n");
}

// Filled only by Parse. An empty string, zero or false means the action was not asked for, and
// each action below is skipped in that case. Pairing options go into pairing, which main hands to
// DeviceEmulator and StartAndPair.
struct Arguments {
  device::PairingArguments pairing;
  int seconds = 0;
  std::string pointer, key, text, line;
  int switch_window = 0;
  std::string send, fetch, open, remove, record, play, remove_record, rename;
  bool records = false, remove_records = false;
  std::string slides;  // the slide command
  int slide_number = 0;
  std::string draw, colour;  // the shape drawn over the PC's screen, "R,G,B"
  int width = 0;
  bool erase = false;
};

// Every option takes exactly one value, and "--slides goto" and "--slides thumb" take one more
// number. For example, "--slides goto 3 --seconds 10" gives slides "goto", slide_number 3 and
// seconds 10. An unknown key, a missing value or a slide number below 1 fails the whole parse. A
// repeated option keeps its last value.
bool Parse(int argc, char** argv, Arguments* args) {
  for (int i = 1; i < argc; ++i) {
    std::string key = argv[i];
    // A trailing key with no value makes the parse fail; it is not ignored.
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    if (key == "--slides") {
      args->slides = value;
      if (value == "goto" || value == "thumb") {
        if (i + 1 >= argc) return false;
        args->slide_number = std::atoi(argv[++i]);
        if (args->slide_number < 1) return false;
      }
      continue;
    }
    // Keys that the pairing parser accepts never reach the chain below.
    if (device::ParsePairingArgument(key, value, &args->pairing)) continue;
    // --uid writes straight into the pairing's device options. The flags --records,
    // --delete-records and --erase become true only for "1" or "yes"; any other value sets them
    // false. Numbers go through atoi, so non-numeric text gives 0, which turns --seconds,
    // --switch-window or --width off.
    if (key == "--uid") args->pairing.device.uid = value;
    else if (key == "--seconds") args->seconds = std::atoi(value.c_str());
    else if (key == "--pointer") args->pointer = value;
    else if (key == "--key") args->key = value;
    else if (key == "--text") args->text = value;
    else if (key == "--type") args->line = value;
    else if (key == "--switch-window") args->switch_window = std::atoi(value.c_str());
    else if (key == "--send") args->send = value;
    else if (key == "--fetch") args->fetch = value;
    else if (key == "--open") args->open = value;
    else if (key == "--delete") args->remove = value;
    else if (key == "--record") args->record = value;
    else if (key == "--records") args->records = value == "1" || value == "yes";
    else if (key == "--play") args->play = value;
    else if (key == "--delete-record") args->remove_record = value;
    else if (key == "--rename") args->rename = value;
    else if (key == "--delete-records") args->remove_records = value == "1" || value == "yes";
    else if (key == "--draw") args->draw = value;
    else if (key == "--colour") args->colour = value;
    else if (key == "--width") args->width = std::atoi(value.c_str());
    else if (key == "--erase") args->erase = value == "1" || value == "yes";
    else return false;
  }
  return true;
}

// Used both for the messages already received and as the emulator's message callback, which runs
// on its receiving thread. Presenter reports (the slide show's act) get SlideRemote's description;
// every other message gets its own.
void Print(const ReceivedMessage& message) {
  if (JsonInt(message.json, "act") == kActPresenter)
    std::printf("%s\n", SlideRemote::Describe(message.json).c_str());
  else
    std::printf("%s\n", message.Describe().c_str());
  // Flushing makes each message appear at once, even when stdout is redirected and would otherwise
  // be buffered.
  std::fflush(stdout);
}

// The slide command asked for on the command line; its replies are printed
// as they arrive.
bool DriveSlides(const Arguments& args, DeviceEmulator& device) {
  // A simple slide command counts as done when its call returns a positive value. No reply is
  // awaited for it.
  SlideRemote remote(device);
  const std::string& command = args.slides;
  if (command == "start") return remote.Start() > 0;
  if (command == "next") return remote.Next() > 0;
  if (command == "prev") return remote.Previous() > 0;
  if (command == "goto") return remote.GoTo(args.slide_number) > 0;
  if (command == "black") return remote.Black(true) > 0;
  if (command == "unblack") return remote.Black(false) > 0;
  if (command == "stop") return remote.Stop() > 0;
  // "fuid", "count" and "thumb" all start with the same Thumbnails request. Its reply 21 carries
  // fuid, totalPage, width and height.
  if (command != "fuid" && command != "count" && command != "thumb") {
    std::fprintf(stderr, "vpdevice: unknown slide command \"%s\"\n", command.c_str());
    return false;
  }
  const int seq = remote.Thumbnails();
  // Only the reply numbered 21 that carries this request's seq is accepted. No reply in time fails
  // the command.
  std::optional<Json::Value> facts = remote.WaitReply(21, seq, 15000);
  if (!facts) return false;
  const std::string identity = JsonString(*facts, "fuid");
  if (command == "fuid") std::printf("fuid %s\n", identity.c_str());
  if (command == "count") std::printf("count %d\n", JsonInt(*facts, "totalPage"));
  if (command != "thumb") return true;
  // The thumbnail is saved in the current folder, for example "thumb 4" saves "slide4.jpg". It
  // uses the slide size that the reply reported.
  const std::string file = "slide" + std::to_string(args.slide_number) + ".jpg";
  const int64_t got = remote.DownloadThumbnail(identity, args.slide_number,
                                               JsonInt(*facts, "width"), JsonInt(*facts, "height"),
                                               file);
  // Zero or a negative byte count from the download counts as failure.
  if (got <= 0) return false;
  std::printf("%s: %lld bytes\n", file.c_str(), static_cast<long long>(got));
  return true;
}

// Draws the shape asked for over the PC's screen; the annotation stays on
// until the device disconnects.
bool Draw(const Arguments& args, DeviceEmulator& device) {
  // Coordinates run 0..65535 across the screen. The line goes from about 10% to 90% of each axis
  // in 61 points. The circle is centred in the middle, with radii 14000 by 20000, in 121 points.
  AnnotationPen pen(device);
  std::vector<PenPoint> shape;
  if (args.draw == "line") {
    shape = AnnotationPen::Line({6554, 6554}, {58982, 58982}, 60);
  } else if (args.draw == "circle") {
    shape = AnnotationPen::Circle({32768, 32768}, 14000, 20000, 120);
  } else {
    std::fprintf(stderr, "vpdevice: unknown shape \"%s\"\n", args.draw.c_str());
    return false;
  }
  // The count is taken before Start so that WaitState looks only at answers to this Start, and an
  // older "on" does not count.
  const size_t from = device.MessageCount();
  // Anything but "on" within 5000 ms, including a time-out (empty state), abandons drawing.
  if (pen.Start() != 0 || pen.WaitState(5000, from) != "on") return false;
  // Commands go by TCP and pen points by UDP, which may overtake them: each
  // answer is awaited before drawing on, as a phone does.
  const auto command = [&](int answer, const std::function<int()>& send) {
    // The count is taken before sending so that an answer arriving quickly is still found.
    const size_t before = device.MessageCount();
    return send() == 0 && pen.WaitAnswer(answer, 5000, before).has_value();
  };
  int r = 0, g = 0, b = 0;
  if (!args.colour.empty()) {
    // The colour must be three integers such as "255,0,0". They are passed on without a range
    // check, and answer 21 must come back.
    if (std::sscanf(args.colour.c_str(), "%d,%d,%d", &r, &g, &b) != 3) return false;
    if (!command(21, [&] { return pen.SetColour(r, g, b); })) return false;
  }
  // The width is sent only when positive, and waits for answer 23.
  if (args.width > 0 && !command(23, [&] { return pen.SetWidth(args.width); })) return false;
  // Integer division gives 8 ms, so about 125 packets a second, before send time is added.
  constexpr int kPauseMs = 1000 / 120;
  if (!pen.Stroke(shape, kClassScreenPen, kPauseMs)) return false;
  if (!args.erase) return true;
  // After a second the pen switches to the eraser (answer 22) and retraces the same points, which
  // removes the shape.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return command(22, [&] { return pen.Eraser(); }) &&
         pen.Stroke(shape, kClassScreenPen, kPauseMs);
}

// The remote mouse and keyboard actions asked for on the command line.
bool SendInput(const Arguments& args, const std::string& receiver) {
  // Each action runs only if everything before it succeeded, so the first failure skips the rest.
  // With no input options, the result is just whether the sender opened.
  uint32_t ip = 0;
  if (!platform::TextToIpv4(receiver, &ip)) return false;
  InputSender input(ip);
  bool sent = input.IsOpen();
  unsigned code = 0, value1 = 0, value2 = 0;
  if (!args.pointer.empty()) {
    // "94:0:0" gives code 0x94 and values 0 and 0. All three hex fields are required. The casts
    // keep the low 8 and 16 bits.
    sent = sent && std::sscanf(args.pointer.c_str(), "%x:%x:%x", &code, &value1, &value2) == 3 &&
           input.SendPointer(static_cast<uint8_t>(code), static_cast<uint16_t>(value1),
                             static_cast<uint16_t>(value2));
  }
  if (!args.key.empty()) {
    // "0D" gives 13. Text that is not hex gives 0, and only the low byte is kept.
    const auto key = static_cast<uint8_t>(std::strtoul(args.key.c_str(), nullptr, 16));
    sent = sent && input.PressKey(key);
  }
  if (!args.text.empty()) sent = sent && input.SendText(args.text);
  if (!args.line.empty()) sent = sent && input.TypeLine(args.line);
  // Zero or a negative count sends nothing.
  for (int i = 0; i < args.switch_window; ++i) sent = sent && input.SwitchWindow();
  return sent;
}

// Only '/' separates folders: "clips/a.h264" gives "a.h264", and a path without a slash is
// returned whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Prints the answer's JSON text, or "no answer" when none came.
void Report(const char* what, const std::optional<Json::Value>& answer) {
  if (answer) {
    std::printf("%s: %s", what, DeviceJsonText(*answer).c_str());
  } else {
    std::printf("%s: no answer\n", what);
  }
}

// The file and recording actions asked for on the command line; false when
// one of them failed.
bool RunFileActions(const Arguments& args, DeviceEmulator& device) {
  // The actions run in this fixed order whatever the command-line order, so --records lists what
  // remains after any deletions. Only send, fetch, record, play and delete-all affect the result.
  // Open, delete, keep, rename and delete record are only reported.
  device::FileClient files(device);
  bool ok = true;
  if (!args.send.empty()) {
    // The file is uploaded under its base name.
    const int result = files.UploadFile(args.send, BaseName(args.send));
    std::printf("send %s: %s\n", args.send.c_str(),
                result == 0 ? "complete" : ("failed (" + std::to_string(result) + ")").c_str());
    ok = ok && result == 0;
  }
  if (!args.fetch.empty()) {
    auto answer = files.RequestDownload(args.fetch, 0);
    Report("fetch", answer);
    // The download runs only when the answer's resulttype is 1. Otherwise got stays -1 and the
    // fetch counts as failed.
    const bool readable = answer && JsonInt(*answer, "resulttype") == 1;
    const int64_t got = readable ? files.FetchFile(args.fetch, 0, BaseName(args.fetch)) : -1;
    if (readable) std::printf("fetched %lld bytes\n", static_cast<long long>(got));
    ok = ok && got >= 0;
  }
  if (!args.open.empty()) Report("open", files.FileOperation(1, args.open));
  if (!args.remove.empty()) Report("delete", files.FileOperation(2, args.remove));
  if (!args.record.empty()) {
    std::vector<device::Chunk> units;
    // A port is asked for only when the .h264 file was read. A port of 0 skips the upload and
    // marks failure.
    const uint16_t port = device::ReadH264File(args.record, &units) ? files.AnnounceRecording() : 0;
    ok = ok && port != 0 && files.UploadRecording(port, units) == 0;
    std::string name = BaseName(args.record);
    // "clips/talk.h264" becomes "talk.mp4". A name without a dot keeps its whole name and gains
    // ".mp4". Keeping is requested even when the upload failed.
    name = name.substr(0, name.rfind('.')) + ".mp4";
    Report("keep", files.KeepRecording(name));
  }
  if (!args.play.empty()) ok = ok && files.PlayRecording(args.play) == 0;
  if (!args.rename.empty()) {
    // "old.mp4/new.mp4" is split at the first slash. Without a slash, the new name is empty.
    const size_t slash = args.rename.find('/');
    Report("rename", files.RenameRecording(args.rename.substr(0, slash),
                                           slash == std::string::npos ? "" : args.rename.substr(slash + 1)));
  }
  if (!args.remove_record.empty()) Report("delete record", files.DeleteRecording(args.remove_record));
  if (args.remove_records) ok = ok && files.DeleteAllRecordings() == 0;
  if (args.records) Report("records", files.ListRecordings());
  return ok;
}

}  // namespace

// Exit status is 2 for bad arguments and 1 when pairing fails. Otherwise it is 0, even if an
// action failed, because action failures only print a warning.
int main(int argc, char** argv) {
  Arguments args;
  if (!Parse(argc, argv, &args)) {
    Usage();
    return 2;
  }
  DeviceEmulator device(args.pairing.device);
  // Passed to StartAndPair to print the receiver's name, uid, version and whether it needs a
  // password, from an answer's JSON.
  const auto describe = [&](const ReceivedMessage& answer) {
    std::printf("receiver %s: name \"%s\", uid %s, version %s, password %s\n",
                device.Receiver().c_str(), JsonString(answer.json, "name").c_str(),
                JsonString(answer.json, "uid").c_str(), JsonString(answer.json, "ver").c_str(),
                JsonBool(answer.json, "need_password") ? "needed" : "not needed");
  };
  if (!device::StartAndPair(device, args.pairing, "vpdevice", describe)) return 1;
  std::printf("paired as %s (uid %s); Ctrl+C disconnects\n", device.Name().c_str(),
              device.Uid().c_str());
  // Messages that arrived during pairing are printed first. The callback then prints later ones as
  // they come.
  for (const ReceivedMessage& m : device.Messages()) Print(m);
  device.SetMessageCallback(Print);
  // The actions run one after another: input, files, slides, then drawing. Each waits for the
  // previous one to finish.
  if (!SendInput(args, device.Receiver())) std::fprintf(stderr, "vpdevice: input not sent\n");
  if (!RunFileActions(args, device)) std::fprintf(stderr, "vpdevice: a file action failed\n");
  if (!args.slides.empty() && !DriveSlides(args, device))
    std::fprintf(stderr, "vpdevice: the slide command failed\n");
  if (!args.draw.empty() && !Draw(args, device))
    std::fprintf(stderr, "vpdevice: drawing over the screen failed\n");

  // With seconds at 0 or below, the tool stays until interrupted. Polling every 100 ms notices
  // Ctrl+C or the deadline within about that time.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(args.seconds);
  while (!device::Interrupted() && (args.seconds <= 0 || std::chrono::steady_clock::now() < until))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Disconnect goes through the sending thread, so it must come before Stop. After Stop, TCP sends
  // return -1 without being sent.
  device.Disconnect();
  device.Stop();
  std::printf("disconnected\n");
  return 0;
}
