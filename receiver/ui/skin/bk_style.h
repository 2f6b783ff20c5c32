// A style class (document 101, element "class"): where an element starts
// from before its own attributes override. Every field is optional, so that
// an override replaces only what it names.
#pragma once

#include <optional>
#include <string>

#include "receiver/ui/skin/bk_object.h"
#include "receiver/ui/skin/bk_types.h"

class BkStyle : public CBkObject {
 public:
  std::string_view ElementName() const override { return "class"; }
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;

  std::string name;
  std::optional<std::string> skin;
  std::optional<uint16_t> font, hover_font;
  std::optional<BkColor> text_color, hover_color, disabled_color;
  std::optional<BkColor> background, hover_background;
  std::optional<unsigned> text_mode;
  int x_margin = 0, y_margin = 0;
  int spacing = 0, line_spacing = 0;
  bool hand_cursor = false;
};
