#pragma once
// The exact value of a number as a configuration file writes it (JSON's form: an optional minus,
// digits, an optional fraction, an optional exponent), in whole counts of a field's unit. No
// floating point is involved: "2.01" at two decimals is 201 counts, "1e-7" is no whole count at
// all, and "1e20" is far beyond any register, where a double would round or wrap them.
#include <cstdint>
#include <string_view>

namespace driver::configuration {

struct ScaledDecimal {
    enum class Fit {
        Exact,       // `counts` is the value
        NotWhole,    // digits remain below the field's last decimal
        TooLarge,    // beyond ±(2^63 - 1) counts
        NotANumber,  // the text is not a number of that form
    };
    Fit fit = Fit::NotANumber;
    std::int64_t counts = 0;
    bool negative = false;  // a minus sign before a value other than zero
};

// The text's value times 10^decimals.
ScaledDecimal scaledDecimal(std::string_view text, unsigned decimals);

}  // namespace driver::configuration
