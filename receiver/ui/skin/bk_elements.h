// The element classes by XML name (the element table of the skin format).
#pragma once

#include <pango/pango.h>

#include <map>

#include "receiver/ui/skin/bk_window.h"

#define BK_CLASS(xml_name, Base)                                     \
  std::string_view ElementName() const override { return xml_name; } \
  bool IsClass(std::string_view name) const override {               \
    return name == xml_name || Base::IsClass(name);                  \
  }

class CBkSkinBase;

class CBkPanel : public CBkContainerWnd {
 public:
  BK_CLASS("div", CBkContainerWnd)
};

class CBkDialog : public CBkPanel {
 public:
  BK_CLASS("dlg", CBkPanel)
};

// Holds the root "dlg" of the page document "src" as its only child.
class CBkDialogFile : public CBkDialog {
 public:
  BK_CLASS("dlgfile", CBkDialog)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;

 protected:
  void LoadContent(const tinyxml2::XMLElement& element, BkLoadReport* report) override;
  int src_ = 0;
};

class CBkTab : public CBkDialog {
 public:
  BK_CLASS("tab", CBkDialog)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  bool IsHidden() const { return hide_; }

 private:
  std::string title_;
  bool hide_ = false;
};

// Tabs side by side ("top") or stacked ("left") with the tab skin's state
// images (0 normal, 1 under the mouse, 2 selected) and the splitter skin
// between them; the selected tab's page fills the frame beside the tabs.
class CBkTabCtrl : public CBkContainerWnd {
 public:
  BK_CLASS("tabctrl", CBkContainerWnd)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
  CBkWindow* HitTest(int x, int y) override;
  bool OnMouseMove(int x, int y) override;
  bool OnMouseLeave() override;
  bool OnClick(int x, int y) override;

  int CurSel() const { return cursel_; }
  int TabCount() const { return static_cast<int>(children_.size()); }
  // Asks the owner (notification 5) and selects; -1 when refused or out of range.
  int SelectTab(int index);
  int SetTabTitle(int index, const std::string& title);
  BkRect TabRect(int index) const;

 protected:
  void LoadContent(const tinyxml2::XMLElement& element, BkLoadReport* report) override;
  void LayoutChildren() override;
  void DrawContent(BkPaintContext& ctx) override;
  void PaintChildren(BkPaintContext& ctx) override;
  BkRect ChildArea() const override;

 private:
  int TabAt(int x, int y) const;
  CBkTab* TabOf(int index) const;

  int cursel_ = 0;
  int tab_width_ = 0, tab_height_ = 0, tab_pos_ = 0, tab_spacing_ = 0, frame_pos_ = 0;
  int icon_x_ = 0, icon_y_ = 0, text_x_ = -1, text_y_ = -1;
  bool left_ = false;
  std::string tab_skin_, frame_skin_, icon_skin_, splitter_skin_;
  int hover_tab_ = -1;
};

class CBkStatic : public CBkWindow {
 public:
  BK_CLASS("text", CBkWindow)

 protected:
  void LoadContent(const tinyxml2::XMLElement& element, BkLoadReport* report) override;
  BkSize MeasureContent() override;
  void DrawContent(BkPaintContext& ctx) override;
};

class CBkButton : public CBkStatic {
 public:
  std::string_view ElementName() const override { return "button"; }
  bool IsClass(std::string_view name) const override {
    return name == "button" || CBkWindow::IsClass(name);
  }
  bool IsPressable() const override { return true; }
};

class CBkLink : public CBkStatic {
 public:
  std::string_view ElementName() const override { return "link"; }
  bool IsClass(std::string_view name) const override {
    return name == "link" || CBkWindow::IsClass(name);
  }
  bool IsPressable() const override { return true; }

 protected:
  void DrawContent(BkPaintContext& ctx) override;
};

// One state image of a skin ("sub"), or the state's image for buttons.
class CBkImageWnd : public CBkWindow {
 public:
  BK_CLASS("img", CBkWindow)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;

 protected:
  // A caption, when there is one, is drawn centred over the image.
  void LoadContent(const tinyxml2::XMLElement& element, BkLoadReport* report) override;
  BkSize MeasureContent() override;
  void DrawContent(BkPaintContext& ctx) override;
  CBkSkinBase* ImageSkin() const;
  virtual BkState ImageState() const;
  std::string skin_;
  int sub_ = 0;
};

class CBkImageBtnWnd : public CBkImageWnd {
 public:
  BK_CLASS("imgbtn", CBkImageWnd)
  bool IsPressable() const override { return true; }

 protected:
  BkState ImageState() const override { return State(); }
};

// The place of a real child window (an entry, a combo box, a picture view)
// whose control id equals this element's id.
class CBkRealWnd : public CBkWindow {
 public:
  BK_CLASS("realwnd", CBkWindow)
  void Layout(const BkRect& parent) override;
};

// Rich text: "b", "i", "u", "c color=RRGGBB", "br" and links "a id=N" drawn
// with the link class. Text that does not parse as markup is shown plain.
class CBkRichText : public CBkWindow {
 public:
  BK_CLASS("richtext", CBkWindow)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
  void SetText(const std::string& text) override;
  bool OnMouseMove(int x, int y) override;
  bool OnMouseLeave() override;
  bool OnClick(int x, int y) override;
  // The link ids of the current text, in order.
  std::vector<int> LinkIds() const;
  int HoverLink() const { return hover_link_; }

 protected:
  void LoadContent(const tinyxml2::XMLElement& element, BkLoadReport* report) override;
  void DrawContent(BkPaintContext& ctx) override;

 private:
  struct Link {
    int id;
    size_t begin, end;  // byte range in the plain text
  };
  void Parse();
  std::string Markup() const;
  PangoLayout* MakeLayout(PangoContext* context) const;
  int LinkAt(int x, int y) const;

  uint16_t default_font_ = 0;
  std::string link_class_;
  std::string plain_;
  struct Run {
    std::string text;
    bool bold, italic, underline;
    std::optional<BkColor> color;
    int link;  // index into links_, -1 none
  };
  std::vector<Run> runs_;
  std::vector<Link> links_;
  int hover_link_ = -1;
};

class CBkProgress : public CBkWindow {
 public:
  BK_CLASS("progress", CBkWindow)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;

 protected:
  void DrawContent(BkPaintContext& ctx) override;

 private:
  std::string bg_skin_, pos_skin_;
  int value_ = 0;
  bool show_percent_ = false;
};

class CBkLine : public CBkWindow {
 public:
  BK_CLASS("hr", CBkWindow)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;

 protected:
  void DrawContent(BkPaintContext& ctx) override;

 private:
  int size_ = 1;
  std::string line_style_ = "solid";
};

class CBkCheckBox : public CBkStatic {
 public:
  BK_CLASS("check", CBkStatic)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
  bool OnClick(int x, int y) override;
  bool IsChecked() const { return checked_; }
  void SetChecked(bool checked) { checked_ = checked; }

 protected:
  BkSize MeasureContent() override;
  void DrawContent(BkPaintContext& ctx) override;
  bool checked_ = false;
};

class CBkRadioBox : public CBkCheckBox {
 public:
  BK_CLASS("radio", CBkCheckBox)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
  bool OnClick(int x, int y) override;

 private:
  std::string group_;
};

// Icons and memory images have no source in our documents: their places are
// kept, nothing is drawn. A "mempointer" is never followed: an address in a
// document is not something a program may trust.
class CBkIconWnd : public CBkWindow {
 public:
  BK_CLASS("icon", CBkWindow)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
};

class CBkMemoryImage : public CBkWindow {
 public:
  BK_CLASS("memimage", CBkWindow)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
};

// Images side by side: "skin<N>" and "sub<N>" per image, or "skinlist" and
// "sublist" as comma-separated lists, "imagecount" of them.
class CBkImageListHWnd : public CBkWindow {
 public:
  BK_CLASS("imglisth", CBkWindow)
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;

 protected:
  void DrawContent(BkPaintContext& ctx) override;

 private:
  std::map<int, std::string> skins_;
  std::map<int, int> subs_;
  int count_ = 0;
};
