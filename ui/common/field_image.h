#pragma once
// One register group as a page last read it, with what each field was shown, so that a
// configure sends back exactly the word a field was shown from when the person did not change
// the field. Without this, a value shown with fewer decimals than its register holds, a combo
// box whose word lies beyond its list (no selection, index -1) or a check box whose word is
// neither 0 nor 1 would each write another word than the driver holds.
//
// A page keeps one FieldImage per group: it calls set() with the words of a read, show…() to get
// what each control displays, and on configure take…() with what each control holds; words()
// then gives the group to write. take() refuses a text whose value does not fit the field's
// register; refuseField() shows the prompt with the field's limits and moves the focus.
#include "driver/field_codec.h"
#include "driver/register_map.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>

class QLineEdit;
class QWidget;

namespace ui {

class FieldImage {
public:
    explicit FieldImage(const driver::RegisterGroup& group) : m_group(&group) {}

    const driver::RegisterGroup& group() const { return *m_group; }
    std::uint16_t* words() { return m_words.data(); }
    const std::uint16_t* words() const { return m_words.data(); }

    // The words of a read (the group's word count of them); forgets what was shown.
    void set(const std::uint16_t* words);

    // The codec's text of the field, remembered as shown.
    QString showText(const driver::FieldSpec& field);
    // The word as a combo index; a word beyond the list shows no selection (the exchange helper
    // shows -1 for an index beyond the list).
    int showIndex(const driver::FieldSpec& field);
    // The word as a check state: 1 for 1, 0 for anything else (a check box has only two states).
    int showCheck(const driver::FieldSpec& field);

    // A text that is not the one shown is stored through the codec; false (words untouched) when
    // its value does not fit the field's register.
    bool takeText(const driver::FieldSpec& field, const QString& text);
    // An index other than the one shown is stored; no selection (-1) keeps the word.
    void takeIndex(const driver::FieldSpec& field, int index);
    // A check state other than the one shown is stored as 0 or 1.
    void takeCheck(const driver::FieldSpec& field, int state);

private:
    const driver::RegisterGroup* m_group;
    // The field's word(s) as read, again: an unchanged field sends them whatever an earlier
    // configure took into the words.
    void restoreRead(const driver::FieldSpec& field);

    std::array<std::uint16_t, driver::kMaxGroupWords> m_read{};   // as the last read gave them
    std::array<std::uint16_t, driver::kMaxGroupWords> m_words{};  // what a configure sends
    std::map<unsigned, QString> m_shownTexts;  // by word index
    std::map<unsigned, int> m_shownStates;     // combo indices and check states, by word index
};

// "“请填入一个在%1和%2之间的数字。”" with the field's limits in its unit ("…之间的整数。" for a field
// without decimals), in a warning box; the focus goes to the edit with its text selected.
void refuseField(QWidget* window, QLineEdit* edit, const driver::FieldSpec& field);
QString fieldRangePrompt(const driver::FieldSpec& field);

}  // namespace ui
