#include "ui/forms/field_refusal.h"

#include "driver/field_codec.h"
#include "ui/common/message_box.h"

#include <QLineEdit>

namespace ui {

// A field without decimals takes whole numbers only: its prompt asks for an integer.
QString fieldRangePrompt(const driver::FieldSpec& field) {
    const driver::FieldLimits limits = driver::fieldLimits(field);
    const bool whole = field.kind != driver::WordKind::F32 && field.decimals == 0;
    const QString prompt =
        whole ? QStringLiteral("“请填入一个在%1和%2之间的整数。”") : QStringLiteral("“请填入一个在%1和%2之间的数字。”");
    return prompt.arg(QString::fromStdString(limits.min), QString::fromStdString(limits.max));
}

void refuseField(QWidget* window, QLineEdit* edit, const driver::FieldSpec& field) {
    messageBox(window, fieldRangePrompt(field), MessageIcon::Warning);
    edit->setFocus();
    edit->selectAll();
}

}  // namespace ui
