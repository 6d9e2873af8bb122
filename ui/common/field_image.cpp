/*
 * Keeps a register group's words twice: once as read and once as to be sent, along with what each
 * field last showed. A take… call whose value equals the one shown copies the read words back, so
 * an untouched field returns its exact register word. Range refusals share one prompt built from
 * the codec's field limits.
 */
#include "ui/common/field_image.h"

#include "ui/common/message_box.h"

#include <QLineEdit>

#include <algorithm>

namespace ui {

void FieldImage::set(const std::uint16_t* words) {
    // Copies exactly the group's count of words, so the caller's array must hold that many.
    std::copy(words, words + m_group->count, m_read.begin());
    m_words = m_read;
    // With the shown maps cleared, a take before a fresh show always encodes the control's value.
    m_shownTexts.clear();
    m_shownStates.clear();
}

QString FieldImage::showText(const driver::FieldSpec& field) {
    QString text = QString::fromStdString(driver::fieldText(field, m_words.data()));
    m_shownTexts[field.word] = text;
    return text;
}

int FieldImage::showIndex(const driver::FieldSpec& field) {
    const int index = m_words[field.word];
    m_shownStates[field.word] = index;
    return index;
}

int FieldImage::showCheck(const driver::FieldSpec& field) {
    // A word of 2 shows unchecked, and it stays 2 on configure if the box is left alone, because
    // the matching state restores the read word.
    const int state = m_words[field.word] == 1 ? 1 : 0;
    m_shownStates[field.word] = state;
    return state;
}

bool FieldImage::takeText(const driver::FieldSpec& field, const QString& text) {
    const auto shown = m_shownTexts.find(field.word);
    if (shown != m_shownTexts.end() && shown->second == text) {
        restoreRead(field);
        return true;
    }
    return driver::fieldFromText(field, text.toStdString(), m_words.data());
}

void FieldImage::takeIndex(const driver::FieldSpec& field, int index) {
    const auto shown = m_shownStates.find(field.word);
    // Both -1 (no selection) and an unchanged index copy the read word back. A word of 7 shown in
    // a five-item list comes back as -1 and survives.
    if (index < 0 || (shown != m_shownStates.end() && shown->second == index)) return restoreRead(field);
    m_words[field.word] = static_cast<std::uint16_t>(index);
}

void FieldImage::takeCheck(const driver::FieldSpec& field, int state) {
    const auto shown = m_shownStates.find(field.word);
    if (shown != m_shownStates.end() && shown->second == state) return restoreRead(field);
    m_words[field.word] = state != 0 ? 1 : 0;
}

void FieldImage::restoreRead(const driver::FieldSpec& field) {
    // A pair kind spans two words, so both are restored together.
    const unsigned words = driver::isPair(field.kind) ? 2 : 1;
    std::copy_n(m_read.begin() + field.word, words, m_words.begin() + field.word);
}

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
