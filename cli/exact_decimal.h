#pragma once
// The exact value of a number as a configuration file writes it: driver/exact_decimal.h.
#include "driver/exact_decimal.h"

namespace cli {

using driver::configuration::ScaledDecimal;
using driver::configuration::scaledDecimal;

}  // namespace cli
