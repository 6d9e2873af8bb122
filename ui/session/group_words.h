#pragma once
// A word buffer that holds any register group, in the layout the group operations use.
#include "driver/register_map.h"

#include <array>
#include <cstdint>

namespace ui {

// A read into a zeroed one leaves the words the group does not transfer at 0.
using GroupWords = std::array<std::uint16_t, driver::kMaxGroupWords>;

}  // namespace ui
