/*
 * Tests the text form of serial settings, baud,parity,data bits,stop bits. Parity is one letter of
 * n, o, e, m or s in either case, data bits run from 5 to 8, and stop bits are 1, 1.5 or 2. It
 * also checks the bit count per character and the mapping of port numbers to device paths. By
 * default port N maps to /dev/ttyS(N-1), and mapPort or an N=path (or COMN=path) mapping overrides
 * one number.
 */
#include "platform/port_names.h"
#include "platform/serial_settings.h"

#include <gtest/gtest.h>

namespace {

using platform::Parity;
using platform::SerialSettings;
using platform::StopBits;

TEST(SerialSettings, AcceptedForms) {
    const std::pair<const char*, SerialSettings> cases[] = {
        {"9600,e,8,1", {9600, Parity::Even, 8, StopBits::One}},
        {"115200,N,8,2", {115200, Parity::None, 8, StopBits::Two}},
        {"19200,o,7,1", {19200, Parity::Odd, 7, StopBits::One}},
        {"1200,m,5,1.5", {1200, Parity::Mark, 5, StopBits::OnePointFive}},
        {"250000,s,8,1", {250000, Parity::Space, 8, StopBits::One}},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = platform::parseSerialSettings(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
}

TEST(SerialSettings, MalformedFormsAreRefused) {
    // Refused forms include a space before a comma, a two-letter parity, 1.0 for a stop bit count,
    // a baud too large, and an empty field.
    const char* cases[] = {"",          "9600",        "9600,e,8",   "9600,e,8,1,",  "9600,x,8,1",
                           "9600,e,9,1", "9600,e,4,1", "9600,e,8,3", "0,e,8,1",      "-9600,e,8,1",
                           "9600 ,e,8,1", "9600,ee,8,1", "9600,e,8,1.0", "99999999999,e,8,1", "9600,,8,1"};
    for (const char* text : cases) EXPECT_FALSE(platform::parseSerialSettings(text)) << '"' << text << '"';
}

TEST(SerialSettings, BitsPerCharacter) {
    // Start bit plus data, parity and stop bits: 1+8+1+1 = 11, 1+8+0+2 = 11, 1+8+0+1 = 10.
    EXPECT_EQ((SerialSettings{9600, Parity::Even, 8, StopBits::One}.bitsPerCharacter()), 11u);
    EXPECT_EQ((SerialSettings{9600, Parity::None, 8, StopBits::Two}.bitsPerCharacter()), 11u);
    EXPECT_EQ((SerialSettings{9600, Parity::None, 8, StopBits::One}.bitsPerCharacter()), 10u);
}

TEST(PortNames, DefaultAndMappedPaths) {
    // The mappings are shared state, so they are cleared before and after the checks that depend
    // on them.
    platform::clearPortMappings();
    EXPECT_EQ(platform::devicePathForPort(1), "/dev/ttyS0");
    EXPECT_EQ(platform::devicePathForPort(30), "/dev/ttyS29");
    platform::mapPort(3, "/dev/ttyUSB0");
    EXPECT_EQ(platform::devicePathForPort(3), "/dev/ttyUSB0");
    EXPECT_EQ(platform::devicePathForPort(4), "/dev/ttyS3");
    platform::clearPortMappings();
    EXPECT_EQ(platform::devicePathForPort(3), "/dev/ttyS2");
}

TEST(PortNames, CommandLineMappings) {
    const auto plain = platform::parsePortMapping("2=/dev/pts/5");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->portNumber, 2u);
    EXPECT_EQ(plain->devicePath, "/dev/pts/5");
    const auto named = platform::parsePortMapping("COM1024=/dev/ttyUSB1");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->portNumber, 1024u);
    // Port 0 and 1025 fall outside the accepted 1 to 1024, and 2x has a non-digit after the
    // number.
    for (const char* bad : {"", "=x", "2=", "0=/dev/x", "1025=/dev/x", "x=/dev/x", "/dev/x", "2x=/dev/x"})
        EXPECT_FALSE(platform::parsePortMapping(bad)) << bad;
}

}  // namespace
