#pragma once
// Text bytes from the driver (the model name, identification objects) are GBK (code page 936).
#include <string>
#include <string_view>

namespace platform {

// Converts GBK bytes to UTF-8. Bytes that are not valid GBK become U+FFFD each; an incomplete
// double-byte character at the end (a name cut to 15 bytes) becomes one U+FFFD.
std::string gbkToUtf8(std::string_view gbk);
// The reverse, for the simulated driver; characters without a GBK form become '?'.
std::string utf8ToGbk(std::string_view utf8);

}  // namespace platform
