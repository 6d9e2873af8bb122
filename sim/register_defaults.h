#pragma once
// The simulated driver's register map (which registers exist) and the values it starts with.
#include "sim/register_image.h"
#include "sim/simulated_driver.h"

namespace sim {

// Every group of the register table, the three command registers and the SDO tunnel; the
// groups a fault option takes away are left out, so they answer exception 2.
void buildRegisterMap(RegisterImage& image, const SimOptions& options);
// Plausible values for a 24 V driver at rest, the RS-485 settings taken from the options.
void loadDefaultRegisters(RegisterImage& image, const SimOptions& options);

// The communication block's parity choice for the line settings (0 n/2, 1 o/1, 2 e/1, 3 n/1).
std::uint16_t parityChoiceFor(const platform::SerialSettings& line);

}  // namespace sim
