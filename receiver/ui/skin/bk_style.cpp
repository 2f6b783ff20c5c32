/*
 * Holds the attribute loading shared by the skin classes. CBkObject::Load feeds each attribute to
 * SetAttribute and reports any name that neither the class nor the ignore list accepts.
 * BkStyle::SetAttribute fills a style class's fields.
 */
#include "receiver/ui/skin/bk_style.h"

#include <tinyxml2.h>

#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/skin/bk_parse.h"

void CBkObject::Load(const tinyxml2::XMLElement& element, BkLoadReport* report) {
  // Attributes are applied in document order, so a later one overrides an earlier one that sets
  // the same field.
  for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
    if (SetAttribute(a->Name(), a->Value(), true)) continue;
    if (IsIgnoredAttribute(element.Name(), a->Name())) continue;
    if (report)
      report->Add(std::string("unknown attribute \"") + a->Name() + "\" on <" + element.Name() +
                  ">");
  }
}

// The listed names are accepted silently on any element except imglst, where SetAttribute has
// already handled "mode".
bool IsIgnoredAttribute(std::string_view element, std::string_view name) {
  // "mode" is known to imglst skins only; png skins and realwnd elements carry it idly.
  return (name == "crbg1" || name == "animatesteps" || name == "ctrlid" || name == "mode") &&
         element != "imglst";
}

bool BkStyle::SetAttribute(std::string_view key, std::string_view value, bool) {
  if (key == "name") {
    name = value;
  } else if (key == "skin") {
    skin = std::string(value);
  } else if (key == "font") {
    font = ParseFontKey(value).value;
  } else if (key == "hoverfont") {
    hover_font = ParseFontKey(value).value;
  } else if (key == "crtext") {
    text_color = ParseColor(value);
  } else if (key == "crhover") {
    hover_color = ParseColor(value);
  } else if (key == "crdisabled") {
    disabled_color = ParseColor(value);
  } else if (key == "crbg") {
    background = ParseColor(value);
  } else if (key == "crbghover") {
    hover_background = ParseColor(value);
  } else if (key == "textmode") {
    // The text mode is up to eight hexadecimal digits, which is the full 32 bits.
    text_mode = ParseHexValue(value, 8);
  } else if (key == "x-margin") {
    x_margin = LeadingNumber(value);
  } else if (key == "y-margin") {
    y_margin = LeadingNumber(value);
  } else if (key == "margin") {
    // Order matters: margin="4" followed by x-margin="8" gives x 8 and y 4, while the reverse
    // order gives 4 and 4.
    x_margin = y_margin = LeadingNumber(value);
  } else if (key == "spacing") {
    spacing = LeadingNumber(value);
  } else if (key == "linespacing") {
    line_spacing = LeadingNumber(value);
  } else if (key == "defaultfont") {
    // Rich text's own attribute: in a style class it has no effect.
  } else if (key == "cursor") {
    // Any value other than "hand" clears the flag.
    hand_cursor = value == "hand";
  } else {
    return false;
  }
  return true;
}
