// The serial device listing against a machine laid out in a temporary directory: sysfs entries
// with and without hardware behind them, device nodes, and udev's by-id links.
#include "platform/serial_ports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::SerialPortInfo;

class FakeMachine {
public:
    // The root is named after the process id so concurrent test processes do not share a tree. Any
    // leftover from an earlier run is removed first, and the destructor removes the tree.
    FakeMachine() : m_root(fs::temp_directory_path() / ("qova-ports-" + std::to_string(::getpid()))) {
        fs::remove_all(m_root);
        fs::create_directories(m_root / "sys/class/tty");
        fs::create_directories(m_root / "dev");
    }
    ~FakeMachine() { fs::remove_all(m_root); }
    std::string root() const { return m_root.string(); }

    // A tty with hardware at /sys/devices/HARDWARE bound to DRIVER; with a node in /dev unless told.
    void addTty(const std::string& name, const std::string& hardware, const std::string& driver,
                bool withNode = true) {
        // The hardware directory gets a driver link, and the tty entry gets a device link to the
        // hardware. Both links are relative, so they resolve inside the root wherever it lies.
        const fs::path device = m_root / "sys/devices" / hardware;
        fs::create_directories(device);
        fs::create_directories(m_root / "sys/bus/drivers" / driver);
        fs::create_directory_symlink(relative(m_root / "sys/bus/drivers" / driver, device), device / "driver");
        addVirtualTty(name, withNode);
        fs::create_directory_symlink(relative(device, entry(name)), entry(name) / "device");
    }
    // A tty without a device behind it (a virtual console, ptmx).
    void addVirtualTty(const std::string& name, bool withNode = true) {
        fs::create_directories(entry(name));
        // A regular file stands in for the device node.
        if (withNode) std::ofstream(m_root / "dev" / name).put('\0');
    }
    // Written with a trailing newline, as sysfs attribute files read.
    void setUartType(const std::string& name, const std::string& type) { std::ofstream(entry(name) / "type") << type << "\n"; }
    // A serial-base port device between the tty and its hardware, as Linux 6.5 and later have.
    void addTtyBelowSerialBase(const std::string& name, const std::string& hardware, const std::string& driver) {
        // The tty's device link points at hardware:0.0, which is bound to a driver named port.
        // Both port levels get a subsystem link to serial-base, and the real driver is linked on
        // the hardware directory two levels up. The listing must climb past the serial-base levels
        // to name it.
        const fs::path port = m_root / "sys/devices" / hardware / (hardware + ":0") / (hardware + ":0.0");
        fs::create_directories(m_root / "sys/bus/serial-base");
        addTty(name, hardware + "/" + hardware + ":0/" + hardware + ":0.0", "port");
        for (const fs::path& level : {port, port.parent_path()})
            fs::create_directory_symlink(relative(m_root / "sys/bus/serial-base", level), level / "subsystem");
        fs::create_directories(m_root / "sys/bus/drivers" / driver);
        fs::create_directory_symlink(relative(m_root / "sys/bus/drivers" / driver, port.parent_path().parent_path()),
                                     port.parent_path().parent_path() / "driver");
    }
    void addById(const std::string& link, const std::string& target) {
        fs::create_directories(m_root / "dev/serial/by-id");
        // The target is stored as given, relative or absolute, just as udev might write it.
        fs::create_symlink(target, m_root / "dev/serial/by-id" / link);
    }

private:
    fs::path entry(const std::string& name) const { return m_root / "sys/class/tty" / name; }
    static fs::path relative(const fs::path& target, const fs::path& from) { return fs::relative(target, from); }

    fs::path m_root;
};

// Device paths in listing order, for comparison as one vector.
std::vector<std::string> devices(const std::vector<SerialPortInfo>& ports) {
    std::vector<std::string> names;
    for (const SerialPortInfo& port : ports) names.push_back(port.device);
    return names;
}

// First listed port with that device path, or null when none matches.
const SerialPortInfo* find(const std::vector<SerialPortInfo>& ports, const std::string& device) {
    for (const SerialPortInfo& port : ports)
        if (port.device == device) return &port;
    return nullptr;
}

// tty0 and ptmx have no device link and are left out. The rest come sorted with numbers compared
// by value, so ttyS2 precedes ttyS10.
TEST(SerialPorts, ListsTheTtysWithHardwareInNaturalOrder) {
    FakeMachine machine;
    machine.addVirtualTty("tty0");
    machine.addVirtualTty("ptmx");
    machine.addTty("ttyS10", "pnp0/00:0a", "serial");
    machine.addTty("ttyS2", "pnp0/00:02", "serial");
    machine.addTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio");
    machine.addTty("ttyACM0", "usb1/1-2/1-2:1.0", "cdc_acm");
    machine.addTty("ttyAMA0", "platform/fe201000.serial", "uart-pl011");
    machine.addTty("rfcomm0", "virtual/bluetooth/rfcomm0", "rfcomm");
    EXPECT_EQ(devices(platform::listSerialPorts(machine.root())),
              (std::vector<std::string>{"/dev/rfcomm0", "/dev/ttyACM0", "/dev/ttyAMA0", "/dev/ttyS2", "/dev/ttyS10",
                                        "/dev/ttyUSB0"}));
}

// ttyS1 has UART type 0 and is left out. ttyUSB3 has hardware but no node in /dev, so it is left
// out too.
TEST(SerialPorts, LeavesOutUartsThatAreNotThereAndTtysWithoutANode) {
    FakeMachine machine;
    machine.addTty("ttyS0", "pnp0/00:00", "serial");
    machine.setUartType("ttyS0", "4");  // a 16550A
    machine.addTty("ttyS1", "platform/serial8250", "serial8250");
    machine.setUartType("ttyS1", "0");  // registered by the 8250 driver, no UART behind it
    machine.addTty("ttyUSB3", "usb1/1-3/1-3:1.0/ttyUSB3", "pl2303", false);
    EXPECT_EQ(devices(platform::listSerialPorts(machine.root())), (std::vector<std::string>{"/dev/ttyS0"}));
}

// For ttyUSB0 the driver is the one on its hardware directory. For ttyS0 it is the one found above
// the serial-base levels.
TEST(SerialPorts, NamesTheDriverOfTheHardware) {
    FakeMachine machine;
    machine.addTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio");
    machine.addTtyBelowSerialBase("ttyS0", "00:05", "serial");
    const std::vector<SerialPortInfo> ports = platform::listSerialPorts(machine.root());
    ASSERT_NE(find(ports, "/dev/ttyUSB0"), nullptr);
    EXPECT_EQ(find(ports, "/dev/ttyUSB0")->driver, "ftdi_sio");
    ASSERT_NE(find(ports, "/dev/ttyS0"), nullptr);
    EXPECT_EQ(find(ports, "/dev/ttyS0")->driver, "serial");  // not serial-base's "port"
}

// Links are matched to devices by where they resolve. ../../ttyUSB0 from dev/serial/by-id lands on
// dev/ttyUSB0, and the absolute /dev/ttyACM0 is read inside the root. The stale link adds no
// device, and ttyUSB1 gets an empty list.
TEST(SerialPorts, GivesEachDeviceItsByIdLinks) {
    FakeMachine machine;
    machine.addTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio");
    machine.addTty("ttyUSB1", "usb1/1-2/1-2:1.0/ttyUSB1", "ch341");
    machine.addTty("ttyACM0", "usb1/1-3/1-3:1.0", "cdc_acm");
    machine.addById("usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0", "../../ttyUSB0");
    machine.addById("usb-QOVA_TK3_0001-if00", "../../ttyACM0");
    machine.addById("usb-QOVA_TK3_0001-if02", "/dev/ttyACM0");  // an absolute link, inside root
    machine.addById("usb-gone-if00-port0", "../../ttyUSB9");    // a stale link to nothing listed
    const std::vector<SerialPortInfo> ports = platform::listSerialPorts(machine.root());
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(find(ports, "/dev/ttyUSB0")->byId,
              (std::vector<std::string>{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0"}));
    EXPECT_EQ(find(ports, "/dev/ttyUSB1")->byId, std::vector<std::string>{});
    EXPECT_EQ(find(ports, "/dev/ttyACM0")->byId,
              (std::vector<std::string>{"/dev/serial/by-id/usb-QOVA_TK3_0001-if00",
                                        "/dev/serial/by-id/usb-QOVA_TK3_0001-if02"}));
}

// A tree with no ttys and a root that does not exist both give an empty list.
TEST(SerialPorts, AnEmptyOrMissingTreeListsNothing) {
    FakeMachine machine;
    EXPECT_TRUE(platform::listSerialPorts(machine.root()).empty());
    EXPECT_TRUE(platform::listSerialPorts(machine.root() + "/no-such-root").empty());
}

struct NameOrderCase {
    const char* before;
    const char* after;
};

class DeviceNameOrder : public testing::TestWithParam<NameOrderCase> {};

// Each pair is checked both ways to show the order is strict. Digit runs compare as numbers (9
// before 10), letters compare as text (ACM before S), and a name with no number comes before the
// same name with one.
TEST_P(DeviceNameOrder, NumbersCompareAsNumbers) {
    EXPECT_TRUE(platform::deviceNameLess(GetParam().before, GetParam().after));
    EXPECT_FALSE(platform::deviceNameLess(GetParam().after, GetParam().before));
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceNameOrder, testing::Values(
    NameOrderCase{"ttyS2", "ttyS10"},
    NameOrderCase{"ttyS9", "ttyS10"},
    NameOrderCase{"ttyACM0", "ttyS0"},
    NameOrderCase{"ttyS", "ttyS0"},
    NameOrderCase{"ttyUSB1", "ttyUSB2"}));

}  // namespace
