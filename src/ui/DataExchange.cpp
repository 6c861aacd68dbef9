/*
 * Carries values one way per pass, from members into widgets or from widgets into members, so that
 * the same calls can serve both directions. The calls share m_result: the first failure changes it
 * from Ok, and the calls after it return at once. Numbers go through the functions of FieldText in
 * both directions.
 */
#include "ui/DataExchange.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/FieldText.h"
#include "ui/MessageBoxes.h"

namespace tessaly::ui {

void DataExchange::Int(QLineEdit* field, int& member) {
  if (!Active()) return;
  if (!m_read) {
    field->setText(QString::fromStdString(FormatIntField(member)));
    return;
  }
  const std::optional<int> value = ParseIntField(field->text().toStdString());
  // The member is assigned only after the whole text has parsed, so "12x" leaves the old number
  // standing.
  if (!value) return Fail(field, ExchangeResult::BadText, "Please enter an integer.");
  member = *value;
}

void DataExchange::Float(QLineEdit* field, float& member) {
  if (!Active()) return;
  if (!m_read) {
    field->setText(QString::fromStdString(FormatFloatField(member)));
    return;
  }
  const std::optional<float> value = ParseFloatField(field->text().toStdString());
  if (!value) return Fail(field, ExchangeResult::BadText, "Please enter a number.");
  member = *value;
}

void DataExchange::Check(QCheckBox* box, bool& member) {
  if (!Active()) return;
  if (m_read) {
    member = box->isChecked();
  } else {
    box->setChecked(member);
  }
}

void DataExchange::Text(QLabel* label, std::string& member) {
  if (!Active()) return;
  if (m_read) {
    member = label->text().toStdString();
  } else {
    label->setText(QString::fromStdString(member));
  }
}

// Belongs after Int on the same field, with the member just read. Both limits are allowed: with 1
// and 1000, the value 1000 passes and 1001 fails.
void DataExchange::Range(QLineEdit* field, int member, int min, int max) {
  if (!Active() || !m_read) return;
  if (member < min || member > max) {
    Fail(field, ExchangeResult::OutOfRange,
         "Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".");
  }
}

void DataExchange::Fail(QLineEdit* field, ExchangeResult result, const std::string& message) {
  // From here on Active() is false, which is what ends the pass.
  m_result = result;
  // "Window Radius: Please enter an integer.": which field is meant, then the message itself.
  const std::string name = field->accessibleName().toStdString();
  m_messages.Show(MessageIcon::Warning, m_caption, name.empty() ? message : name + ": " + message);
  // Back in the field with its text selected, ready to be typed over.
  field->setFocus();
  field->selectAll();
}

}  // namespace tessaly::ui
