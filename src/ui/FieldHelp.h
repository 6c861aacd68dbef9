#pragma once
// What each parameter field is called in messages and what its tooltip says: meaning, unit, default.

#include <string>

namespace tessaly::ui {

struct FieldHelp {
  const char* name;     // the field's label, with its group where the label alone is ambiguous
  const char* tooltip;
};

// The help of a parameter field by its control number; empty texts for any other control.
FieldHelp HelpOfField(int control);

}  // namespace tessaly::ui
