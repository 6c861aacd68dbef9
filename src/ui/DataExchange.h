#pragma once
// One pass of the value exchange between the dialog's controls and its members. In the "read"
// direction every field is validated as it is copied; the first failure shows its message, preceded
// by the field's accessible name when it has one, puts the focus on the field and stops the pass, so
// the fields after it keep their members.

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace tessaly::ui {

class MessageBoxes;

enum class ExchangeResult {
  Ok,
  BadText,     // a field's text was not a number of its type; its member kept the previous value
  OutOfRange,  // a range check failed; the value outside the range already stands in the member
};

class DataExchange {
 public:
  DataExchange(bool read, MessageBoxes& messages, std::string caption)
      : m_read(read), m_messages(messages), m_caption(std::move(caption)) {}

  void Int(QLineEdit* field, int& member);
  void Float(QLineEdit* field, float& member);
  void Check(QCheckBox* box, bool& member);
  void Text(QLabel* label, std::string& member);
  // Acts only in a read: the member must lie within min..max.
  void Range(QLineEdit* field, int member, int min, int max);

  ExchangeResult Result() const { return m_result; }

 private:
  bool Active() const { return m_result == ExchangeResult::Ok; }
  void Fail(QLineEdit* field, ExchangeResult result, const std::string& message);

  bool m_read;
  MessageBoxes& m_messages;
  std::string m_caption;
  ExchangeResult m_result = ExchangeResult::Ok;
};

}  // namespace tessaly::ui
