#pragma once
// The WORD=VALUE arguments of `write GROUP`: a field named by the register table ("kp=1.5") or
// by the index of its first word ("w4=1.5"), with a value checked by the field codec.
#include "cli/value_parse.h"
#include "driver/register_map.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace cli {

struct Assignment {
    const driver::FieldSpec* field;
    std::uint32_t bits;  // the 16 or 32 bits to store (a float's bit pattern for F32)
};

// Parses every argument; refuses unknown names, word indices that are not the first word of a
// field, a field given twice, and out-of-range values.
Parsed<std::vector<Assignment>> parseAssignments(const driver::RegisterGroup& group,
                                                 const std::vector<std::string>& arguments);

// Stores the values into the group image (pairs in the host form the write operations take).
void applyAssignments(const std::vector<Assignment>& assignments, std::uint16_t* words);

}  // namespace cli
