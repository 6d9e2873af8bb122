#pragma once
// Dialog data exchange: binds a control to a member both ways. Each window has one
// exchange(bool collect) that lists its bindings; with collect false the members are shown in the
// controls, with collect true the controls' contents are validated and stored in the members.
//
// Collecting stops at the first field that fails validation: its prompt is shown in a warning
// message box, the focus goes to the field with its text selected, and the fields after it (and
// their members) are left alone. ok() then returns false and the caller must not go on.
//
// Showing holds back the signals of each control while its value goes in, so a redisplay never
// runs a handler of a person's change: such a handler collects every field, and mid-redisplay it
// would overwrite the members not yet shown with what the controls held before.
#include <QString>

#include <cstdint>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

namespace ui {

class DataExchange {
public:
    DataExchange(QWidget* window, bool collect) : m_window(window), m_collect(collect) {}

    bool collecting() const { return m_collect; }
    bool ok() const { return !m_failed; }

    // Text; maxChars > 0 limits what the user can type and is checked again on collecting. A
    // value longer than the limit is still shown whole (and so written back unchanged).
    void text(QLineEdit* edit, QString& value, int maxChars = 0);
    // Selected index, -1 for none.
    void comboIndex(QComboBox* combo, int& index);
    // Check state, 0 or 1.
    void checkState(QAbstractButton* box, int& state);

    // Numbers held as numbers: shown in decimal (floats with six significant digits), validated
    // on collecting. An empty field is not a number.
    void floatNumber(QLineEdit* edit, float& value);
    void floatNumber(QLineEdit* edit, float& value, double min, double max);
    void integer(QLineEdit* edit, std::int32_t& value);
    void integer(QLineEdit* edit, std::int32_t& value, std::int32_t min, std::int32_t max);
    void unsignedInteger(QLineEdit* edit, std::uint32_t& value);

private:
    void show(QLineEdit* edit, const QString& text);
    void fail(QLineEdit* edit, const QString& prompt);

    QWidget* m_window;
    bool m_collect;
    bool m_failed = false;
};

// The parsers behind the numeric bindings, independent of the C locale: surrounding blanks are
// allowed, anything else after the number is not.
std::optional<double> parseFloatText(const QString& text);
std::optional<std::int32_t> parseIntegerText(const QString& text);
std::optional<std::uint32_t> parseUnsignedText(const QString& text);

// The prompts, exactly as the user sees them.
QString notANumberPrompt();
QString notAnIntegerPrompt();
QString notAnUnsignedPrompt();
QString floatRangePrompt(double min, double max);
QString integerRangePrompt(std::int32_t min, std::int32_t max);
QString tooLongPrompt(int maxChars);

}  // namespace ui
