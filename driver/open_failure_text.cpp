/*
 * Builds the shared open-failure message from a device path and a reason, or from the master's
 * port.
 */
#include "driver/open_failure_text.h"

namespace driver {

std::string openFailureText(const std::string& devicePath, const std::string& reason) {
    // With no reason the message ends at the path, with no trailing separator.
    if (reason.empty()) return "打开串口失败: " + devicePath;
    return "打开串口失败: " + devicePath + ": " + reason;
}

std::string openFailureText(const std::string& devicePath, const CModbusMaster& master) {
    return openFailureText(devicePath, master.port().lastOpenFailure());
}

}  // namespace driver
