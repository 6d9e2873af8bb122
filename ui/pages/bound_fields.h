#pragma once
// The text, combo-box and check-box fields of one register group, each bound to a value of its
// page: one list drives the page's data exchange, the display of a read and the words of a
// configure, so that a field's control, value and register word cannot drift apart.
#include "driver/field_spec.h"

#include <QString>

#include <cstdint>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

namespace ui {

class DataExchange;
class FieldImage;

// A text with a character limit. The limit is for what a person types: a longer text a read
// showed (a register value the limit was not made for), left as it was shown, passes the collect
// and so sends back the word it was shown from.
void exchangeLimitedText(DataExchange& dx, QLineEdit* edit, QString& value, int maxChars);

class BoundFields {
public:
    // Bindings are exchanged in the order they are added. maxChars > 0 limits the text.
    void text(const driver::FieldSpec& field, QLineEdit* edit, QString& value, int maxChars = 0);
    void index(const driver::FieldSpec& field, QComboBox* combo, int& value);
    void check(const driver::FieldSpec& field, QAbstractButton* box, int& value);

    void exchange(DataExchange& dx) const;

    // Sets every value from the image's words, as the image remembers them shown.
    void show(FieldImage& image) const;
    // Takes every value into the image. False, after the range prompt of the first value that
    // does not fit its register and with the focus on its field, when one does not fit.
    bool take(FieldImage& image, QWidget* window) const;
    // Copies the bound fields' words (both words of a 32-bit field) from one image to another.
    void copyWords(const std::uint16_t* from, std::uint16_t* to) const;

private:
    enum class Kind { Text, Index, Check };
    struct Binding {
        const driver::FieldSpec* field;
        Kind kind;
        QWidget* control;
        QString* text;  // Kind::Text
        int* state;     // Kind::Index and Kind::Check
        int maxChars;
    };
    std::vector<Binding> m_bindings;
};

}  // namespace ui
