/*
 * A Session owns the scripts and logs, while the fakes the dialog receives through DialogServices
 * hold only references to them. A test queues answers first, then clicks, and afterwards reads
 * what the dialog asked and showed. Each shown message also stores how many file questions came
 * before it, which links the order of the two logs.
 */
#pragma once
// Scripted stand-ins for the file dialogs, message boxes and result windows, and a session that holds a
// dialog driven by them. A file question takes the next scripted answer (cancel when none is left) and
// records its title, its dialog's settings and which dialog object asked it.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ui/TessalyDlg.h"

namespace QTest {
// QCOMPARE prints differing values through toString and frees the result with delete[], so it
// needs a qstrdup copy; the pointer from c_str() belongs to the string.
template <>
inline char* toString(const std::string& text) {
  return qstrdup(text.c_str());
}
}  // namespace QTest

namespace tessaly::ui::test {

struct AskedQuestion {
  std::string title;
  FileDialogSpec form;
  // Ids start at 1, and two questions with the same id came from one dialog object that was kept
  // and asked again.
  int dialogId = 0;
};

struct FileScript {
  // A nullopt entry is a scripted cancel that uses up its place, so later answers still reach
  // later questions.
  std::deque<std::optional<std::string>> answers;
  std::vector<AskedQuestion> asked;
  int dialogsMade = 0;
};

class ScriptedFileDialog : public FileDialog {
 public:
  ScriptedFileDialog(FileScript& script, FileDialogSpec form, int id)
      : m_script(script), m_spec(std::move(form)), m_id(id) {}
  std::optional<std::string> Ask(const std::string& title) override {
    // Recorded before the queue is looked at, so a cancelled question is logged too.
    m_script.asked.push_back({title, m_spec, m_id});
    if (m_script.answers.empty()) return std::nullopt;
    std::optional<std::string> answer = m_script.answers.front();
    m_script.answers.pop_front();
    return answer;
  }

 private:
  FileScript& m_script;
  FileDialogSpec m_spec;
  int m_id;
};

class ScriptedFileChooser : public FileChooser {
 public:
  explicit ScriptedFileChooser(FileScript& script) : m_script(script) {}
  std::unique_ptr<FileDialog> MakeDialog(const FileDialogSpec& form) override {
    return std::make_unique<ScriptedFileDialog>(m_script, form, ++m_script.dialogsMade);
  }

 private:
  FileScript& m_script;
};

struct ShownMessage {
  MessageIcon icon;
  std::string caption;
  std::string text;
  size_t questionsBefore = 0;  // file questions asked before this message
};

struct MessageLog {
  std::vector<ShownMessage> shown;
  std::vector<std::string> questions;
  std::deque<bool> answers;  // "No" when none is left
};

class RecordingMessageBoxes : public MessageBoxes {
 public:
  RecordingMessageBoxes(MessageLog& log, const FileScript& files) : m_log(log), m_files(files) {}
  void Show(MessageIcon icon, const std::string& caption, const std::string& text) override {
    m_log.shown.push_back({icon, caption, text, m_files.asked.size()});
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    // Yes/no questions go to their own list, so an empty "shown" does not prove that nothing was
    // asked.
    m_log.questions.push_back(caption + ": " + text);
    if (m_log.answers.empty()) return false;
    const bool answer = m_log.answers.front();
    m_log.answers.pop_front();
    return answer;
  }

 private:
  MessageLog& m_log;
  const FileScript& m_files;
};

struct ShownWindow {
  int flag = 0;
  GrayImage picture;
  int showCount = 0;
};

struct WindowLog {
  std::map<std::string, ShownWindow> windows;
  int closeAllCount = 0;
};

class RecordingWindows : public ResultWindows {
 public:
  explicit RecordingWindows(WindowLog& log) : m_log(log) {}
  void Show(const std::string& name, int flag, const GrayImage& picture) override {
    // The first use of a name creates its entry with a count of 0. Showing the same name twice
    // leaves one entry with the second picture and a showCount of 2.
    ShownWindow& window = m_log.windows[name];
    window.flag = flag;
    window.picture = picture;
    ++window.showCount;
  }
  void CloseAll() override {
    // Clearing drops the per-window counts as well, so a window shown again afterwards starts at
    // 1, while closeAllCount keeps growing.
    m_log.windows.clear();
    ++m_log.closeAllCount;
  }

 private:
  WindowLog& m_log;
};

// A dialog with scripted services, shown offscreen.
struct Session {
  // The fakes refer to these three members, so they stand before the dialog: members are destroyed
  // in reverse order, and the dialog goes first. For the same reason a Session must stay where it
  // was constructed.
  FileScript files;
  MessageLog messages;
  WindowLog windows;
  std::unique_ptr<TessalyDlg> dialog;

  Session() {
    DialogServices services;
    services.files = std::make_unique<ScriptedFileChooser>(files);
    services.messages = std::make_unique<RecordingMessageBoxes>(messages, files);
    services.windows = std::make_unique<RecordingWindows>(windows);
    dialog = std::make_unique<TessalyDlg>(std::move(services));
    dialog->show();
  }

  // Clicks a button as the user would; a disabled button ignores it.
  void Click(int control) { dialog->Button(control)->click(); }
  // Appends to the queue, so answers left over from an earlier step are used first.
  void Answer(std::initializer_list<std::optional<std::string>> answers) {
    for (const auto& answer : answers) files.answers.push_back(answer);
  }
  void Type(int control, const std::string& text) { dialog->Field(control)->setText(QString::fromStdString(text)); }
  std::string Text(int control) const { return dialog->Field(control)->text().toStdString(); }
  std::string Status() const { return dialog->StatusLine()->text().toStdString(); }
  bool Enabled(int control) const { return dialog->Button(control)->isEnabled(); }
  const ImageTriplet& Workspace() const { return dialog->Workspace(); }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const AskedQuestion& q : files.asked) titles.push_back(q.title);
    return titles;
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const ShownMessage& m : messages.shown) texts.push_back(m.text);
    return texts;
  }
  // Clears only the records. Unused answers, window records and dialog numbering stay, but
  // questionsBefore counts from 0 again.
  void Forget() {
    files.asked.clear();
    messages.shown.clear();
    messages.questions.clear();
  }
};

inline bool SamePixels(const GrayImage& a, const GrayImage& b) {
  // Comparing sizes first keeps the loops below inside both images.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.At(x, y) != b.At(x, y)) return false;
    }
  }
  return true;
}

}  // namespace tessaly::ui::test
