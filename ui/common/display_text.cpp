/*
 * Converts core UTF-8 text to a QString and collapses each "\r\n" pair into "\n".
 */
#include "ui/common/display_text.h"

namespace ui {

QString toDisplayText(std::string_view utf8) {
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace ui
