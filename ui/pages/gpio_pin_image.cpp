/*
 * Holds a block's read words and the state each pin was shown in, so an untouched pin sends back
 * its original word.
 */
#include "ui/pages/gpio_pin_image.h"

#include <algorithm>

namespace ui {

void GpioPinImage::set(std::span<const std::uint16_t> words) {
    m_words.fill(0);
    std::copy_n(words.begin(), std::min(words.size(), m_words.size()), m_words.begin());
    m_shown.fill(std::nullopt);
}

int GpioPinImage::showPressed(const driver::FieldSpec& pin) {
    const int pressed = m_words[pin.word] != 0 ? 1 : 0;
    m_shown[pin.word] = pressed;
    return pressed;
}

std::uint16_t GpioPinImage::wordFor(const driver::FieldSpec& pin, int pressed) const {
    const int state = pressed != 0 ? 1 : 0;
    // A word 2 shown pressed and still pressed sends 2; released, it sends 0.
    if (m_shown[pin.word] == state) return m_words[pin.word];
    return static_cast<std::uint16_t>(state);
}

}  // namespace ui
