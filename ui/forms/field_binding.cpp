/*
 * Implements the three kinds of field binding, each used in the same cycle: show() sets the member
 * from a read and records what it showed, exchange() moves the member to or from the control, and
 * take() writes the field's word(s). TextBinding and StateBinding compare the member with their
 * record in take() and copy back the words read when it is unchanged. NumberBinding does its
 * comparison in exchange(), on the edit's text. A value that cannot be encoded calls refuseField,
 * and take() then returns false so the form stops there.
 */
#include "ui/forms/field_binding.h"

#include "driver/canopen_text.h"
#include "driver/field_codec.h"
#include "ui/common/data_exchange.h"
#include "ui/forms/field_refusal.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cstring>

namespace ui {

// A pair kind spans two consecutive words from the field's word. Both are copied from read into
// words at the same offset, so the register gets back exactly what the read returned.
void FieldBinding::restore(const std::uint16_t* read, std::uint16_t* words) const {
    const unsigned count = driver::isPair(m_field->kind) ? 2 : 1;
    std::copy_n(read + m_field->word, count, words + m_field->word);
}

// ---- Text ----

TextBinding::TextBinding(const driver::FieldSpec& field, QLineEdit* edit, QString& value, int maxChars,
                         Reading reading)
    : FieldBinding(field), m_edit(edit), m_value(value), m_maxChars(maxChars), m_reading(reading) {}

void TextBinding::exchange(DataExchange& dx) {
    // When collecting an edit whose text still equals the member, the limit is passed as 0, so a
    // read text longer than maxChars is accepted. When showing, and for typed text, maxChars
    // applies.
    const bool unchangedSinceShown = dx.collecting() && m_edit->text() == m_value;
    dx.text(m_edit, m_value, unchangedSinceShown ? 0 : m_maxChars);
}

// m_shown keeps the text as displayed, so take() can tell whether the person edited it.
void TextBinding::show(const std::uint16_t* words) {
    m_value = QString::fromStdString(driver::fieldText(field(), words));
    m_shown = m_value;
}

// A failure in either path, whether the codec rejects the text or the identifier is not a number
// or does not fit, returns false.
bool TextBinding::store(std::uint16_t* words) const {
    const std::string text = m_value.toStdString();
    if (m_reading == Reading::Codec) return driver::fieldFromText(field(), text, words);
    const std::optional<std::int64_t> value = driver::identifierFromText(text);
    return value && driver::fieldFromInteger(field(), *value, words);
}

bool TextBinding::take(const std::uint16_t* read, std::uint16_t* words, QWidget* window) const {
    // Before the first show, m_shown is empty and never equals the member, so the text is always
    // encoded. Afterwards, an untouched text restores the exact word(s) instead of re-encoding a
    // rounded or sentinel text.
    if (m_shown == m_value) {
        restore(read, words);
        return true;
    }
    if (store(words)) return true;
    // The prompt and the focus on this edit happen before take() returns false, so the caller only
    // has to stop.
    refuseField(window, m_edit, field());
    return false;
}

// ---- States ----

StateBinding::StateBinding(const driver::FieldSpec& field, QWidget* control, int& value, Rule rule)
    : FieldBinding(field), m_control(control), m_value(value), m_rule(rule) {}

void StateBinding::exchange(DataExchange& dx) {
    // The rule decides the control's type: the combo rules cast to QComboBox, and every other rule
    // to QAbstractButton. A rule must therefore be bound to a matching control.
    if (m_rule == Rule::Index || m_rule == Rule::ItemNumber)
        dx.comboIndex(static_cast<QComboBox*>(m_control), m_value);
    else
        dx.checkState(static_cast<QAbstractButton*>(m_control), m_value);
}

// The first item whose text starts with the number ("9600 " has a blank after it), else item 0.
int StateBinding::itemOf(std::int64_t value) const {
    const auto* combo = static_cast<const QComboBox*>(m_control);
    for (int index = 0; index < combo->count(); ++index)
        if (driver::integerFromText(combo->itemText(index).toStdString()) == value) return index;
    // No matching item gives 0, so a word not in the list shows the first item.
    return 0;
}

void StateBinding::show(const std::uint16_t* words) {
    const std::int64_t word = driver::fieldInteger(field(), words);
    switch (m_rule) {
    case Rule::Index: m_value = static_cast<int>(word); break;
    case Rule::ItemNumber: m_value = itemOf(word); break;
    // For word 2: Check gives 0 and NonZeroCheck gives 1. InvertedCheck gives 0, and Bit0Check
    // gives 0. For word 3, Bit0Check gives 1.
    case Rule::Check: m_value = word == 1 ? 1 : 0; break;
    case Rule::NonZeroCheck: m_value = word != 0 ? 1 : 0; break;
    case Rule::InvertedCheck: m_value = word == 0 ? 1 : 0; break;
    case Rule::Bit0Check: m_value = static_cast<int>(word & 1); break;
    }
    m_shown = m_value;
}

std::int64_t StateBinding::wordFor(int state) const {
    switch (m_rule) {
    case Rule::Index: return state;
    case Rule::ItemNumber: {
        const auto* combo = static_cast<const QComboBox*>(m_control);
        // The selected item's leading number is sent; an item text without one sends 0.
        return driver::integerFromText(combo->itemText(state).toStdString()).value_or(0);
    }
    case Rule::InvertedCheck: return state != 0 ? 0 : 1;
    case Rule::Check:
    case Rule::NonZeroCheck:
    case Rule::Bit0Check: break;
    }
    return state != 0 ? 1 : 0;
}

bool StateBinding::take(const std::uint16_t* read, std::uint16_t* words, QWidget*) const {
    // A negative combo value means nothing is selected. Like an unchanged state, it sends the word
    // read.
    const bool noSelection = (m_rule == Rule::Index || m_rule == Rule::ItemNumber) && m_value < 0;
    if (noSelection || m_shown == m_value) {
        restore(read, words);
        return true;
    }
    // Every state's word fits: an index, a baud rate of the list, 0 or 1.
    driver::fieldFromInteger(field(), wordFor(m_value), words);
    return true;
}

// ---- Numbers ----

template <typename Number>
NumberBinding<Number>::NumberBinding(const driver::FieldSpec& field, QLineEdit* edit, Number& value,
                                     std::optional<Range> range)
    : FieldBinding(field), m_edit(edit), m_value(value), m_range(range), m_shownValue(value) {}

template <typename Number>
void NumberBinding<Number>::exchange(DataExchange& dx) {
    // The DataExchange call is chosen by Number at compile time. A float or signed field uses its
    // range when one is given. An unsigned field is exchanged without one, even if a range was
    // supplied.
    if constexpr (std::is_floating_point_v<Number>) {
        if (m_range)
            dx.floatNumber(m_edit, m_value, m_range->min, m_range->max);
        else
            dx.floatNumber(m_edit, m_value);
    } else if constexpr (std::is_signed_v<Number>) {
        if (m_range)
            dx.integer(m_edit, m_value, static_cast<Number>(m_range->min), static_cast<Number>(m_range->max));
        else
            dx.integer(m_edit, m_value);
    } else {
        dx.unsignedInteger(m_edit, m_value);
    }
    // Also after a failed collect: a value it took before stopping would otherwise keep the
    // rounding of its text, and the next redisplay would make that the value shown.
    if (!dx.collecting()) {
        // Example: a float 1.2345678 is shown as "1.23457". Collecting that same text would give
        // 1.23457, so the exact value saved here is put back instead.
        m_shownText = m_edit->text();
        m_shownValue = m_value;
    } else if (m_edit->text() == m_shownText) {
        m_value = m_shownValue;
    }
}

template <typename Number>
void NumberBinding<Number>::show(const std::uint16_t* words) {
    // This only sets the member. m_shownText and m_shownValue are recorded by the next exchange()
    // that displays it.
    if constexpr (std::is_floating_point_v<Number>)
        m_value = static_cast<Number>(driver::fieldValue(field(), words));
    else
        m_value = static_cast<Number>(driver::fieldInteger(field(), words));
}

// The collect has made the value a number within its range; a float is finite.
template <typename Number>
bool NumberBinding<Number>::take(const std::uint16_t*, std::uint16_t* words, QWidget* window) const {
    // read is not used. An unchanged text already got its exact value back in exchange(), so the
    // member is always encoded.
    bool stored = false;
    if constexpr (std::is_floating_point_v<Number>)
        stored = driver::fieldFromFloat(field(), m_value, words);
    else
        stored = driver::fieldFromInteger(field(), m_value, words);
    if (!stored) refuseField(window, m_edit, field());
    return stored;
}

// The member templates are defined only in this file. These three types are the only ones a
// GroupForm can bind without a link error.
template class NumberBinding<float>;
template class NumberBinding<std::int32_t>;
template class NumberBinding<std::uint32_t>;

}  // namespace ui
