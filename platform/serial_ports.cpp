#include "platform/serial_ports.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string readFirstLine(const fs::path& file) {
    std::ifstream stream(file);
    std::string line;
    std::getline(stream, line);
    return line;
}

std::string linkTargetName(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

// The 8250 driver registers ttyS0..ttyS{nr_uarts-1} whether or not a UART is there; the ones
// without one have port type 0 (PORT_UNKNOWN) and cannot be opened.
bool isPhantomUart(const fs::path& ttyEntry) {
    const fs::path type = ttyEntry / "type";
    return fs::exists(type) && readFirstLine(type) == "0";
}

// Since Linux 6.5 a port hangs below the serial core's own "port" and "ctrl" devices; the driver
// worth naming is the one of the hardware above them.
std::string hardwareDriver(const fs::path& ttyEntry) {
    std::error_code error;
    fs::path device = fs::canonical(ttyEntry / "device", error);
    if (error) return {};
    while (linkTargetName(device / "subsystem") == "serial-base" && device.has_parent_path())
        device = device.parent_path();
    return linkTargetName(device / "driver");
}

// The path inside root that a link of a by-id directory points at.
fs::path resolvedInside(const fs::path& root, const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    if (error) return {};
    if (target.is_absolute()) return (root / target.relative_path()).lexically_normal();
    return (link.parent_path() / target).lexically_normal();
}

// by-id names of every device they point at, keyed by the device's path inside root.
std::map<std::string, std::vector<std::string>> byIdNames(const fs::path& root) {
    std::map<std::string, std::vector<std::string>> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "dev/serial/by-id", error)) {
        if (!entry.is_symlink(error)) continue;
        const fs::path device = resolvedInside(root, entry.path());
        if (!device.empty())
            names[device.string()].push_back("/dev/serial/by-id/" + entry.path().filename().string());
    }
    for (auto& [device, list] : names) std::sort(list.begin(), list.end());
    return names;
}

std::pair<std::string, long long> splitTrailingNumber(const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == name.size() || name.size() - digits > 18) return {name, -1};
    return {name.substr(0, digits), std::stoll(name.substr(digits))};
}

}  // namespace

bool deviceNameLess(const std::string& a, const std::string& b) {
    const auto [aStem, aNumber] = splitTrailingNumber(a);
    const auto [bStem, bNumber] = splitTrailingNumber(b);
    if (aStem != bStem) return aStem < bStem;
    if (aNumber != bNumber) return aNumber < bNumber;
    return a < b;  // "ttyS01" and "ttyS1"
}

std::vector<SerialPortInfo> listSerialPorts(const std::string& root) {
    const fs::path rootPath(root);
    const auto byId = byIdNames(rootPath);
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(rootPath / "sys/class/tty", error)) {
        const std::string name = entry.path().filename().string();
        // No device behind it: a virtual console, the pseudo-terminal multiplexer, /dev/tty.
        if (!fs::exists(entry.path() / "device") || isPhantomUart(entry.path())) continue;
        // A tty the machine has no node for cannot be opened by name.
        if (!fs::exists(rootPath / "dev" / name)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), deviceNameLess);

    std::vector<SerialPortInfo> ports;
    for (const std::string& name : names) {
        SerialPortInfo port{"/dev/" + name, hardwareDriver(rootPath / "sys/class/tty" / name), {}};
        const auto links = byId.find((rootPath / "dev" / name).lexically_normal().string());
        if (links != byId.end()) port.byId = links->second;
        ports.push_back(std::move(port));
    }
    return ports;
}

}  // namespace platform
