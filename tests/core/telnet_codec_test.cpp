// The Telnet stream of an RFC 2217 server: 0xFF doubled in data both ways, the negotiation
// answered without loops, and the server's answers to the line settings picked out.
#include "platform/telnet_codec.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::telnet;
using Bytes = std::vector<std::uint8_t>;

struct Fed {
    Bytes data;
    Bytes replies;
};

Fed feed(Stream& stream, const Bytes& bytes) {
    Fed fed;
    stream.feed(bytes.data(), bytes.size(), fed.data, fed.replies);
    return fed;
}

TEST(TelnetEscape, DoublesEveryFF) {
    const Bytes frame = {0x01, 0x03, 0xFF, 0xFF, 0x00, 0xFF};
    Bytes out;
    appendEscaped(out, frame.data(), frame.size());
    EXPECT_EQ(out, (Bytes{0x01, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}));
}

TEST(TelnetStream, UndoublesFFEvenWhenAPairIsSplitAcrossReads) {
    Stream stream;
    const Bytes wire = {0x01, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF};
    Bytes data;
    Bytes replies;
    // Every split point, one byte at a time included.
    for (std::size_t split = 0; split <= wire.size(); ++split) {
        data.clear();
        stream.feed(wire.data(), split, data, replies);
        stream.feed(wire.data() + split, wire.size() - split, data, replies);
        EXPECT_EQ(data, (Bytes{0x01, 0x03, 0xFF, 0xFF, 0x00, 0xFF})) << "split at " << split;
    }
    EXPECT_TRUE(replies.empty());
}

TEST(TelnetStream, CommandsInsideDataAreTakenOutOfIt) {
    Stream stream;
    const Bytes wire = {0x01, kIac, 241 /* NOP */, 0x02, kIac, kSb, kComPortOption, 107, 0x30, kIac, kSe, 0x03};
    const Fed fed = feed(stream, wire);
    EXPECT_EQ(fed.data, (Bytes{0x01, 0x02, 0x03}));
}

TEST(TelnetStream, OpeningRequestsOfferBinarySuppressGoAheadAndTheComPortOption) {
    Stream stream;
    EXPECT_EQ(stream.openingRequests(), (Bytes{kIac, kWill, kBinary, kIac, kWill, kSuppressGoAhead, kIac, kWill,
                                               kComPortOption, kIac, kDo, kBinary, kIac, kDo, kSuppressGoAhead}));
    EXPECT_EQ(stream.comPort(), Stream::ComPort::Pending);
}

// What a server says and what the client answers, after the client's opening requests.
struct NegotiationCase {
    const char* name;
    Bytes fromServer;
    Bytes expectedReplies;
};

void PrintTo(const NegotiationCase& c, std::ostream* os) { *os << c.name; }

class Negotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(Negotiation, AnswersOnlyWhatChangesItsState) {
    Stream stream;
    stream.openingRequests();
    const Fed fed = feed(stream, GetParam().fromServer);
    EXPECT_EQ(fed.replies, GetParam().expectedReplies);
    EXPECT_TRUE(fed.data.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Server, Negotiation,
    ::testing::Values(
        // Acknowledgements of what the client asked for need no answer.
        NegotiationCase{"acks", {kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kComPortOption}, {}},
        // Options the client does not do, or does not want the server to do, are refused once.
        NegotiationCase{"echo", {kIac, kWill, 1}, {kIac, kDont, 1}},
        NegotiationCase{"linemode", {kIac, kDo, 34}, {kIac, kWont, 34}},
        // ser2net's greeting: only WILL ECHO needs an answer.
        NegotiationCase{"ser2net greeting",
                        {kIac, kWill, 3, kIac, kDo, 3, kIac, kWill, 1, kIac, kDont, 1, kIac, kDo, 0, kIac, kWill, 0,
                         kIac, kDo, kComPortOption},
                        {kIac, kDont, 1}},
        // Refusals of a request are taken without an answer; a refused ECHO is not refused back.
        NegotiationCase{"refusals", {kIac, kWont, kBinary, kIac, kDont, kSuppressGoAhead, kIac, kWont, 1}, {}},
        // An option switched off after it was on is confirmed.
        NegotiationCase{"off after on", {kIac, kWill, kBinary, kIac, kWont, kBinary}, {kIac, kDont, kBinary}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST(TelnetStream, AServerThatOffersFirstIsAnsweredOnceAndNotAgain) {
    Stream stream;  // no opening requests: the server speaks first
    EXPECT_EQ(feed(stream, {kIac, kDo, kComPortOption}).replies, (Bytes{kIac, kWill, kComPortOption}));
    EXPECT_EQ(stream.comPort(), Stream::ComPort::Agreed);
    EXPECT_TRUE(feed(stream, {kIac, kDo, kComPortOption}).replies.empty());
    EXPECT_EQ(feed(stream, {kIac, kWill, kBinary}).replies, (Bytes{kIac, kDo, kBinary}));
    EXPECT_TRUE(feed(stream, {kIac, kWill, kBinary}).replies.empty());
}

TEST(TelnetStream, DontComPortOptionIsARefusal) {
    Stream stream;
    stream.openingRequests();
    feed(stream, {kIac, kDont, kComPortOption});
    EXPECT_EQ(stream.comPort(), Stream::ComPort::Refused);
}

TEST(TelnetStream, ServerValuesArePickedOutOfTheirSubnegotiations) {
    Stream stream;
    // The baud rate 0x0000FFFF holds two 0xFF bytes, doubled inside the subnegotiation.
    const Bytes wire = {kIac, kSb, kComPortOption, 101, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, kIac, kSe,
                        kIac, kSb, kComPortOption, 103, 0x02, kIac, kSe};
    const Fed fed = feed(stream, wire);
    EXPECT_TRUE(fed.data.empty());
    EXPECT_EQ(stream.serverValue(ComPortCommand::SetBaudRate), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(stream.serverValue(ComPortCommand::SetParity), (Bytes{0x02}));
    EXPECT_FALSE(stream.serverValue(ComPortCommand::SetStopSize));
    stream.forgetServerValues();
    EXPECT_FALSE(stream.serverValue(ComPortCommand::SetBaudRate));
}

TEST(TelnetStream, ARequestEchoedByTheClientSideCodeIsNoServerValue) {
    Stream stream;
    // Code 1 is the client's own request, not the server's answer (101).
    feed(stream, {kIac, kSb, kComPortOption, 1, 0x00, 0x00, 0x25, 0x80, kIac, kSe});
    EXPECT_FALSE(stream.serverValue(ComPortCommand::SetBaudRate));
}

TEST(TelnetRequest, EscapesItsValue) {
    EXPECT_EQ(comPortRequest(ComPortCommand::SetBaudRate, {0x00, 0x01, 0xFF, 0x00}),
              (Bytes{kIac, kSb, kComPortOption, 1, 0x00, 0x01, 0xFF, 0xFF, 0x00, kIac, kSe}));
}

}  // namespace
