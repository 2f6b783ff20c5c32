// The annotation overlay's strokes and commands without a screen: geometry
// by table, the processor's replies and notifications over a recording
// sender and an overlay window that draws on a recording canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotation_fakes.h"
#include "common/device_json.h"
#include "receiver/control/annotation_strokes.h"
#include "receiver/control/vp_hid_annotation_processor.h"
#include "receiver/core/notification_center.h"
#include "receiver/link/link_fakes.h"

using namespace annotation;

namespace {

// Compares only x and y. The tests check points with EXPECT_TRUE on this operator and stream the
// coordinates into the failure message themselves.
bool operator==(OverlayPoint a, OverlayPoint b) { return a.x == b.x && a.y == b.y; }

// --- geometry --------------------------------------------------------------

TEST(AnnotationStrokes, BezierControlPointsTruncateTowardZero) {
  // c, p and n feed BezierPoints in that order. Each expected segment is {c, p, p + (n − p) / 3, p
  // + 2 · (n − p) / 3} in integer arithmetic, so the second case gives B2 = (10 + 10/3, 10 + 1/3)
  // = (13, 10) and B3 = (10 + 20/3, 10 + 2/3) = (16, 10).
  struct Case {
    OverlayPoint c, p, n;
    std::array<OverlayPoint, 4> expected;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, {30, 60}, {{{0, 0}, {0, 0}, {10, 20}, {20, 40}}}},
      {{5, 5}, {10, 10}, {20, 11}, {{{5, 5}, {10, 10}, {13, 10}, {16, 10}}}},
      // (N - P) negative: -7 / 3 is -2, 2 * -7 / 3 is -4.
      {{0, 0}, {10, 10}, {3, 3}, {{{0, 0}, {10, 10}, {8, 8}, {6, 6}}}},
  };
  for (const Case& c : cases) {
    const auto points = BezierPoints(c.c, c.p, c.n);
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(points[i] == c.expected[i]) << "point " << i << " of " << c.n.x << "," << c.n.y;
  }
}

// For the bent curve the cubic's y is 100 · (1 − 3t + 6t² − 3t³), which is lowest at t = 1/3 at
// about 55.6. So the top lies strictly between B1's 0 and 60, while left and bottom stay on the
// end points.
TEST(AnnotationStrokes, CurveBoundsOfALineAndOfABentCurve) {
  // B0 and B1 coincide and all four points lie on one diagonal, so the bounds are just the two end
  // points.
  const OverlayRect line = CurveBounds({{{10, 20}, {10, 20}, {40, 50}, {70, 80}}});
  EXPECT_EQ(line.left, 10);
  EXPECT_EQ(line.top, 20);
  EXPECT_EQ(line.right, 70);
  EXPECT_EQ(line.bottom, 80);
  // The pull of B1 bends the curve up, but never as far as B1 itself.
  const OverlayRect bent = CurveBounds({{{0, 100}, {50, 0}, {100, 100}, {100, 100}}});
  EXPECT_EQ(bent.left, 0);
  EXPECT_GT(bent.top, 0);
  EXPECT_LT(bent.top, 60);
  EXPECT_EQ(bent.bottom, 100);
}

// An accepted colour packs as blue << 16 | green << 8 | red, so red 255 alone gives 0x0000FF. Any
// component outside 0..255 refuses the whole colour.
TEST(AnnotationStrokes, ColourRulesAndWidthLimits) {
  struct Case {
    int r, g, b;
    bool accepted;
    uint32_t colour;
  };
  const Case cases[] = {
      {255, 0, 0, true, 0x0000FF},
      {0, 0, 255, true, 0xFF0000},
      {255, 0, 255, true, 0xFE00FF},  // the key colour is never a stroke colour
      {0, 0, 0, true, 0},
      {255, 255, 255, true, 0xFFFFFF},
      {256, 0, 0, false, 0},
      {0, -1, 0, false, 0},
      {0, 0, 1000, false, 0},
  };
  for (const Case& c : cases) {
    // This is a value no accepted case produces, so finding it unchanged shows that a refusal left
    // the output alone.
    uint32_t colour = 0x123456;
    EXPECT_EQ(MakeColour(c.r, c.g, c.b, &colour), c.accepted) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(colour, c.accepted ? c.colour : 0x123456u);
  }
  // Each pair is the requested width, then the kept width. Requests are held to 1..100, zero and
  // negatives included.
  const std::pair<int, int> widths[] = {{-5, 1},    {0, 1},     {1, 1},    {8, 8},
                                        {100, 100}, {101, 100}, {500, 100}};
  for (auto [requested, kept] : widths) EXPECT_EQ(ClampWidth(requested), kept) << requested;
}

// Device coordinates run 0..65535 across the primary screen. Subtracting virtual_x shifts them
// onto a desk whose origin lies 1280 pixels to the left. Scaling truncates: 6553 · 1080 / 65535 ≈
// 107.99 is kept as 107, and 32768 · 1920 / 65535 ≈ 960.01 is kept as 960.
TEST(AnnotationStrokes, DevicePointsOnScreenAndSlide) {
  VPHIDActionProcessor::ScreenMetrics metrics;
  metrics.screen_width = 1920;
  metrics.screen_height = 1080;
  metrics.virtual_x = -1280;  // a second screen to the left of the primary one
  metrics.virtual_y = 0;
  EXPECT_TRUE(ScreenPenPoint(0, 0, metrics) == (OverlayPoint{1280, 0}));
  EXPECT_TRUE(ScreenPenPoint(65535, 65535, metrics) == (OverlayPoint{1280 + 1920, 1080}));
  EXPECT_TRUE(ScreenPenPoint(32768, 6553, metrics) == (OverlayPoint{1280 + 960, 107}));
  // The full device range spans the slide's 960 × 540 from its corner (100, 50). So 32768 lands at
  // x 100 + 480 = 580, shifted by 1280 to 1860, and at y 50 + 270 = 320.
  SlideArea slide{100, 50, 1060, 590};
  EXPECT_TRUE(SlidePenPoint(0, 0, slide, metrics) == (OverlayPoint{1380, 50}));
  EXPECT_TRUE(SlidePenPoint(65535, 65535, slide, metrics) == (OverlayPoint{2340, 590}));
  EXPECT_TRUE(SlidePenPoint(32768, 32768, slide, metrics) == (OverlayPoint{1860, 320}));
}

// The echo packs y in the high 16 bits and x in the low 16. Each is scaled as (point − edge) ·
// 65535 / extent and truncated, so the centre (600, 350) of this 1000 × 500 rectangle gives
// 32767.5, kept as 32767.
TEST(AnnotationStrokes, EchoIsNormalisedToTheActiveRectangleAndLimited) {
  const OverlayRect active{100, 100, 1100, 600};
  struct Case {
    OverlayPoint point;
    uint32_t nx, ny;
  };
  const Case cases[] = {
      {{100, 100}, 0, 0},
      {{1100, 600}, 65535, 65535},
      {{600, 350}, 32767, 32767},
      {{50, 700}, 0, 65535},  // outside: limited to the rectangle's edges
  };
  for (const Case& c : cases) {
    const uint32_t packed = NormalisedEcho(c.point, active, 1920, 1080);
    EXPECT_EQ(packed & 0xFFFF, c.nx) << c.point.x;
    EXPECT_EQ(packed >> 16, c.ny) << c.point.y;
  }
  // An empty active rectangle stands for the whole desk.
  EXPECT_EQ(NormalisedEcho({1920, 540}, {}, 1920, 1080), (32767u << 16) | 65535u);
}

// With c = p = (0, 0) and n = (30, 0), the first segment ends two thirds of the way, at (20, 0).
// The down alone draws nothing; each later point adds one segment.
TEST(AnnotationStrokes, AStrokeIsSmoothedAndEndsAtThePenUp) {
  RecordingCanvas canvas;
  AnnotationStrokes strokes;
  strokes.PenDown(PenSource::kDevice, {0, 0}, canvas);
  EXPECT_TRUE(canvas.strokes.empty());
  strokes.PenMove(PenSource::kDevice, {30, 0}, canvas);
  strokes.PenMove(PenSource::kDevice, {60, 30}, canvas);
  strokes.PenUp(PenSource::kDevice, {60, 30}, canvas);
  ASSERT_EQ(canvas.strokes.size(), 3u);
  // Each segment starts where the last one's B3 ended; the pen up reaches the point.
  EXPECT_TRUE(canvas.strokes[0].points[3] == (OverlayPoint{20, 0}));
  EXPECT_TRUE(canvas.strokes[1].points[0] == (OverlayPoint{20, 0}));
  EXPECT_TRUE(canvas.strokes[1].points[1] == (OverlayPoint{30, 0}));
  // The second segment uses p = (30, 0) and n = (60, 30), so B3 = (30 + 2·30/3, 0 + 2·30/3) = (50,
  // 20).
  EXPECT_TRUE(canvas.strokes[1].points[3] == (OverlayPoint{50, 20}));
  EXPECT_TRUE(canvas.strokes[2].points[3] == (OverlayPoint{60, 30}));
  for (const DrawnStroke& stroke : canvas.strokes) {
    EXPECT_EQ(stroke.colour, kRed);
    EXPECT_EQ(stroke.width, kDefaultWidth);
  }
  // The invalidated rectangle holds the segment and twice the width around it.
  const OverlayRect& last = canvas.invalidated.back();
  // The padding of 16 is twice a width of 8 around the last segment, which spans x 50..60.
  EXPECT_EQ(last.left, 50 - 16);
  EXPECT_EQ(last.right, 60 + 16);
}

// The active rectangle excludes its right and bottom edges, so (500, 500) clamps to (199, 199). x
// = 10 clamps to the left edge 100, which puts the whole first segment on x = 100.
TEST(AnnotationStrokes, PointsAreClampedIntoTheActiveRectangle) {
  RecordingCanvas canvas;
  AnnotationStrokes strokes;
  strokes.SetActiveRect({100, 100, 200, 200});
  strokes.PenDown(PenSource::kDevice, {10, 150}, canvas);
  strokes.PenMove(PenSource::kDevice, {10, 180}, canvas);
  ASSERT_EQ(canvas.strokes.size(), 1u);
  for (const OverlayPoint& p : canvas.strokes[0].points) EXPECT_EQ(p.x, 100);
  strokes.PenMove(PenSource::kDevice, {500, 500}, canvas);
  strokes.PenUp(PenSource::kDevice, {500, 500}, canvas);
  EXPECT_TRUE(canvas.strokes.back().points[3] == (OverlayPoint{199, 199}));
  for (const DrawnStroke& stroke : canvas.strokes)
    for (const OverlayPoint& p : stroke.points) {
      EXPECT_TRUE(p.x >= 100 && p.x < 200 && p.y >= 100 && p.y < 200) << p.x << "," << p.y;
    }
}

// A down while a stroke is open closes it with one segment whose four points all sit on the new
// down point. That down also opens a stroke, so the following move adds a second segment.
TEST(AnnotationStrokes, ASecondDownClosesTheOpenStrokeAndMovesDrawWithoutDown) {
  RecordingCanvas canvas;
  AnnotationStrokes strokes;
  strokes.PenDown(PenSource::kLocal, {10, 10}, canvas);
  strokes.PenDown(PenSource::kLocal, {40, 40}, canvas);  // no up in between
  ASSERT_EQ(canvas.strokes.size(), 1u);
  for (const OverlayPoint& p : canvas.strokes[0].points) EXPECT_TRUE(p == (OverlayPoint{40, 40}));
  strokes.PenMove(PenSource::kLocal, {70, 40}, canvas);  // after the closing down: still drawn
  EXPECT_EQ(canvas.strokes.size(), 2u);
}

// --- the processor ------------------------------------------------------------

class NotificationLog : public SWINotificationObserver {
 public:
  // It subscribes to the two annotation notifications and the two mode notifications in its
  // constructor, so the center it is given must already exist.
  explicit NotificationLog(NotificationCenter& center) {
    for (const char* name : {kAnnotationStartNotification, kAnnotationStopNotification,
                             kModeStartNotification, kModeStopNotification})
      center.Subscribe(name, this);
  }
  // Mode notifications carry a std::string payload that is appended after a space, giving entries
  // such as "ModeStartNotification HIDAction". Other notifications are logged by name alone.
  void OnNotification(const std::string& name, const void* payload) override {
    std::string entry = name;
    if ((name == kModeStartNotification || name == kModeStopNotification) && payload)
      entry += " " + *static_cast<const std::string*>(payload);
    entries.push_back(entry);
  }
  std::vector<std::string> entries;
};

// Each test builds one processor over recording fakes. read_metrics and slide_show_full_screen
// return metrics_ and full_screen_ as they are at the time of each call, so a test can change them
// between commands.
class AnnotationProcessorTest : public testing::Test {
 protected:
  AnnotationProcessorTest() {
    metrics_.screen_width = 1920;
    metrics_.screen_height = 1080;
    metrics_.virtual_width = 1920;
    metrics_.virtual_height = 1080;
    AnnotationEnvironment environment;
    environment.sender = &sender_;
    environment.notifications = &center_;
    environment.read_metrics = [this] { return metrics_; };
    environment.slide_show_full_screen = [this] { return full_screen_; };
    // The slide is fixed at x 160..1760 and y 0..900. The slide-show test relies on this for its
    // clamped corners.
    environment.slide_rect = [] { return SlideArea{160, 0, 1760, 900}; };
    environment.opener = factory_.Opener();
    processor_ = std::make_unique<VPHIDAnnotationProcessor>(std::move(environment));
  }

  void Command(Json::Value command) { processor_->ProcessJsonCommand(command, kDevice); }
  // Builds an annotation command with MakeCommand, then copies each member of fields onto it, so
  // fields can add to or overwrite what MakeCommand set.
  void Command(int cmd, Json::Value fields = Json::Value(Json::objectValue)) {
    Json::Value command = MakeCommand(kActAnnotation, cmd);
    for (const std::string& name : fields.getMemberNames()) command[name] = fields[name];
    Command(command);
  }
  void Start(int option = 0) {
    Json::Value fields;
    fields["option"] = option;
    Command(0, fields);
  }
  // A pen packet is five bytes: the action code, then x and y, each a big-endian 16-bit device
  // coordinate.
  void Pen(uint8_t code, uint16_t x, uint16_t y) {
    const uint8_t packet[5] = {code, uint8_t(x >> 8), uint8_t(x), uint8_t(y >> 8), uint8_t(y)};
    processor_->ProcessBytePacket(packet, sizeof packet);
  }
  // The replies so far as compact "cmd:field=value" texts.
  std::vector<Json::Value> Replies() {
    // Every JSON reply must go to the device's address on the TCP port. The values come back in
    // sending order.
    std::vector<Json::Value> replies;
    for (const SentJson& sent : sender_.Json()) {
      EXPECT_EQ(sent.address, "10.1.2.3");
      EXPECT_EQ(sent.port, kDeviceTcpPort);
      replies.push_back(sent.value);
    }
    return replies;
  }
  static Json::Value Fields(const char* name, Json::Value value) {
    Json::Value fields;
    fields[name] = value;
    return fields;
  }

  static constexpr uint32_t kDevice = 0x0302010A;  // 10.1.2.3 in network byte order
  VPHIDActionProcessor::ScreenMetrics metrics_;
  bool full_screen_ = false;
  RecordingSender sender_;
  NotificationCenter center_;
  // log_ is declared after center_ because it subscribes in its constructor. processor_ is
  // declared last, so it is destroyed first.
  NotificationLog log_{center_};
  FakeOverlayFactory factory_;
  std::unique_ptr<VPHIDAnnotationProcessor> processor_;
};

// Command 0 starts the annotation, and its reply carries cmd 20. Pen codes 0xD1, 0xD2 and 0xD3 are
// down, move and up in device coordinates.
TEST_F(AnnotationProcessorTest, StartOpensTheOverlayRepliesOnAndAsksForTheToolbar) {
  Start();
  EXPECT_TRUE(processor_->Overlay().IsRunning());
  ASSERT_EQ(Replies().size(), 1u);
  EXPECT_EQ(JsonInt(Replies()[0], "cmd"), 20);
  EXPECT_EQ(JsonString(Replies()[0], "state"), "on");
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"kAnnotationStartNotification",
                                                    "ModeStartNotification HIDAction"}));
  // The active rectangle is the primary screen: a pen point at the far corner
  // is clamped to its last pixel.
  Pen(0xD1, 65535, 65535);
  Pen(0xD3, 65535, 65535);
  ASSERT_FALSE(factory_.canvas.strokes.empty());
  EXPECT_TRUE(factory_.canvas.strokes.back().points[3] == (OverlayPoint{1919, 1079}));
}

// The width of 40 set between the two starts must not reach the stroke; the second start brings
// the width back to 8 without opening another window.
TEST_F(AnnotationProcessorTest, SecondStartOpensNoSecondOverlayAndResetsColourAndWidth) {
  Start();
  Command(4, Fields("width", 40));
  Start();
  EXPECT_EQ(factory_.opened, 1);
  Pen(0xD1, 100, 100);
  Pen(0xD2, 1000, 1000);
  ASSERT_FALSE(factory_.canvas.strokes.empty());
  EXPECT_EQ(factory_.canvas.strokes.back().width, 8);
  EXPECT_EQ(JsonString(Replies().back(), "state"), "on");
}

// Option 2 asks for a slide-show overlay. With full_screen_ false, the start is refused with state
// off and posts no notifications.
TEST_F(AnnotationProcessorTest, SlideShowOptionNeedsAFullScreenShowAndUsesTheSlide) {
  Start(2);
  EXPECT_FALSE(processor_->Overlay().IsRunning());
  ASSERT_EQ(Replies().size(), 1u);
  EXPECT_EQ(JsonString(Replies()[0], "state"), "off");
  EXPECT_TRUE(log_.entries.empty());

  full_screen_ = true;
  Start(2);
  EXPECT_TRUE(processor_->Overlay().IsRunning());
  EXPECT_EQ(JsonString(Replies().back(), "state"), "on");
  // No toolbar for the slide show; the mode starts all the same.
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"ModeStartNotification HIDAction"}));
  // 0xE0 spans the slide; points outside the slide are clamped into it.
  Pen(0xE1, 0, 0);
  Pen(0xE2, 65535, 65535);
  Pen(0xE3, 65535, 65535);
  ASSERT_FALSE(factory_.canvas.strokes.empty());
  EXPECT_TRUE(factory_.canvas.strokes.back().points[3] == (OverlayPoint{1759, 899}));
  Pen(0xD1, 0, 0);
  Pen(0xD3, 0, 0);
  EXPECT_TRUE(factory_.canvas.strokes.back().points[3] == (OverlayPoint{160, 0}));
}

// With the error set, the opener returns no window, so the start replies off and posts neither
// notification.
TEST_F(AnnotationProcessorTest, AnOverlayThatCannotOpenIsReportedOff) {
  factory_.error = platform::OverlayWindow::kErrorWindow;
  Start();
  EXPECT_FALSE(processor_->Overlay().IsRunning());
  ASSERT_EQ(Replies().size(), 1u);
  EXPECT_EQ(JsonString(Replies()[0], "state"), "off");
  EXPECT_TRUE(log_.entries.empty());
}

// The cases run in order on one processor and depend on each other. An accepted colour brings the
// width back to 8, so the width of 30 is gone by case three. The eraser draws in the key colour at
// width 25 until the next colour command.
TEST_F(AnnotationProcessorTest, ColourEraserAndWidthRepliesAndStrokes) {
  Start();
  sender_.Clear();
  struct Case {
    int cmd;
    Json::Value fields;
    Json::Value reply;  // the members expected besides act and cmd
    uint32_t colour;
    int width;
  };
  auto colour = [](const char* r, const char* g, const char* b) {
    Json::Value v;
    v["r"] = r;
    v["g"] = g;
    v["b"] = b;
    return v;
  };
  // The last case packs 56 << 16 | 34 << 8 | 12 = 0x38220C. A refused colour is still echoed and
  // leaves the previous colour in place.
  const Case cases[] = {
      {2, colour("0", "0", "255"), colour("0", "0", "255"), 0xFF0000, 8},
      {4, Fields("width", 30), Fields("width", 30), 0xFF0000, 30},
      {2, colour("255", "0", "255"), colour("255", "0", "255"), 0xFE00FF, 8},
      {2, colour("256", "0", "0"), colour("256", "0", "0"), 0xFE00FF, 8},  // refused, echoed
      {4, Fields("width", 0), Fields("width", 0), 0xFE00FF, 1},
      {4, Fields("width", 500), Fields("width", 500), 0xFE00FF, 100},
      {3, Json::Value(Json::objectValue), Fields("state", "on"), platform::kOverlayKeyColour, 25},
      {2, colour("12", "34", "56"), colour("12", "34", "56"), 0x38220C, 8},
  };
  // The reply cmd is indexed by the request cmd. Only entries 2, 3 and 4 are read here, giving 21,
  // 22 and 23.
  const int reply_cmd[] = {0, 0, 21, 22, 23};
  for (const Case& c : cases) {
    sender_.Clear();
    factory_.canvas.strokes.clear();
    Command(c.cmd, c.fields);
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 1u) << "cmd " << c.cmd;
    Json::Value expected = c.reply;
    expected["act"] = 6;
    expected["cmd"] = reply_cmd[c.cmd];
    EXPECT_EQ(replies[0], expected) << DeviceJsonText(replies[0]);
    // A down and then a move draw exactly one segment in the current colour and width. The up
    // closes the stroke before the next case.
    Pen(0xD1, 1000, 1000);
    Pen(0xD2, 3000, 3000);
    ASSERT_EQ(factory_.canvas.strokes.size(), 1u);
    EXPECT_EQ(factory_.canvas.strokes[0].colour, c.colour) << DeviceJsonText(c.fields);
    EXPECT_EQ(factory_.canvas.strokes[0].width, c.width) << DeviceJsonText(c.fields);
    Pen(0xD3, 3000, 3000);
  }
}

// The cases share one processor in order. Values that read as 0 turn the colour black, and each
// width carries into the following cases. The command without cmd runs as a start and resets both
// colour and width; the unknown cmd and the bare array get no reply and change nothing.
TEST_F(AnnotationProcessorTest, MalformedCommandsChangeNothingTheyShouldNot) {
  Start();
  struct Case {
    const char* text;
    int replies;      // answers expected
    uint32_t colour;  // stroke colour afterwards
    int width;        // stroke width afterwards
  };
  const Case cases[] = {
      {R"({"act":6,"cmd":2,"r":"99999999999","g":"0","b":"0"})", 1, kRed, 8},
      {R"({"act":6,"cmd":2,"r":[1],"g":{"x":1},"b":1e30})", 1, 0x000000, 8},  // each reads 0
      {R"({"act":6,"cmd":4,"width":"wide"})", 1, 0x000000, 1},
      {R"({"act":6,"cmd":4,"width":2147483647})", 1, 0x000000, 100},
      {R"({"act":6,"cmd":99})", 0, 0x000000, 100},
      {R"({"act":6})", 1, kRed, 8},  // no cmd reads as 0: a start, which resets
      {R"([6, 2])", 0, kRed, 8},
  };
  for (const Case& c : cases) {
    sender_.Clear();
    factory_.canvas.strokes.clear();
    Json::Value command;
    // Each text must parse, so any failure below comes from the processor, not the parser.
    ASSERT_TRUE(ParseDeviceJson(c.text, &command)) << c.text;
    processor_->ProcessJsonCommand(command, kDevice);
    EXPECT_EQ(static_cast<int>(Replies().size()), c.replies) << c.text;
    Pen(0xD1, 1000, 1000);
    Pen(0xD2, 3000, 3000);
    Pen(0xD3, 3000, 3000);
    ASSERT_FALSE(factory_.canvas.strokes.empty()) << c.text;
    EXPECT_EQ(factory_.canvas.strokes[0].colour, c.colour) << c.text;
    EXPECT_EQ(factory_.canvas.strokes[0].width, c.width) << c.text;
  }
}

// Command 1 stops the annotation. The overlay closes, the reply says off, and both stop
// notifications are posted in the order shown.
TEST_F(AnnotationProcessorTest, StopClosesTheOverlayRepliesOffAndEndsTheMode) {
  Start();
  log_.entries.clear();
  sender_.Clear();
  Command(1);
  EXPECT_FALSE(processor_->Overlay().IsRunning());
  ASSERT_EQ(Replies().size(), 1u);
  EXPECT_EQ(JsonString(Replies()[0], "state"), "off");
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"kAnnotationStopNotification",
                                                    "ModeStopNotification HIDAction"}));
  // Pen points after the stop go nowhere.
  factory_.canvas.strokes.clear();
  Pen(0xD1, 1000, 1000);
  Pen(0xD2, 3000, 3000);
  EXPECT_TRUE(factory_.canvas.strokes.empty());
}

// An appearing toolbar is passed to the window's KeepAbove and remembered. Its stop button posts
// only the mode stop, not kAnnotationStopNotification. A second stop finds nothing running and
// sends no reply.
TEST_F(AnnotationProcessorTest, ToolbarIsKeptAboveAndItsStopButtonSaysOffOnce) {
  Start();
  const ToolbarWindowId toolbar = 0x4400007;
  center_.Post(kVPToolbarAppearNotification, &toolbar);
  EXPECT_EQ(factory_.kept_above, toolbar);
  EXPECT_EQ(processor_->ToolbarWindow(), toolbar);
  log_.entries.clear();
  sender_.Clear();

  center_.Post(kVPToolbarStopNotification, &toolbar);
  EXPECT_FALSE(processor_->Overlay().IsRunning());
  EXPECT_EQ(processor_->ToolbarWindow(), 0u);
  ASSERT_EQ(Replies().size(), 1u);
  EXPECT_EQ(JsonString(Replies()[0], "state"), "off");
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"ModeStopNotification HIDAction"}));
  center_.Post(kVPToolbarStopNotification, &toolbar);  // nothing runs any more
  EXPECT_EQ(Replies().size(), 1u);
}

// A disappearing toolbar sets KeepAbove back to 0 and clears the stored id, but the overlay keeps
// running.
TEST_F(AnnotationProcessorTest, DisappearingToolbarIsForgotten) {
  Start();
  const ToolbarWindowId toolbar = 0x4400007;
  center_.Post(kVPToolbarAppearNotification, &toolbar);
  center_.Post(kVPToolbarDisappearNotification, &toolbar);
  EXPECT_EQ(factory_.kept_above, 0u);
  EXPECT_EQ(processor_->ToolbarWindow(), 0u);
  EXPECT_TRUE(processor_->Overlay().IsRunning());
}

// The disconnected client's label names an address other than the device's. The annotation still
// stops and replies off to the device.
TEST_F(AnnotationProcessorTest, AnyDisconnectionStopsTheAnnotation) {
  Start();
  sender_.Clear();
  const std::string label = "phone(10.9.9.9)";
  center_.Post(kClientDisconnectedNotification, &label);
  EXPECT_FALSE(processor_->Overlay().IsRunning());
  ASSERT_EQ(Replies().size(), 1u);
  EXPECT_EQ(JsonString(Replies()[0], "state"), "off");
}

// OnLocalPointer is called directly with the fake canvas. The down draws nothing, and the move and
// the up draw one segment each. Every event, the down included, is echoed to the device as a
// five-byte pen packet over UDP.
TEST_F(AnnotationProcessorTest, LocalStrokesAreDrawnAndEchoedToTheController) {
  Start();
  // The window reports the PC's pointer on its own thread; here, at once.
  processor_->Overlay().OnLocalPointer(platform::OverlayPointer::kDown, {0, 0}, factory_.canvas);
  processor_->Overlay().OnLocalPointer(platform::OverlayPointer::kMove, {960, 540},
                                       factory_.canvas);
  processor_->Overlay().OnLocalPointer(platform::OverlayPointer::kUp, {1920, 1080},
                                       factory_.canvas);
  EXPECT_EQ(factory_.canvas.strokes.size(), 2u);
  const auto sent = sender_.Bytes();
  ASSERT_EQ(sent.size(), 3u);
  // The echo bytes are big-endian x, then y, over the whole primary screen: (960, 540) normalises
  // to 32767 = 0x7FFF and (1920, 1080) to 65535 = 0xFFFF.
  const std::vector<std::vector<uint8_t>> expected = {
      {0xD1, 0x00, 0x00, 0x00, 0x00},
      {0xD2, 0x7F, 0xFF, 0x7F, 0xFF},
      {0xD3, 0xFF, 0xFF, 0xFF, 0xFF},
  };
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].payload, expected[i]) << i;
    EXPECT_EQ(sent[i].address, "10.1.2.3");
    EXPECT_EQ(sent[i].port, kDeviceUdpPort);
  }
}

// A down alone draws nothing, so any stroke here would mean the short packet, 0xD4 or 0xD0 had
// been handled as a move.
TEST_F(AnnotationProcessorTest, ShortAndUnknownPenPacketsAreIgnored) {
  Start();
  const uint8_t short_packet[3] = {0xD1, 0x10, 0x00};
  processor_->ProcessBytePacket(short_packet, sizeof short_packet);
  Pen(0xD1, 1000, 1000);
  Pen(0xD4, 5000, 5000);  // no such action
  Pen(0xD0, 5000, 5000);
  EXPECT_TRUE(factory_.canvas.strokes.empty());
}

}  // namespace
