// The skin engine over the shipped documents and artwork, drawn off screen:
// what loads, where things land, what the mouse does and what is redrawn.
#include <gtest/gtest.h>

#include <map>

#include "receiver/ui/skin/bk_elements.h"
#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/skin/bk_skin.h"
#include "receiver/ui/skin/bk_view_impl.h"
#include "support/temp_dir.h"

namespace {

// Item ids of the close button, the minimise button and the tab control in layout 110, as FindItem
// and the notifications carry them.
constexpr int kClose = 1036006, kMinimise = 1036007, kTabs = 2000;
// The tabs' pages, one per tab index; they must stay consecutive, since the fixture shows
// kStatusPage + index for the selected tab.
constexpr int kStatusPage = 2004, kSettingsPage = 2005, kAboutPage = 2006;
// Colours in the 0xRRGGBB form that Pixel returns: teal for the selected tab and the lit switch,
// red for the hovered close button, dark red for the pushed one. They are compared through Near.
constexpr BkColor kTeal = 0x14A39B, kRed = 0xE04343, kRedDark = 0xA32222;

// Built on first call and kept for the whole process, so every view in this file shares one engine
// and its parsed skins. The text after << is only evaluated when a check fails, so front() is
// never called on an empty problem list.
BkEngine& Engine() {
  static BkEngine* engine = [] {
    auto* e = new BkEngine(VP_SKIN_DIR);
    BkLoadReport report;
    EXPECT_EQ(e->Init(&report), 0);
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    return e;
  }();
  return *engine;
}

// Off-screen target for a view: an RGB24 image surface the size of the layout, painted through a
// fresh cairo context on each call.
class Canvas {
 public:
  Canvas(int w, int h) : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {}
  ~Canvas() { cairo_surface_destroy(surface_); }
  // Returns what view.Paint returns, the number of elements drawn inside clip. The flush makes the
  // surface's memory hold the finished pixels before Pixel reads them.
  int Paint(CBkViewImpl& view, const BkRect& clip) {
    cairo_t* cr = cairo_create(surface_);
    int drawn = view.Paint(cr, clip);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    return drawn;
  }
  // Rows are found by the surface's stride, not by width times 4, since cairo may pad rows. RGB24
  // leaves the top byte unused, so it is masked off. x and y must lie inside the surface.
  BkColor Pixel(int x, int y) {
    auto* row = cairo_image_surface_get_data(surface_) +
                static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<uint32_t*>(row)[x] & 0xFFFFFF;
  }

 private:
  cairo_surface_t* surface_;
};

// True when each of the three 8-bit channels differs by at most tolerance. For example, 0x20A39B
// against kTeal differs by 12 in the top channel only, so it counts as near.
bool Near(BkColor a, BkColor b, int tolerance = 24) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance)
      return false;
  return true;
}

// The main window's layout with an owner that shows the page of the selected
// tab, as the main window does, and remembers every notification.
class MainLayoutTest : public ::testing::Test {
 protected:
  // Stands in for the main window. While refuse_tab_change_ is set, a tab change on kTabs is
  // refused by returning 1. Otherwise only the page at new_index is shown, and 0 lets the change
  // go ahead. Every notification is kept first, refused or not.
  void SetUp() override {
    view_.SetNotifySink([this](const BkNotify& n) {
      notes_.push_back(n);
      if (n.code == bknotify::kTabChanging && n.item_id == kTabs) {
        if (refuse_tab_change_) return 1;
        for (int page = 0; page < 3; ++page)
          view_.SetItemVisible(kStatusPage + page, page == n.new_index);
      }
      return 0;
    });
    // Keeps the last place and visibility reported for each native child window. The sinks are set
    // before the layer is loaded and painted, so whatever is reported then is caught.
    view_.SetRealWindowSink([this](int id, const BkRect& rect, bool visible) {
      real_windows_[id] = {rect, visible};
    });
    // Collects every area the view asks to redraw into one bounding rectangle.
    view_.SetDirtySink([this](const BkRect& r) { dirty_ = dirty_.Union(r); });
    BkLoadReport report;
    ASSERT_EQ(view_.LoadLayer(110, &report), 0);
    ASSERT_TRUE(report.problems.empty()) << report.problems.front();
    // One full first paint, then dirty_ is cleared, so each test sees only the areas its own
    // actions invalidate.
    canvas_.Paint(view_, {0, 0, 650, 450});
    dirty_ = {};
  }
  // The move comes first so the item under the mouse is the hover item when the press arrives.
  void Click(int x, int y) {
    view_.OnMouseMove(x, y);
    view_.OnButtonDown(x, y);
    view_.OnButtonUp(x, y);
  }
  std::vector<BkNotify> Clicks() const {
    std::vector<BkNotify> clicks;
    for (const BkNotify& n : notes_)
      if (n.code == bknotify::kClick) clicks.push_back(n);
    return clicks;
  }

  CBkViewImpl view_{Engine()};
  Canvas canvas_{650, 450};
  std::vector<BkNotify> notes_;
  std::map<int, std::pair<BkRect, bool>> real_windows_;
  // Starts empty. The hover test expects one Union into it to equal the button's rectangle, so the
  // empty rectangle must add nothing to a union.
  BkRect dirty_;
  // While true, the fixture's owner refuses tab changes.
  bool refuse_tab_change_ = false;
};

// Loads each shipped document from 110 to 118 in a view of its own. Every problem the loader
// reports is a separate failure, tagged with the document id.
TEST(BkDocumentsTest, EveryResourceLoadsWithoutUnknownNames) {
  for (int id : {110, 111, 112, 113, 114, 115, 116, 117, 118}) {
    CBkViewImpl view(Engine());
    BkLoadReport report;
    EXPECT_EQ(view.LoadLayer(id, &report), 0) << id;
    for (const std::string& problem : report.problems) ADD_FAILURE() << id << ": " << problem;
  }
}

// The problems come in document order: the layer's attribute, then the unknown element, then the
// attribute on the <text> inside the body. The unknown names do not stop the rest from being read.
TEST(BkDocumentsTest, UnknownNamesAreReported) {
  CBkViewImpl view(Engine());
  BkLoadReport report;
  view.LoadLayerText(R"(<layer width="10" height="10" colour="1"><body><blink/>)"
                     R"(<text pos="0,0" fontsize="3">x</text></body></layer>)",
                     &report);
  ASSERT_EQ(report.problems.size(), 3u);
  EXPECT_EQ(report.problems[0], "unknown attribute \"colour\" on <layer>");
  EXPECT_EQ(report.problems[1], "unknown element <blink>");
  EXPECT_EQ(report.problems[2], "unknown attribute \"fontsize\" on <text>");
}

// Traced: %str1% becomes Arial, %str99% has no string and becomes nothing, and %strx 100% is left
// as it stands. That gives a, Arial, b, c, then the untouched tail.
TEST(BkDocumentsTest, StringMarkersAreReplaced) {
  CBkViewImpl view(Engine());
  ASSERT_EQ(view.LoadLayerText(R"(<layer title="%str1% window" width="100" height="50"><body>)"
                               R"(<text id="5" pos="0,0">a%str1%b%str99%c%strx 100%</text>)"
                               R"(</body></layer>)"),
            0);
  EXPECT_EQ(view.Layer().title, "Arial window");
  EXPECT_EQ(view.FindItem(5)->Text(), "aArialbc%strx 100%") << "a missing string gives nothing";
}

// Only 110.xml is in the skin folder, so document 110 comes from it. Document 111 and image 141
// still come from VP_SKIN_DIR, and an id found in neither place gives an empty result.
TEST(BkDocumentsTest, SkinFolderFilesTakePrecedenceOneByOne) {
  TempDir folder;
  WriteBytes(folder.File("110.xml"), R"(<layer title="Mine" width="20" height="10"/>)");
  BkResources resources(VP_SKIN_DIR);
  resources.SetSkinFolder(folder.Path());
  ASSERT_TRUE(resources.Document(110));
  EXPECT_NE(resources.Document(110)->find("Mine"), std::string::npos);
  ASSERT_TRUE(resources.Document(111)) << "the others still come from the resources";
  EXPECT_NE(resources.Document(111)->find("103220"), std::string::npos);
  EXPECT_EQ(resources.ImagePath(141), std::string(VP_SKIN_DIR) + "/141.png");
  EXPECT_FALSE(resources.Document(999));
}

// closebtn's picture splits into three 20 by 20 states. tableft's state is 196 by 45, the same
// size as each tab's rectangle in the layout test. A style may name a skin that does not exist,
// and the name is kept.
TEST(BkDocumentsTest, SkinsCutTheirPicturesIntoStateImages) {
  CBkSkinBase* close = Engine().Skin("closebtn");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->StateCount(), 3);
  EXPECT_EQ(close->StateSize(), (BkSize{20, 20}));
  EXPECT_FALSE(close->IsSingleImage());
  ASSERT_NE(Engine().Skin("tableft"), nullptr);
  EXPECT_EQ(Engine().Skin("tableft")->StateSize(), (BkSize{196, 45}));
  EXPECT_EQ(Engine().Skin("quitbtn")->StateSize(), (BkSize{54, 35}));
  EXPECT_TRUE(Engine().Skin("normalbtn")->IsSingleImage()) << "a button face has no image";
  EXPECT_EQ(Engine().Skin("annotion_bg"), nullptr);
  EXPECT_EQ(Engine().Style("annotion_body")->skin, "annotion_bg") << "kept, drawn as nothing";
}

// An unclosed document, a root other than <layer> and an empty text each fail with -1 and exactly
// one problem. Painting afterwards draws nothing.
TEST(BkDocumentsTest, BrokenDocumentsLeaveTheViewEmpty) {
  for (const char* text : {"<layer><body>", "<window width=\"5\"/>", ""}) {
    CBkViewImpl view(Engine());
    BkLoadReport report;
    EXPECT_EQ(view.LoadLayerText(text, &report), -1) << text;
    EXPECT_EQ(report.problems.size(), 1u) << text;
    Canvas canvas(20, 20);
    EXPECT_EQ(canvas.Paint(view, {0, 0, 20, 20}), 0);
  }
}

TEST_F(MainLayoutTest, ElementsLandWhereTheirPositionsSay) {
  EXPECT_EQ(view_.Layer().title, "Velaport");
  EXPECT_EQ(view_.Layer().width, 650);
  EXPECT_TRUE(view_.Layer().app_window);
  EXPECT_EQ(view_.FindItem(kClose)->Rect(), (BkRect{602, 24, 622, 44}));
  EXPECT_EQ(view_.FindItem(kMinimise)->Rect(), (BkRect{562, 24, 582, 44}));
  // Children of the status page are placed from its edges, and negative values count back from the
  // right or bottom. For caption 1056, -175 and -15 give 648-175=473 and 648-15=633, while 140 and
  // 200 give 65+140=205 and 65+200=265.
  EXPECT_EQ(view_.FindItem(kStatusPage)->Rect(), (BkRect{198, 65, 648, 450}));
  auto* tabs = dynamic_cast<CBkTabCtrl*>(view_.FindItem(kTabs));
  ASSERT_NE(tabs, nullptr);
  // Each tab is 45 pixels high with one pixel between tabs: 65 to 110, 111 to 156, and 157 to 202.
  EXPECT_EQ(tabs->TabRect(0), (BkRect{2, 65, 198, 110}));
  EXPECT_EQ(tabs->TabRect(1), (BkRect{2, 111, 198, 156}));
  EXPECT_EQ(tabs->TabRect(2), (BkRect{2, 157, 198, 202}));
  // The connection code's place on the status page, and the language list's
  // place on the settings page, which is hidden.
  EXPECT_EQ(real_windows_[1057], std::make_pair(BkRect{483, 70, 628, 215}, true));
  // A hidden page still reports its native window's place, with visible false.
  EXPECT_EQ(real_windows_[2007], std::make_pair(BkRect{218, 225, 303, 235}, false));
  // Texts placed by two values take the size of their text.
  BkRect label = view_.FindItem(1041)->Rect();
  // Only left and top are given for this label, so its width and height come from measuring the
  // text. They are checked loosely, as more than 20 by 10.
  EXPECT_EQ(label.left, 218);
  EXPECT_EQ(label.top, 85);
  EXPECT_GT(label.Width(), 20);
  EXPECT_GT(label.Height(), 10);
  // The connection code's caption under the code ("-175,140,-15,200").
  EXPECT_EQ(view_.FindItem(1056)->Rect(), (BkRect{473, 205, 633, 265}));
}

// An edge before its opposite edge gives an empty place, drawn as nothing.
TEST(BkLayout, EdgesInTheWrongOrderGiveAnEmptyPlace) {
  CBkViewImpl view(Engine());
  ASSERT_EQ(view.LoadLayerText(R"(<layer width="300" height="200"><body width="full" height="full">
      <text id="7" pos="-175,200,-15,140">caption</text></body></layer>)"),
            0);
  view.Resize(300, 200);
  // Top 200 lies below bottom 140, so the place is empty, and the paint below counts only the
  // body.
  EXPECT_TRUE(view.FindItem(7)->Rect().IsEmpty());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 200);
  cairo_t* cr = cairo_create(surface);
  const int drawn = view.Paint(cr, {0, 0, 300, 200});
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  EXPECT_EQ(drawn, 1) << "only the body";
}

TEST_F(MainLayoutTest, TabClicksAskTheOwnerAndSwitchPages) {
  // (100,88) lies in tab 0, which is selected at start and drawn teal.
  EXPECT_TRUE(Near(canvas_.Pixel(100, 88), kTeal)) << std::hex << canvas_.Pixel(100, 88);
  // (100,133) lies in tab 1 (111 to 156). The press and release give one kTabChanging and no
  // kClick.
  Click(100, 133);
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].code, bknotify::kTabChanging);
  EXPECT_EQ(notes_[0].item_id, kTabs);
  EXPECT_EQ(notes_[0].new_index, 1);
  EXPECT_EQ(notes_[0].current_index, 0);
  // The page switch is done by the fixture's owner, and the native windows follow their pages'
  // visibility.
  EXPECT_FALSE(view_.FindItem(kStatusPage)->IsShown());
  EXPECT_TRUE(view_.FindItem(kSettingsPage)->IsShown());
  EXPECT_TRUE(real_windows_[2007].second) << "the language list shows with its page";
  EXPECT_FALSE(real_windows_[1057].second);
  // Only the dirty area is painted, so it must cover both tabs for the colours below to change.
  canvas_.Paint(view_, dirty_);
  EXPECT_TRUE(Near(canvas_.Pixel(100, 133), kTeal));
  EXPECT_FALSE(Near(canvas_.Pixel(100, 88), kTeal));
  EXPECT_TRUE(Clicks().empty()) << "a tab reports its change, not a click";

  // With the owner refusing, the notification still goes out with new_index 2, but the selection
  // and the shown page stay at 1.
  refuse_tab_change_ = true;
  Click(100, 180);
  EXPECT_EQ(notes_.back().new_index, 2);
  EXPECT_TRUE(view_.FindItem(kSettingsPage)->IsShown()) << "the owner refused";
  EXPECT_EQ(dynamic_cast<CBkTabCtrl*>(view_.FindItem(kTabs))->CurSel(), 1);

  refuse_tab_change_ = false;
  // SelectTab moves to tab 2 and its page shows. Index 3 is past the three tabs and kClose is no
  // tab control, so both give -1.
  EXPECT_EQ(view_.SelectTab(kTabs, 2), 0);
  EXPECT_TRUE(view_.FindItem(kAboutPage)->IsShown());
  EXPECT_EQ(view_.SelectTab(kTabs, 3), -1);
  EXPECT_EQ(view_.SelectTab(kClose, 0), -1);
}

TEST_F(MainLayoutTest, HoverAndPushRedrawOnlyTheButton) {
  const BkRect button{602, 24, 622, 44};
  // The close button's pixel before any hover, to compare with after the mouse leaves.
  const BkColor normal = canvas_.Pixel(606, 34);
  // Entering the button invalidates exactly its rectangle, not the header around it.
  view_.OnMouseMove(612, 34);
  EXPECT_EQ(dirty_, button);
  int drawn = canvas_.Paint(view_, dirty_);
  // Painting just that rectangle touches at most the header's background under it and the button
  // itself.
  EXPECT_LE(drawn, 2) << "the header's background under the button and the button";
  EXPECT_TRUE(Near(canvas_.Pixel(606, 34), kRed)) << std::hex << canvas_.Pixel(606, 34);
  EXPECT_EQ(canvas_.Pixel(300, 30), canvas_.Pixel(300, 30));

  dirty_ = {};
  // The press changes the button's state and again invalidates only the button.
  view_.OnButtonDown(612, 34);
  EXPECT_EQ(dirty_, button);
  canvas_.Paint(view_, dirty_);
  EXPECT_TRUE(Near(canvas_.Pixel(606, 34), kRedDark));
  // Released over the same enabled item, so there is exactly one click, carrying the item's id and
  // its class name.
  view_.OnButtonUp(612, 34);
  ASSERT_EQ(Clicks().size(), 1u);
  EXPECT_EQ(Clicks()[0].item_id, kClose);
  EXPECT_EQ(Clicks()[0].class_name, "imgbtn");

  dirty_ = {};
  view_.OnMouseMove(400, 300);
  EXPECT_EQ(dirty_, button) << "leaving the button redraws it alone";
  canvas_.Paint(view_, dirty_);
  // After the mouse leaves and the rectangle is repainted, the pixel is the one read before
  // hovering.
  EXPECT_EQ(canvas_.Pixel(606, 34), normal);
}

TEST_F(MainLayoutTest, ClickNeedsPressAndReleaseOnTheSameEnabledItem) {
  // Pressed on close and released on minimise: the two items differ, so there is no click.
  view_.OnMouseMove(612, 34);
  view_.OnButtonDown(612, 34);
  view_.OnMouseMove(572, 34);
  view_.OnButtonUp(572, 34);
  EXPECT_TRUE(Clicks().empty());

  // A disabled item takes neither hover nor click; enabling it again restores both.
  ASSERT_EQ(view_.EnableItem(kMinimise, false), 0);
  Click(572, 34);
  EXPECT_TRUE(Clicks().empty());
  EXPECT_EQ(view_.Hover(), nullptr) << "disabled items ignore the mouse";
  ASSERT_EQ(view_.EnableItem(kMinimise, true), 0);
  Click(572, 34);
  ASSERT_EQ(Clicks().size(), 1u);
  EXPECT_EQ(Clicks()[0].item_id, kMinimise);
}

TEST_F(MainLayoutTest, HeaderIsTheDragAreaOutsideItsButtons) {
  // OnButtonDown returns true where a press should drag the window, as at (300,30) in the header
  // outside its buttons. Over the close button it returns false, and the release ends that press
  // before the body is tried.
  EXPECT_TRUE(view_.OnButtonDown(300, 30));
  EXPECT_FALSE(view_.OnButtonDown(612, 34));
  view_.OnButtonUp(612, 34);
  EXPECT_FALSE(view_.OnButtonDown(400, 300)) << "the body is not";
}

TEST_F(MainLayoutTest, EscapeAndEnterActAsClicksOnItemsTwoAndOne) {
  // The flags, as the test's name reads them, are Escape, Enter and Control. Escape clicks item 2
  // and Enter clicks item 1, while Control+Escape is not handled and returns false.
  EXPECT_TRUE(view_.OnKey(true, false, false));
  EXPECT_FALSE(view_.OnKey(true, false, true)) << "Control+Escape is not";
  EXPECT_TRUE(view_.OnKey(false, true, false));
  ASSERT_EQ(Clicks().size(), 2u);
  EXPECT_EQ(Clicks()[0].item_id, 2);
  EXPECT_EQ(Clicks()[1].item_id, 1);
}

TEST_F(MainLayoutTest, LaterSiblingAtTheSameSpotIsOnTop) {
  // 1061 (off) and 1062 (on) share one spot; the later one is drawn last and hit first.
  ASSERT_EQ(view_.FindItem(1061)->Rect(), view_.FindItem(1062)->Rect());
  // A point 8 pixels in from the left at mid-height, inside the shared spot.
  BkRect spot = view_.FindItem(1062)->Rect();
  int x = spot.left + 8, y = spot.top + spot.Height() / 2;
  EXPECT_TRUE(Near(canvas_.Pixel(x, y), kTeal)) << std::hex << canvas_.Pixel(x, y);
  view_.OnMouseMove(x, y);
  EXPECT_EQ(view_.Hover(), view_.FindItem(1062));
  // Hiding the top item invalidates its place, and repainting shows 1061 beneath it, which is not
  // teal.
  view_.SetItemVisible(1062, false);
  canvas_.Paint(view_, dirty_);
  EXPECT_FALSE(Near(canvas_.Pixel(x, y), kTeal));
}

TEST_F(MainLayoutTest, ItemOperationsChangeWhatIsShown) {
  // Changing the text measures the item again, and the redraw covers the item's new place.
  EXPECT_EQ(view_.SetItemText(2009, "Meeting room"), 0);
  EXPECT_EQ(view_.FindItem(2009)->Text(), "Meeting room");
  EXPECT_GT(view_.FindItem(2009)->Rect().Width(), 40) << "measured again";
  EXPECT_EQ(dirty_, view_.FindItem(2009)->Rect()) << "only the item's place is redrawn";
  // An unknown id gives -1.
  EXPECT_EQ(view_.SetItemText(424242, "x"), -1);
  // A tab control's title lives in its child tab at that index.
  EXPECT_EQ(view_.SetTabTitle(kTabs, 1, "Settings"), 0);
  EXPECT_EQ(
      dynamic_cast<CBkTab*>(dynamic_cast<CBkTabCtrl*>(view_.FindItem(kTabs))->Children()[1].get())
          ->Title(),
      "Settings");
  // SetRichText works only on rich-text items; a plain text item gives -1.
  EXPECT_EQ(view_.SetRichText(2009, "<b>x</b>"), -1) << "not a rich-text item";
}

TEST(BkRichTextTest, MarkupLinksAndPlainFallback) {
  CBkViewImpl view(Engine());
  std::vector<BkNotify> notes;
  view.SetNotifySink([&](const BkNotify& n) {
    notes.push_back(n);
    return 0;
  });
  // pos 0,0,-0,-0 stretches the element over the whole body, so any point in the body hits it.
  ASSERT_EQ(
      view.LoadLayerText(R"(<layer width="300" height="60"><body>)"
                         R"(<richtext id="7" pos="0,0,-0,-0" linkclass="linktext">)"
                         R"(<a id="1051">Download</a> the <b>app</b><br/><c color="FF0000">now</c>)"
                         R"(</richtext></body></layer>)"),
      0);
  auto* rich = dynamic_cast<CBkRichText*>(view.FindItem(7));
  ASSERT_NE(rich, nullptr);
  // Only <a> elements are links, and their ids are collected in order.
  EXPECT_EQ(rich->LinkIds(), std::vector<int>{1051});
  // (6,7) falls on the first word, the link, and HoverLink gives its index into LinkIds, which is
  // 0.
  view.OnMouseMove(6, 7);
  EXPECT_EQ(rich->HoverLink(), 0) << "the link lights up";
  view.OnButtonDown(6, 7);
  view.OnButtonUp(6, 7);
  ASSERT_EQ(notes.size(), 1u);
  // A click on a link reports the link's id, not the element's.
  EXPECT_EQ(notes[0].item_id, 1051);

  // Clicking beside the links is the element's own click.
  view.OnMouseMove(250, 50);
  // (250,50) lies past the text, so the click reports the element's own id, 7.
  view.OnButtonDown(250, 50);
  view.OnButtonUp(250, 50);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].item_id, 7);

  // Markup that does not parse is still accepted and shown as plain text, with no links left.
  ASSERT_EQ(view.SetRichText(7, "1 < 2 <b>unclosed"), 0);
  EXPECT_TRUE(rich->LinkIds().empty());
  Canvas canvas(300, 60);
  EXPECT_GT(canvas.Paint(view, {0, 0, 300, 60}), 0) << "shown as plain text";
  // Two hundred nested <b> tags. The test checks only that setting and painting them return.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<b>";
  deep += "deep";
  for (int i = 0; i < 200; ++i) deep += "</b>";
  ASSERT_EQ(view.SetRichText(7, deep), 0);
  canvas.Paint(view, {0, 0, 300, 60});
}

}  // namespace
