#pragma once
// The status block as CSV, one text for every writer: `qova-tk3-cli status --csv` and the plot
// window's export write the same header, the same time format and the same values.
//
// The columns are "time", then every field of the status block in the register table's order,
// each holding the field's raw value (a 32-bit pair as one value, with its sign where the field
// has one). The time is UTC with milliseconds: "2024-05-01T12:34:56.789Z".
#include "driver/status_values.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace driver {

std::string statusCsvHeader();
std::string statusCsvTime(std::chrono::system_clock::time_point time);
// One line without its line end, from a status image as readRealtimeStatus leaves it. A field
// whose words were not all read (a fast capture reads only some) has an empty cell.
std::string statusCsvLine(std::chrono::system_clock::time_point time, const std::uint16_t* words,
                          StatusWordMask readWords = kAllStatusWords);
std::string statusCsvLine(const StatusSample& sample);

}  // namespace driver
