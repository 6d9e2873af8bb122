#pragma once
// Comparing two configurations field by field: what a file holds against what a driver holds,
// or what a load wrote against what it read back.
#include "driver/configuration.h"

#include <functional>
#include <string>
#include <vector>

namespace driver::configuration {

struct Difference {
    std::string name;      // "system-a.rated-current", "system-a.w12", "TPDO2.transmission-type"
    std::string expected;  // the value as the caller's FieldText (or the object's format) shows it
    std::string actual;
};

// How a caller shows the value of a group's field.
using FieldText = std::function<std::string(const FieldSpec& field, const std::uint16_t* image)>;

// Every difference between what `expected` holds and what `actual` holds, in the order of the
// parts; a part missing from `actual` (it could not be read) is not compared. The link fields
// are compared only `withLink`. A word that a group transfers but no field names is compared
// as a hexadecimal word.
std::vector<Difference> differences(const Configuration& expected, const Configuration& actual, bool withLink,
                                    const FieldText& fieldText);

}  // namespace driver::configuration
