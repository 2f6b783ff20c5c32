// What the main window's logic (CHomeViewUIHandler) needs from the window
// around it: the skinned view of resource 110 and the things that open other
// windows or reach outside the program. CMainDlg is the product's host; the
// unit tests drive the logic through a fake one over a view without a window.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

class CBkViewImpl;

class HomeViewHost {
 public:
  virtual ~HomeViewHost() = default;

  // The main window's layer (110 with its three pages).
  virtual CBkViewImpl& View() = 0;

  virtual void HideWindow() = 0;
  virtual void MinimizeWindow() = 0;
  // Shows the window normally and brings it to the front.
  virtual void ShowWindowToFront() = 0;

  // The input dialog (resource 118), modal, its edit field empty. True with
  // the edit's text when the user confirmed; false when cancelled or closed.
  virtual bool AskText(std::string* text) = 0;
  // The folder browser: true with the chosen folder, false when cancelled.
  virtual bool ChooseFolder(const std::string& title, const std::string& start,
                            std::string* folder) = 0;
  // Opens a folder with the desktop's default verb.
  virtual void OpenFolder(const std::string& path) = 0;
  // A plain message box (no caption, OK button); returns when it is closed.
  virtual void ShowMessage(const std::string& text) = 0;
  // A pop-up notice at the bottom right of the work area; does not wait.
  virtual void ShowNotice(const std::string& text) = 0;
  // The annotation toolbar: message 2026 shows (1) or hides (0) it, 2027
  // ends it by its stop button; -1 when there was nothing to do.
  virtual int ShowToolbar(int show) {
    (void)show;
    return -1;
  }
  virtual int StopToolbar() { return -1; }
  // Registers or unregisters the automatic start (the launcher program).
  virtual void SetAutoStart(bool on) = 0;
  // Rebuilds the connection code shown on the status page.
  virtual void RefreshConnectionCode() = 0;
  // The language combo box: filled once with the names, index selected.
  virtual void FillLanguages(const std::vector<std::string>& names, int selected) = 0;
  virtual bool HasLanguages() const = 0;
};
