#pragma once
// Texts from the core are UTF-8 with "\r\n" line breaks (the driver's and the formats' own);
// Qt shows "\n" as a line break and would show the '\r' as a stray glyph.
#include <QString>

#include <string_view>

namespace ui {

QString toDisplayText(std::string_view utf8);

}  // namespace ui
