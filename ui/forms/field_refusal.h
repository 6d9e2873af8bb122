#pragma once
// A typed value that its register cannot hold is refused with the field's limits.
#include "driver/field_spec.h"

#include <QString>

class QLineEdit;
class QWidget;

namespace ui {

// "“请填入一个在%1和%2之间的数字。”" with the field's limits in its unit ("…之间的整数。" for a field
// without decimals).
QString fieldRangePrompt(const driver::FieldSpec& field);
// The prompt in a warning box; the focus goes to the edit with its text selected.
void refuseField(QWidget* window, QLineEdit* edit, const driver::FieldSpec& field);

}  // namespace ui
