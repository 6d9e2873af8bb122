#pragma once
// One register group on a window: the words as the window last read them, and the group's fields,
// each bound to its control and to the window's member for it. This is the windows' one way of
// sending back what they showed:
//
// - exchange() moves the members into the controls or the controls' contents into the members
//   (the window's data exchange, with its limits and prompts);
// - show() takes the words of a read into the members, remembering what each field showed;
// - take() gives the words to send: a field still as it was shown gives back exactly the word(s)
//   it was shown from (a value shown with fewer decimals than its register holds, a combo box
//   whose word lies beyond its list, a check box whose word is neither 0 nor 1, a text longer
//   than a person may type); a changed field is encoded by its kind; a value that does not fit
//   its register is refused with the field's limits before anything is sent.
//
// The kinds of binding: the codec's text (optionally limited), an identifier ("0x0A" or 10), a
// combo index, the item of a combo box whose number is the value, check boxes checked at 1, at
// any non-zero word, at 0 (inverted) or by bit 0, and numbers held as numbers (a float shown with
// six significant digits, a signed or an unsigned integer), validated when collected.
#include "driver/field_spec.h"
#include "driver/register_map.h"
#include "ui/forms/field_binding.h"
#include "ui/session/group_words.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class GroupForm {
public:
    explicit GroupForm(const driver::RegisterGroup& group) : m_group(&group) {}

    const driver::RegisterGroup& group() const { return *m_group; }

    // Bindings, exchanged and taken in the order they are bound. maxChars > 0 limits a text.
    void text(const driver::FieldSpec& field, QLineEdit* edit, QString& value, int maxChars = 0);
    void identifier(const driver::FieldSpec& field, QLineEdit* edit, QString& value, int maxChars = 0);
    void index(const driver::FieldSpec& field, QComboBox* combo, int& value);
    void itemNumber(const driver::FieldSpec& field, QComboBox* combo, int& value);
    void check(const driver::FieldSpec& field, QAbstractButton* box, int& value);
    void nonZeroCheck(const driver::FieldSpec& field, QAbstractButton* box, int& value);
    void invertedCheck(const driver::FieldSpec& field, QAbstractButton* box, int& value);
    void bit0Check(const driver::FieldSpec& field, QAbstractButton* box, int& value);
    void floatNumber(const driver::FieldSpec& field, QLineEdit* edit, float& value);
    void floatNumber(const driver::FieldSpec& field, QLineEdit* edit, float& value, double min, double max);
    void integer(const driver::FieldSpec& field, QLineEdit* edit, std::int32_t& value);
    void integer(const driver::FieldSpec& field, QLineEdit* edit, std::int32_t& value, std::int32_t min,
                 std::int32_t max);
    void unsignedInteger(const driver::FieldSpec& field, QLineEdit* edit, std::uint32_t& value);

    // Every field, in the order bound; or one field, where a window collects the fields of
    // several groups in an order of its own.
    void exchange(DataExchange& dx);
    void exchange(DataExchange& dx, const driver::FieldSpec& field);

    // The words of a successful read (the group's word count of them).
    void show(const std::uint16_t* words);
    // The group to send, from the words as last read (zeros before the first read); or from
    // other words for the ones no field is bound to. Nothing, after the prompt of the first field
    // that does not fit its register, when one does not.
    std::optional<GroupWords> take(QWidget* window) const;
    std::optional<GroupWords> take(QWidget* window, const GroupWords& unbound) const;

private:
    template <typename Binding, typename... Args>
    void bind(const driver::FieldSpec& field, Args&&... args);

    const driver::RegisterGroup* m_group;
    GroupWords m_read{};
    std::vector<std::unique_ptr<FieldBinding>> m_bindings;
};

}  // namespace ui
