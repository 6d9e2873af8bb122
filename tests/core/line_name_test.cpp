// Device names: a path is a local serial device, the three URLs name lines over TCP, and every
// name that cannot be opened is refused with its reason before anything is tried.
#include "platform/line_name.h"

#include <gtest/gtest.h>

namespace {

using platform::LineKind;

// Each case is a name that parsing accepts, together with the parts it should yield.
struct AcceptedCase {
    const char* text;
    LineKind kind;
    const char* pathOrHost;
    std::uint16_t port;
};

// Lets gtest show each case by its text.
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class AcceptedName : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedName, IsTakenApart) {
    const AcceptedCase& c = GetParam();
    const platform::ParsedLineName parsed = platform::parseLineName(c.text);
    ASSERT_TRUE(parsed.name) << parsed.error;
    EXPECT_EQ(parsed.name->kind, c.kind);
    // A serial name fills only path, while the network kinds fill host.
    EXPECT_EQ(parsed.name->kind == LineKind::Serial ? parsed.name->path : parsed.name->host, c.pathOrHost);
    EXPECT_EQ(parsed.name->port, c.port);
    // Written out again, a name reads the same.
    EXPECT_EQ(platform::formatLineName(*parsed.name), c.text);
}

// The bracketed IPv6 hosts come back without their brackets, the zone suffix is kept, and ports 1
// and 65535 mark the ends of the accepted range.
INSTANTIATE_TEST_SUITE_P(
    Names, AcceptedName,
    ::testing::Values(AcceptedCase{"/dev/ttyUSB0", LineKind::Serial, "/dev/ttyUSB0", 0},
                      AcceptedCase{"relative/tty", LineKind::Serial, "relative/tty", 0},
                      AcceptedCase{"socket://10.0.0.5:4001", LineKind::RawTcp, "10.0.0.5", 4001},
                      AcceptedCase{"rfc2217://serial-server.local:2217", LineKind::Rfc2217, "serial-server.local", 2217},
                      AcceptedCase{"modbus-tcp://gateway:502", LineKind::ModbusTcp, "gateway", 502},
                      AcceptedCase{"modbus-tcp://[::1]:502", LineKind::ModbusTcp, "::1", 502},
                      AcceptedCase{"socket://[fe80::1%eth0]:65535", LineKind::RawTcp, "fe80::1%eth0", 65535},
                      AcceptedCase{"socket://localhost:1", LineKind::RawTcp, "localhost", 1}));

struct RefusedCase {
    const char* text;
    // The reason only has to appear somewhere in the error, so the full message can say more.
    const char* reason;  // a part of the error
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class RefusedName : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedName, SaysWhy) {
    const RefusedCase& c = GetParam();
    const platform::ParsedLineName parsed = platform::parseLineName(c.text);
    ASSERT_FALSE(parsed.name) << c.text;
    // This is a substring search on the error text, not an equality check.
    EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedName,
    ::testing::Values(RefusedCase{"", "empty"},
                      RefusedCase{"socket://host", "port is missing"},
                      RefusedCase{"socket://host:", "is not a port number"},
                      RefusedCase{"socket://:502", "host is missing"},
                      RefusedCase{"socket://host:0", "is not a port number (1..65535)"},
                      RefusedCase{"socket://host:65536", "is not a port number"},
                      RefusedCase{"socket://host:99999999999", "is not a port number"},
                      RefusedCase{"socket://host:50x", "is not a port number"},
                      RefusedCase{"socket://host:-1", "is not a port number"},
                      RefusedCase{"rfc2217://host:2217?timeout=3", "is not a port number"},
                      RefusedCase{"socket://host:502/path", "is not a port number"},
                      RefusedCase{"modbus-tcp://::1:502", "in brackets"},
                      RefusedCase{"modbus-tcp://[::1:502", "closed with ']'"},
                      RefusedCase{"modbus-tcp://[]:502", "no address"},
                      RefusedCase{"modbus-tcp://[::1]502", "port is missing"},
                      RefusedCase{"socket://user@host:502", "not a host name"},
                      RefusedCase{"socket://ho st:502", "not a host name"},
                      RefusedCase{"tcp://host:502", "unknown kind of line"},
                      RefusedCase{"SOCKET://host:502", "unknown kind of line"}));

TEST(ListenName, TakesLoopbackForAMissingHostAndPortZero) {
    const auto parsed = platform::parseListenName("modbus-tcp://:0", {LineKind::RawTcp, LineKind::ModbusTcp});
    ASSERT_TRUE(parsed.name) << parsed.error;
    EXPECT_EQ(parsed.name->host, "127.0.0.1");
    EXPECT_EQ(parsed.name->port, 0);
    EXPECT_EQ(parsed.name->kind, LineKind::ModbusTcp);
}

TEST(ListenName, RefusesASchemeItDoesNotServe) {
    const auto parsed = platform::parseListenName("rfc2217://:2217", {LineKind::RawTcp, LineKind::ModbusTcp});
    ASSERT_FALSE(parsed.name);
    // The error names only the schemes that were allowed, in the order they were given.
    EXPECT_EQ(parsed.error, "expected socket://HOST:PORT or modbus-tcp://HOST:PORT");
    // A serial path is refused for listening, and a port above 65535 is refused here too.
    EXPECT_FALSE(platform::parseListenName("/dev/ttyS0", {LineKind::RawTcp}).name);
    EXPECT_FALSE(platform::parseListenName("socket://host:70000", {LineKind::RawTcp}).name);
}

}  // namespace
