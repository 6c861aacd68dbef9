#pragma once
// How the dialog tells the user something or asks a yes/no question. The program shows Qt message
// boxes; tests record the messages and answer the questions from a script.

#include <string>

namespace tessaly::ui {

enum class MessageIcon { Information, Warning, Error };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // A box with one OK button; returns when the user has closed it.
  virtual void Show(MessageIcon icon, const std::string& caption, const std::string& text) = 0;
  // A box with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
};

}  // namespace tessaly::ui
