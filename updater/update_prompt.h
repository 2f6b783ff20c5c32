// The updater's two questions to the user, as a role: the program shows
// message boxes; tests of the stage logic answer through a fake.
#pragma once

#include <memory>
#include <string>

class UpdatePrompt {
 public:
  virtual ~UpdatePrompt() = default;
  // A box with Yes and No; true only for an explicit Yes (closing the box
  // without an answer, or having no desktop to show it on, counts as No).
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  // A box with OK; returns once the user closed it (at once without a desktop).
  virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;
};

// Message boxes through GTK, without owner window and kept above other
// windows. The display is opened on the first box; without one, questions
// are answered No and messages only logged.
std::unique_ptr<UpdatePrompt> MakeMessageBoxPrompt();
