#pragma once
// The configuration file of `config save`, `config load` and `config diff`: one JSON object with
// the device information it came from, every configuration group (field names with their values
// scaled as the tool prints them, and the registers as the driver holds them beside them), and
// the PDO and SYNC objects.
//
// Reading a file checks all of it before anything is sent: a file that does not parse or is
// nested too deep, a key the format does not have (at any level), a group or field the tool does
// not know, or a value that its field cannot hold exactly is refused with a message that names
// it.
#include "driver/configuration.h"
#include "driver/parsed.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace driver::configuration {

// The driver a configuration was read from, as its device information shows it.
struct DeviceIdentity {
    std::string identifier;
    std::string firmware;
    std::string model;
    nlohmann::ordered_json values;  // every device-information field, as `read device-info` prints it
};
DeviceIdentity deviceIdentity(const GroupImage& deviceInfo);

struct ConfigurationFile {
    DeviceIdentity device;
    Configuration configuration;
};

// A file nests four levels; anything much deeper is not one.
constexpr std::size_t kMaxConfigurationDepth = 16;

// The file's text (indented JSON, ending with a newline).
std::string configurationText(const ConfigurationFile& file);
// The configuration the text holds, or what is wrong with it.
Parsed<ConfigurationFile> parseConfiguration(const std::string& text);

}  // namespace driver::configuration
