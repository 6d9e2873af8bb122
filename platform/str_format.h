#pragma once
// printf-style formatting into a std::string, for the texts whose formats are fixed ("%.1fV").
#include <string>

namespace platform {

std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
