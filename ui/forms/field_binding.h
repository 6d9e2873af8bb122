#pragma once
// One field of a register group bound to its control and to the window's member for it: how the
// member is shown from the group's words and how it goes back into them. The kinds differ only
// there; what they share lives in GroupForm (ui/forms/group_form.h), which is how windows use them.
#include "driver/field_spec.h"

#include <QString>

#include <cstdint>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

namespace ui {

class DataExchange;

class FieldBinding {
public:
    explicit FieldBinding(const driver::FieldSpec& field) : m_field(&field) {}
    virtual ~FieldBinding() = default;
    FieldBinding(const FieldBinding&) = delete;
    FieldBinding& operator=(const FieldBinding&) = delete;

    const driver::FieldSpec& field() const { return *m_field; }

    // The member into the control (showing) or the control's content into the member
    // (collecting), through the window's data exchange.
    virtual void exchange(DataExchange& dx) = 0;
    // The member from the words of a read, remembered as shown.
    virtual void show(const std::uint16_t* words) = 0;
    // The member into the field's word(s) of words. A member still as it was shown gives back
    // the word(s) read, which read holds. False, after the range prompt with the focus on the
    // field, when the member does not fit the field's register.
    virtual bool take(const std::uint16_t* read, std::uint16_t* words, QWidget* window) const = 0;

protected:
    // The field's word(s) as read.
    void restore(const std::uint16_t* read, std::uint16_t* words) const;

private:
    const driver::FieldSpec* m_field;
};

// A text field: the codec's text of the field ("%.2f" of word × 0.01, "-1" for a sentinel), or an
// identifier shown as "0x%02X" and typed as hexadecimal with an "x" of either case or as a decimal
// number. maxChars > 0 limits what a person types; a longer text a read showed (a register value
// the limit was not made for), left as it was shown, passes and sends back its word.
class TextBinding final : public FieldBinding {
public:
    enum class Reading { Codec, Identifier };
    TextBinding(const driver::FieldSpec& field, QLineEdit* edit, QString& value, int maxChars, Reading reading);

    void exchange(DataExchange& dx) override;
    void show(const std::uint16_t* words) override;
    bool take(const std::uint16_t* read, std::uint16_t* words, QWidget* window) const override;

private:
    bool store(std::uint16_t* words) const;

    QLineEdit* m_edit;
    QString& m_value;
    int m_maxChars;
    Reading m_reading;
    std::optional<QString> m_shown;
};

// A combo box or a check box holding a state for its word. A state other than the one shown is
// sent by the kind's rule; a combo box without a selection (its word lay beyond the list) keeps
// the word.
class StateBinding final : public FieldBinding {
public:
    enum class Rule {
        Index,          // selection = word
        ItemNumber,     // the item whose leading number is the (32-bit) value, the first when none
        Check,          // checked at 1 only (a check box has two states); sends 0 or 1
        NonZeroCheck,   // checked (pressed) for any word but 0; sends 0 or 1
        InvertedCheck,  // checked exactly at 0; sends 0 when checked, 1 when clear
        Bit0Check,      // checked by bit 0; sends the state alone, the other bits 0
    };
    StateBinding(const driver::FieldSpec& field, QWidget* control, int& value, Rule rule);

    void exchange(DataExchange& dx) override;
    void show(const std::uint16_t* words) override;
    bool take(const std::uint16_t* read, std::uint16_t* words, QWidget* window) const override;

private:
    int itemOf(std::int64_t value) const;
    std::int64_t wordFor(int state) const;

    QWidget* m_control;
    int& m_value;
    Rule m_rule;
    std::optional<int> m_shown;
};

// A value held as a number, validated with the window's prompts when collected. The text shows
// fewer digits than a float holds (six significant ones): a field whose text is still the one last
// shown takes back the exact value it was shown from.
template <typename Number>
class NumberBinding final : public FieldBinding {
public:
    struct Range {
        double min;
        double max;
    };
    NumberBinding(const driver::FieldSpec& field, QLineEdit* edit, Number& value, std::optional<Range> range);

    void exchange(DataExchange& dx) override;
    void show(const std::uint16_t* words) override;
    bool take(const std::uint16_t* read, std::uint16_t* words, QWidget* window) const override;

private:
    QLineEdit* m_edit;
    Number& m_value;
    std::optional<Range> m_range;
    QString m_shownText;
    Number m_shownValue{};
};

}  // namespace ui
