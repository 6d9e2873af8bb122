/*
 * Keeps a form's bindings in the order they are bound and forwards every operation to each of
 * them. m_read is the words of the last read: bindings restore unchanged fields from it, and it is
 * the default base for take(). Bindings keep references to the window's members and pointers to
 * its controls, so those must outlive the form.
 */
#include "ui/forms/group_form.h"

#include "ui/common/data_exchange.h"

#include <QAbstractButton>
#include <QComboBox>

#include <algorithm>

namespace ui {

using Rule = StateBinding::Rule;

template <typename Binding, typename... Args>
void GroupForm::bind(const driver::FieldSpec& field, Args&&... args) {
    // The binding kind is built from the field plus the extra arguments of the public method that
    // called bind.
    m_bindings.push_back(std::make_unique<Binding>(field, std::forward<Args>(args)...));
}

void GroupForm::text(const driver::FieldSpec& field, QLineEdit* edit, QString& value, int maxChars) {
    bind<TextBinding>(field, edit, value, maxChars, TextBinding::Reading::Codec);
}

void GroupForm::identifier(const driver::FieldSpec& field, QLineEdit* edit, QString& value, int maxChars) {
    bind<TextBinding>(field, edit, value, maxChars, TextBinding::Reading::Identifier);
}

void GroupForm::index(const driver::FieldSpec& field, QComboBox* combo, int& value) {
    bind<StateBinding>(field, combo, value, Rule::Index);
}

void GroupForm::itemNumber(const driver::FieldSpec& field, QComboBox* combo, int& value) {
    bind<StateBinding>(field, combo, value, Rule::ItemNumber);
}

void GroupForm::check(const driver::FieldSpec& field, QAbstractButton* box, int& value) {
    bind<StateBinding>(field, box, value, Rule::Check);
}

void GroupForm::nonZeroCheck(const driver::FieldSpec& field, QAbstractButton* box, int& value) {
    bind<StateBinding>(field, box, value, Rule::NonZeroCheck);
}

void GroupForm::invertedCheck(const driver::FieldSpec& field, QAbstractButton* box, int& value) {
    bind<StateBinding>(field, box, value, Rule::InvertedCheck);
}

void GroupForm::bit0Check(const driver::FieldSpec& field, QAbstractButton* box, int& value) {
    bind<StateBinding>(field, box, value, Rule::Bit0Check);
}

void GroupForm::floatNumber(const driver::FieldSpec& field, QLineEdit* edit, float& value) {
    bind<NumberBinding<float>>(field, edit, value, std::nullopt);
}

void GroupForm::floatNumber(const driver::FieldSpec& field, QLineEdit* edit, float& value, double min, double max) {
    bind<NumberBinding<float>>(field, edit, value, NumberBinding<float>::Range{min, max});
}

void GroupForm::integer(const driver::FieldSpec& field, QLineEdit* edit, std::int32_t& value) {
    bind<NumberBinding<std::int32_t>>(field, edit, value, std::nullopt);
}

void GroupForm::integer(const driver::FieldSpec& field, QLineEdit* edit, std::int32_t& value, std::int32_t min,
                        std::int32_t max) {
    // Both limits are stored as double, which holds every int32 exactly.
    bind<NumberBinding<std::int32_t>>(field, edit, value, NumberBinding<std::int32_t>::Range{double(min), double(max)});
}

void GroupForm::unsignedInteger(const driver::FieldSpec& field, QLineEdit* edit, std::uint32_t& value) {
    bind<NumberBinding<std::uint32_t>>(field, edit, value, std::nullopt);
}

void GroupForm::exchange(DataExchange& dx) {
    for (const auto& binding : m_bindings) binding->exchange(dx);
}

void GroupForm::exchange(DataExchange& dx, const driver::FieldSpec& field) {
    // The field is matched by address, not by value. A FieldSpec that was never bound exchanges
    // nothing, and one bound twice exchanges every binding for it.
    for (const auto& binding : m_bindings)
        if (&binding->field() == &field) binding->exchange(dx);
}

void GroupForm::show(const std::uint16_t* words) {
    // Zeroing first keeps words past this group's count from holding values of an earlier read.
    m_read.fill(0);
    std::copy_n(words, m_group->count, m_read.begin());
    for (const auto& binding : m_bindings) binding->show(m_read.data());
}

std::optional<GroupWords> GroupForm::take(QWidget* window) const { return take(window, m_read); }

std::optional<GroupWords> GroupForm::take(QWidget* window, const GroupWords& unbound) const {
    // Words no binding writes keep their value from unbound. Each binding overwrites only its own
    // word(s). The first refusal stops the loop, so later fields are neither taken nor prompted.
    GroupWords words = unbound;
    for (const auto& binding : m_bindings)
        if (!binding->take(m_read.data(), words.data(), window)) return std::nullopt;
    return words;
}

}  // namespace ui
