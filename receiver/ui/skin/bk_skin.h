// Skins (document 100): how a background or an image element is drawn in a
// state. A picture holding several state images side by side is cut by
// "subwidth": state i is the i-th slice (0 normal, 1 hover, 2 pushed,
// 3 disabled); a state beyond the last slice uses the last one.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>

#include "receiver/ui/skin/bk_object.h"
#include "receiver/ui/skin/bk_types.h"

class BkEngine;

class CBkSkinBase : public CBkObject {
 public:
  virtual void Draw(cairo_t* cr, const BkRect& rect, BkState state) = 0;
  // Size of one state image.
  virtual BkSize StateSize() = 0;
  // True when one picture serves every state.
  virtual bool IsSingleImage() = 0;
  virtual int StateCount() { return 1; }
};

// A picture from an image resource, cut into state images.
class CBkPngSkin : public CBkSkinBase {
 public:
  explicit CBkPngSkin(BkEngine& engine) : engine_(engine) {}
  std::string_view ElementName() const override { return "png"; }
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
  void Draw(cairo_t* cr, const BkRect& rect, BkState state) override;
  BkSize StateSize() override;
  bool IsSingleImage() override { return StateCount() == 1; }
  int StateCount() override;

 protected:
  virtual cairo_surface_t* Picture();
  BkEngine& engine_;
  int src_ = 0;
  int sub_width_ = 0;
};

// A bitmap resource, optionally with a transparent colour ("mode" "mask").
class CBkImageSkin : public CBkPngSkin {
 public:
  using CBkPngSkin::CBkPngSkin;
  std::string_view ElementName() const override { return "imglst"; }
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;

 protected:
  cairo_surface_t* Picture() override;
  std::string mode_ = "none";
  BkColor mask_color_ = 0xFF00FF;
};

// A face without image: background, a vertical gradient per state 2 pixels
// inside, and a 1-pixel border.
class CBkSkinButton : public CBkSkinBase {
 public:
  std::string_view ElementName() const override { return "button"; }
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
  void Draw(cairo_t* cr, const BkRect& rect, BkState state) override;
  BkSize StateSize() override { return {}; }
  bool IsSingleImage() override { return true; }

 private:
  BkColor bg_ = 0xEEEEEE, border_ = 0x707070;
  BkColor up_[3] = {0xEEEEEE, 0xEEEEEE, 0xCECECE};
  BkColor down_[3] = {0xD6D6D6, 0xE0E0E0, 0xC0C0C0};
};

// An image stretched over the rectangle: the frame kinds, which no document
// of ours uses, are drawn this simply.
class CBkSkinImgFrame : public CBkPngSkin {
 public:
  using CBkPngSkin::CBkPngSkin;
  std::string_view ElementName() const override { return "imgframe"; }
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
};

class CBkSkinImgHorzExtend : public CBkPngSkin {
 public:
  using CBkPngSkin::CBkPngSkin;
  std::string_view ElementName() const override { return "imghorzex"; }
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
};

// A gradient from "from" to white over "size" pixels, "horz" or "vert".
class CBkSkinGradation : public CBkSkinBase {
 public:
  std::string_view ElementName() const override { return "gradation"; }
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;
  void Draw(cairo_t* cr, const BkRect& rect, BkState state) override;
  BkSize StateSize() override { return {}; }
  bool IsSingleImage() override { return true; }

 private:
  BkColor from_ = 0;
  int size_ = 0;
  bool vertical_ = true;
};

void SetSourceColor(cairo_t* cr, BkColor color);
