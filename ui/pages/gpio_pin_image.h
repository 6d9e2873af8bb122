#pragma once
// One GPIO block as the page last read it. The driver takes any non-zero direction word as an
// output and any non-zero level word as high, so a pin's button is shown pressed for every
// non-zero word; a pin whose button is still in the state it was shown in sends back the word it
// was shown from, so that "写入" neither flips a pin nor rewrites a word such as 2 as 1.
#include "driver/field_spec.h"
#include "driver/register_map.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace ui {

class GpioPinImage {
public:
    // The words of a successful read of the block; forgets what was shown.
    void set(std::span<const std::uint16_t> words);
    // The pin's button state for its word: 1 (pressed) for any non-zero word.
    int showPressed(const driver::FieldSpec& pin);
    // The word to send for the pin with its button in the state given.
    std::uint16_t wordFor(const driver::FieldSpec& pin, int pressed) const;

private:
    std::array<std::uint16_t, driver::kMaxGroupWords> m_words{};
    std::array<std::optional<int>, driver::kMaxGroupWords> m_shown{};
};

}  // namespace ui
