// The receiver's plain message boxes: no owner window, a caption (may be
// empty), the text and an OK button; the call returns when OK is pressed.
// Without a desktop the text is logged instead.
#pragma once

#include <string>

// Main thread.
void ShowMessageBox(const std::string& text, const std::string& caption);
