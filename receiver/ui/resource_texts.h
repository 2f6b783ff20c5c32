// Which language text goes into which item of the skinned windows: the
// placeholder texts of the documents are replaced from the language tables
// when a window is built and after every language change.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class CBkViewImpl;

struct ResourceText {
  int window;     // layer document the item belongs to (pages count as their window's)
  int item;       // item id; for tab titles the tab control's id
  int tab_index;  // -1, or the tab whose title this is
  std::string_view key;
  bool rich;  // set as rich text
};

// Every text of the window documents 110, 116 and 118 that comes from a key.
const std::vector<ResourceText>& ResourceTexts();

// Puts the texts of window into the view with lookup (GetLangString in the product).
void ApplyResourceTexts(CBkViewImpl& view, int window,
                        const std::function<std::string(std::string_view key)>& lookup);
