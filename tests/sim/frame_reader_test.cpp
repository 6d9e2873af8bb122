// Frame ends as a real slave finds them: by the header's length with a good CRC, else by silence.
#include "sim/frame_reader.h"
#include "line_client.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

using sim::FrameReader;

// Whole RTU frames for address 1, each with its CRC, built by requestFrame.
const Bytes kRead = requestFrame(1, {0x03, 0x00, 0x10, 0x00, 0x1E});
const Bytes kWrite = requestFrame(1, {0x10, 0x00, 0x60, 0x00, 0x02, 0x04, 0x00, 0x01, 0x86, 0xA0});
const Bytes kIdentification = requestFrame(1, {0x2B, 0x0E, 0x01, 0x00});
// Function 0x11 has no length that the header alone can give.
const Bytes kReportSlaveId = requestFrame(1, {0x11});

struct LengthCase {
    const char* name;
    Bytes header;
    std::size_t length;
};

class HeaderLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(HeaderLength, FollowsTheFunctionCode) {
    // The result is the whole frame length, including the address and the 2 CRC bytes, or 0 while
    // it cannot be known. A read is 1+1+4+2 = 8. A multiple write is its 7-byte header, plus byte
    // count 4, plus 2 for the CRC, which gives 13, and 0 until the byte count has arrived.
    EXPECT_EQ(sim::requestLengthFromHeader(GetParam().header.data(), GetParam().header.size()), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderLength,
                         ::testing::Values(LengthCase{"Read", {0x01, 0x03}, 8},
                                           LengthCase{"WriteSingle", {0x01, 0x06}, 8},
                                           LengthCase{"WriteMultipleWithByteCount", {1, 0x10, 0, 0x60, 0, 2, 4}, 13},
                                           LengthCase{"WriteMultipleBeforeByteCount", {1, 0x10, 0, 0x60, 0, 2}, 0},
                                           LengthCase{"Identification", {0x01, 0x2B}, 7},
                                           LengthCase{"UnknownFunction", {0x01, 0x11}, 0},
                                           LengthCase{"AddressOnly", {0x01}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameReader, TakesACompleteRequestAtOnce) {
    // Each frame gets a fresh reader; it is taken whole, with nothing left behind.
    for (const Bytes& frame : {kRead, kWrite, kIdentification}) {
        FrameReader reader;
        reader.append(frame.data(), frame.size());
        EXPECT_EQ(reader.takeFrameByLength(), frame);
        EXPECT_FALSE(reader.hasPending());
    }
}

TEST(FrameReader, WaitsForTheRestOfASplitRequest) {
    FrameReader reader;
    // 7 bytes already include the byte count, so the length is known, but the data is not there
    // yet and nothing is taken.
    reader.append(kWrite.data(), 7);
    EXPECT_FALSE(reader.takeFrameByLength());
    reader.append(kWrite.data() + 7, kWrite.size() - 7);
    EXPECT_EQ(reader.takeFrameByLength(), kWrite);
}

// Two frames sent back to back are separated by the header lengths alone.
TEST(FrameReader, SeparatesRequestsWithoutAPauseBetween) {
    FrameReader reader;
    Bytes both = kRead;
    both.insert(both.end(), kIdentification.begin(), kIdentification.end());
    reader.append(both.data(), both.size());
    EXPECT_EQ(reader.takeFrameByLength(), kRead);
    EXPECT_EQ(reader.takeFrameByLength(), kIdentification);
    EXPECT_FALSE(reader.hasPending());
}

TEST(FrameReader, LeavesABadFrameToTheSilence) {
    FrameReader reader;
    Bytes corrupted = kRead;
    // Flipping a bit in byte 3 breaks the CRC, so the length rule gives nothing. Silence then
    // hands the whole buffer over as one frame, leaving the model to reject it.
    corrupted[3] ^= 0x40;
    reader.append(corrupted.data(), corrupted.size());
    EXPECT_FALSE(reader.takeFrameByLength());
    EXPECT_EQ(reader.takeFrameOnSilence(), corrupted);
    EXPECT_FALSE(reader.hasPending());
}

TEST(FrameReader, EndsAFunctionOfUnknownLengthBySilence) {
    FrameReader reader;
    reader.append(kReportSlaveId.data(), kReportSlaveId.size());
    EXPECT_FALSE(reader.takeFrameByLength());
    EXPECT_EQ(reader.takeFrameOnSilence(), kReportSlaveId);
}

// 300 noise bytes followed by a valid read all belong to one burst. The burst is longer than any
// frame, so silence throws everything away instead of returning it. Only the read that arrives
// after the silence is parsed.
TEST(FrameReader, DropsNoiseLongerThanAFrameUpToTheSilence) {
    FrameReader reader;
    const Bytes noise(300, 0x55);
    reader.append(noise.data(), 200);
    reader.append(noise.data(), 100);
    EXPECT_TRUE(reader.hasPending());
    reader.append(kRead.data(), kRead.size());  // still the same burst
    EXPECT_FALSE(reader.takeFrameByLength());
    EXPECT_FALSE(reader.takeFrameOnSilence());
    EXPECT_FALSE(reader.hasPending());
    reader.append(kRead.data(), kRead.size());
    EXPECT_EQ(reader.takeFrameByLength(), kRead);
}

struct TimingCase {
    platform::SerialSettings line;
    long characterMicros;
    long silenceMicros;
};

class LineTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(LineTiming, FollowsBaudRateAndCharacterFormat) {
    EXPECT_EQ(sim::characterTime(GetParam().line).count(), GetParam().characterMicros);
    EXPECT_EQ(sim::interFrameSilence(GetParam().line).count(), GetParam().silenceMicros);
}

INSTANTIATE_TEST_SUITE_P(Table, LineTiming,
                         ::testing::Values(
                             // 11 bits (start, 8 data, parity, stop) at 9600 bit/s: 1145.8 µs, 3.5 of them.
                             TimingCase{{9600, platform::Parity::Even, 8, platform::StopBits::One}, 1146, 4011},
                             TimingCase{{19200, platform::Parity::None, 8, platform::StopBits::Two}, 573, 2006},
                             TimingCase{{1200, platform::Parity::None, 8, platform::StopBits::One}, 8334, 29169},
                             // Above 19200 bit/s the silence is fixed.
                             TimingCase{{38400, platform::Parity::Odd, 8, platform::StopBits::One}, 287, 1750},
                             TimingCase{{115200, platform::Parity::Even, 8, platform::StopBits::One}, 96, 1750}));

}  // namespace
}  // namespace simtest
