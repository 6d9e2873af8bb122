/*
 * Keeps a list of bindings, each pairing a register field with a control and a page value, and
 * runs that one list through four passes: data exchange with the controls, showing values from a
 * field image, taking values into an image, and copying the bound words between word arrays. A
 * binding's kind picks which of its two value pointers is used and what the control is cast to.
 */
#include "ui/pages/bound_fields.h"

#include "ui/common/data_exchange.h"
#include "ui/common/field_image.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

namespace ui {

void exchangeLimitedText(DataExchange& dx, QLineEdit* edit, QString& value, int maxChars) {
    // During a collect, a text equal to the held value has not been edited since it was shown, so
    // it gets no limit (0): a five-character value from a read in a four-character field passes.
    const bool unchangedSinceShown = dx.collecting() && edit->text() == value;
    dx.text(edit, value, unchangedSinceShown ? 0 : maxChars);
}

void BoundFields::text(const driver::FieldSpec& field, QLineEdit* edit, QString& value, int maxChars) {
    m_bindings.push_back({&field, Kind::Text, edit, &value, nullptr, maxChars});
}

void BoundFields::index(const driver::FieldSpec& field, QComboBox* combo, int& value) {
    m_bindings.push_back({&field, Kind::Index, combo, nullptr, &value, 0});
}

void BoundFields::check(const driver::FieldSpec& field, QAbstractButton* box, int& value) {
    m_bindings.push_back({&field, Kind::Check, box, nullptr, &value, 0});
}

void BoundFields::exchange(DataExchange& dx) const {
    for (const Binding& binding : m_bindings) {
        switch (binding.kind) {
        case Kind::Text:
            exchangeLimitedText(dx, static_cast<QLineEdit*>(binding.control), *binding.text, binding.maxChars);
            break;
        case Kind::Index: dx.comboIndex(static_cast<QComboBox*>(binding.control), *binding.state); break;
        case Kind::Check: dx.checkState(static_cast<QAbstractButton*>(binding.control), *binding.state); break;
        }
    }
}

void BoundFields::show(FieldImage& image) const {
    for (const Binding& binding : m_bindings) {
        switch (binding.kind) {
        case Kind::Text: *binding.text = image.showText(*binding.field); break;
        case Kind::Index: *binding.state = image.showIndex(*binding.field); break;
        case Kind::Check: *binding.state = image.showCheck(*binding.field); break;
        }
    }
}

bool BoundFields::take(FieldImage& image, QWidget* window) const {
    for (const Binding& binding : m_bindings) {
        switch (binding.kind) {
        case Kind::Text:
            // Stops at the first text that does not fit its register; bindings after it are not
            // taken, while those before it are already in the image.
            if (!image.takeText(*binding.field, *binding.text)) {
                refuseField(window, static_cast<QLineEdit*>(binding.control), *binding.field);
                return false;
            }
            break;
        case Kind::Index: image.takeIndex(*binding.field, *binding.state); break;
        case Kind::Check: image.takeCheck(*binding.field, *binding.state); break;
        }
    }
    return true;
}

void BoundFields::copyWords(const std::uint16_t* from, std::uint16_t* to) const {
    for (const Binding& binding : m_bindings) {
        const unsigned word = binding.field->word;
        // A pair field spans two consecutive words, so a 32-bit field at word 4 copies words 4 and
        // 5.
        to[word] = from[word];
        if (driver::isPair(binding.field->kind)) to[word + 1] = from[word + 1];
    }
}

}  // namespace ui
