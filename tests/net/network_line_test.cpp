// The Modbus master on the three kinds of network line, against small servers written here that
// answer as told: frames as they travel, connects that fail, connections that drop, servers that
// never answer, gateways that answer another transaction, and Telnet COM port servers that
// refuse or change what they are asked.
#include "driver/modbus_master.h"
#include "platform/port_names.h"
#include "platform/tcp_line.h"
#include "platform/telnet_codec.h"
#include "support/scripted_peer.h"
#include "tcp_peer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace nettest {
namespace {

using namespace std::chrono_literals;
using testsupport::withCrc;
namespace telnet = platform::telnet;

constexpr unsigned kPort = 21;
constexpr unsigned kShortTimeoutMs = 300;

const Bytes kReadTwo = withCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x02});
// Two registers, 0x0102 and 0xFFFF: a 0xFF in the data, which Telnet must double.
const Bytes kReadTwoAnswer = withCrc({0x01, 0x03, 0x04, 0x01, 0x02, 0xFF, 0xFF});

class NetworkLine : public ::testing::Test {
protected:
    void TearDown() override {
        master.closePort();
        platform::clearPortMappings();
    }

    bool open(const std::string& name, int baud = 9600, int parity = 2) {
        platform::mapPort(kPort, name);
        return master.openPort(kPort, baud, parity);
    }

    ModbusResult readTwo(std::array<std::uint8_t, 4>& bytes) {
        unsigned capacity = bytes.size();
        return master.readHoldingRegisters(1, 0x0010, 2, bytes.data(), &capacity);
    }

    bool lineHungUp() const { return master.port().device().waitReadable(0) == platform::WaitResult::Hangup; }

    CModbusMaster master;
};

// An RTU server: every 8-byte request gets `answer`.
Script rtuAnswering(Bytes answer) {
    return [answer](Bytes& pending) {
        std::vector<Action> actions;
        while (takeRtuRequest(pending)) actions.push_back({answer});
        return actions;
    };
}

// ---- socket:// ----

TEST_F(NetworkLine, SocketCarriesTheRtuFramesUnchanged) {
    TcpPeer peer(rtuAnswering(kReadTwoAnswer));
    ASSERT_TRUE(open(peer.url("socket")));
    std::array<std::uint8_t, 4> bytes{};
    ASSERT_EQ(readTwo(bytes), Success);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x01, 0x02, 0xFF, 0xFF}));
    EXPECT_EQ(peer.received(), kReadTwo);
    EXPECT_EQ(master.lastRequest(), kReadTwo);
    EXPECT_EQ(master.lastResponse(), kReadTwoAnswer);
}

TEST_F(NetworkLine, AHostNameAndAnIpv6AddressAreReached) {
    TcpPeer peer(rtuAnswering(kReadTwoAnswer));
    ASSERT_TRUE(open("socket://localhost:" + std::to_string(peer.port()))) << master.port().lastOpenFailure();
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(readTwo(bytes), Success);
    master.closePort();

    TcpPeer peer6(rtuAnswering(kReadTwoAnswer), "::1");
    if (!peer6.valid()) GTEST_SKIP() << "this machine has no IPv6 loopback";
    ASSERT_TRUE(open(peer6.url("socket"))) << master.port().lastOpenFailure();
    EXPECT_EQ(readTwo(bytes), Success);
}

TEST_F(NetworkLine, ARefusedConnectFailsWithTheSystemsReason) {
    EXPECT_FALSE(open("socket://127.0.0.1:" + std::to_string(closedPort())));
    EXPECT_FALSE(master.isOpen());
    EXPECT_EQ(master.port().lastOpenFailure(), "Connection refused");
    EXPECT_EQ(master.readHoldingRegisters(1, 0x10, 1, nullptr, nullptr), PortNotOpen);
}

TEST_F(NetworkLine, AConnectThatTakesTooLongFailsAfterTheConnectTimeout) {
    UnansweringServer server;
    master.setConnectTimeout(200);
    EXPECT_FALSE(open("socket://127.0.0.1:" + std::to_string(server.port())));
    EXPECT_EQ(master.port().lastOpenFailure(), "no connection within 200 ms (Connection timed out)");
    EXPECT_FALSE(master.isOpen());
}

// The server closing the connection mid-transaction is a line that hung up: the transaction
// ends, the line says so (as a pulled adapter's does), and later transactions end at once.
TEST_F(NetworkLine, AConnectionDroppedMidTransactionIsAHangUp) {
    TcpPeer peer([](Bytes& pending) {
        if (!takeRtuRequest(pending)) return std::vector<Action>{};
        return std::vector<Action>{{withCrc({0x01, 0x03, 0x04, 0x01}), true}};  // half an answer, then gone
    });
    ASSERT_TRUE(open(peer.url("socket")));
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(readTwo(bytes), ResponseTimeout);
    EXPECT_TRUE(lineHungUp());
    EXPECT_EQ(readTwo(bytes), ResponseTimeout);
    EXPECT_EQ(master.writeSingleRegister(1, 0x0040, 5), ResponseTimeout);

    // Opened again, the line is whole: the server has a new connection.
    peer.setScript(rtuAnswering(kReadTwoAnswer));
    master.closePort();
    ASSERT_TRUE(open(peer.url("socket")));
    EXPECT_EQ(readTwo(bytes), Success);
    EXPECT_EQ(peer.connections(), 2);
}

// A write to a connection the server has reset fails; it must not raise SIGPIPE, which would end
// the program (this test program with it).
// The server resets on the first frame, not at once: a reset that comes while the connect is being
// confirmed fails the open instead, which is another test.
TEST(TcpLine, WritingToAResetConnectionFailsWithoutASignal) {
    TcpPeer peer([](Bytes& pending) {
        if (pending.empty()) return std::vector<Action>{};
        pending.clear();
        return std::vector<Action>{{{}, false, true}};
    });
    platform::TcpLine line;
    ASSERT_TRUE(line.open("127.0.0.1", peer.port()));
    const std::uint8_t frame[] = {0x01, 0x03, 0x00, 0x10, 0x00, 0x01, 0x85, 0xCF};
    ASSERT_TRUE(line.writeAll(frame, sizeof frame, 100));
    EXPECT_EQ(line.waitReadable(5000), platform::WaitResult::Hangup);
    EXPECT_FALSE(line.writeAll(frame, sizeof frame, 100));
    EXPECT_FALSE(line.writeAll(frame, sizeof frame, 100));
    std::uint8_t buffer[8];
    EXPECT_TRUE(line.readAvailable(buffer, sizeof buffer).hangup);
}

TEST_F(NetworkLine, AServerThatNeverAnswersTimesOutAndStaysUsable) {
    TcpPeer peer([](Bytes& pending) {
        pending.clear();
        return std::vector<Action>{};
    });
    ASSERT_TRUE(open(peer.url("socket")));
    master.setTimeout(kShortTimeoutMs);
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(readTwo(bytes), ResponseTimeout);
    EXPECT_FALSE(lineHungUp());
    peer.setScript(rtuAnswering(kReadTwoAnswer));
    EXPECT_EQ(readTwo(bytes), Success);
}

// ---- modbus-tcp:// ----

const Bytes kReadTwoPdu = {0x03, 0x00, 0x10, 0x00, 0x02};
const Bytes kReadTwoAnswerPdu = {0x03, 0x04, 0x01, 0x02, 0xFF, 0xFF};

// A gateway that answers each request through `answer` (transaction id and unit of the request).
Script gateway(std::function<std::vector<Action>(const TcpRequest&)> answer) {
    return [answer](Bytes& pending) {
        std::vector<Action> actions;
        while (const auto request = takeTcpRequest(pending))
            for (Action& action : answer(*request)) actions.push_back(std::move(action));
        return actions;
    };
}

TEST_F(NetworkLine, ModbusTcpFramesWithTheMbapHeaderAndANewTransactionEach) {
    TcpPeer peer(gateway([](const TcpRequest& request) {
        return std::vector<Action>{{adu(request.transactionId, request.unit, kReadTwoAnswerPdu)}};
    }));
    ASSERT_TRUE(open(peer.url("modbus-tcp")));
    std::array<std::uint8_t, 4> bytes{};
    ASSERT_EQ(readTwo(bytes), Success);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x01, 0x02, 0xFF, 0xFF}));
    ASSERT_EQ(readTwo(bytes), Success);
    const Bytes first = adu(1, 1, kReadTwoPdu);
    Bytes both = first;
    const Bytes second = adu(2, 1, kReadTwoPdu);
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(peer.received(), both);
    EXPECT_EQ(master.lastRequest(), second);
    EXPECT_EQ(master.lastResponse(), adu(2, 1, kReadTwoAnswerPdu));
}

TEST_F(NetworkLine, ModbusTcpWritesAndExceptionsAreJudgedAsOnTheSerialLine) {
    TcpPeer peer(gateway([](const TcpRequest& request) {
        if (request.pdu[0] == 0x06) return std::vector<Action>{{adu(request.transactionId, request.unit, request.pdu)}};
        return std::vector<Action>{{adu(request.transactionId, request.unit, {0x83, 0x02})}};
    }));
    ASSERT_TRUE(open(peer.url("modbus-tcp")));
    std::uint16_t echoRegister = 0;
    std::uint16_t echoValue = 0;
    EXPECT_EQ(master.writeSingleRegister(7, 0x0040, 0xFFFF, &echoRegister, &echoValue), Success);
    EXPECT_EQ(echoRegister, 0x0040);
    EXPECT_EQ(echoValue, 0xFFFF);
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(readTwo(bytes), 2);
}

TEST_F(NetworkLine, AGatewayAnsweringAnotherTransactionIsABadResponse) {
    TcpPeer peer(gateway([](const TcpRequest& request) {
        return std::vector<Action>{{adu(static_cast<std::uint16_t>(request.transactionId + 0x100), request.unit,
                                        kReadTwoAnswerPdu)}};
    }));
    ASSERT_TRUE(open(peer.url("modbus-tcp")));
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(readTwo(bytes), BadResponse);
}

TEST_F(NetworkLine, AGatewayAnsweringForAnotherUnitIsABadResponse) {
    TcpPeer peer(gateway([](const TcpRequest& request) {
        return std::vector<Action>{{adu(request.transactionId, 2, kReadTwoAnswerPdu)}};
    }));
    ASSERT_TRUE(open(peer.url("modbus-tcp")));
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(readTwo(bytes), BadResponse);
}

// A gateway whose answer comes after the master gave up: it arrives in front of the next answer,
// is known by its transaction id and dropped, and the next transaction succeeds.
TEST_F(NetworkLine, ALateAnswerOfAnEarlierTransactionIsDropped) {
    TcpPeer peer(gateway([](const TcpRequest& request) {
        if (request.transactionId == 1) return std::vector<Action>{};  // held back
        Bytes late = adu(1, request.unit, {0x03, 0x04, 0x00, 0x00, 0x00, 0x00});
        const Bytes answer = adu(request.transactionId, request.unit, kReadTwoAnswerPdu);
        late.insert(late.end(), answer.begin(), answer.end());
        return std::vector<Action>{{late}};
    }));
    ASSERT_TRUE(open(peer.url("modbus-tcp")));
    master.setTimeout(kShortTimeoutMs);
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(readTwo(bytes), ResponseTimeout);
    ASSERT_EQ(readTwo(bytes), Success);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x01, 0x02, 0xFF, 0xFF}));
}

TEST_F(NetworkLine, AGatewayThatDropsTheConnectionIsAHangUp) {
    TcpPeer peer(gateway([](const TcpRequest&) { return std::vector<Action>{{{}, true}}; }));
    ASSERT_TRUE(open(peer.url("modbus-tcp")));
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(readTwo(bytes), ResponseTimeout);
    EXPECT_TRUE(lineHungUp());
}

// ---- rfc2217:// ----

// The server's side of the Telnet stream: the client's data with 0xFF undoubled, and its
// COM-PORT-OPTION requests (command and value).
struct TelnetServerSide {
    Bytes data;
    std::vector<std::pair<std::uint8_t, Bytes>> requests;
    bool clientWillComPort = false;

    // Takes what is complete; a command cut at the end stays in `pending`.
    void take(Bytes& pending) {
        std::size_t i = 0;
        while (i < pending.size()) {
            if (pending[i] != telnet::kIac) {
                data.push_back(pending[i++]);
                continue;
            }
            if (i + 1 >= pending.size()) break;
            const std::uint8_t verb = pending[i + 1];
            if (verb == telnet::kIac) {
                data.push_back(telnet::kIac);
                i += 2;
            } else if (verb >= telnet::kWill && verb <= telnet::kDont) {
                if (i + 2 >= pending.size()) break;
                if (verb == telnet::kWill && pending[i + 2] == telnet::kComPortOption) clientWillComPort = true;
                i += 3;
            } else if (verb == telnet::kSb) {
                std::size_t end = i + 2;
                Bytes value;
                bool complete = false;
                while (end + 1 < pending.size()) {
                    if (pending[end] == telnet::kIac && pending[end + 1] == telnet::kSe) {
                        complete = true;
                        break;
                    }
                    const bool doubled = pending[end] == telnet::kIac && pending[end + 1] == telnet::kIac;
                    value.push_back(pending[end]);
                    end += doubled ? 2 : 1;
                }
                if (!complete) break;
                if (value.size() >= 2 && value[0] == telnet::kComPortOption)
                    requests.emplace_back(value[1], Bytes(value.begin() + 2, value.end()));
                i = end + 2;
            } else {
                i += 2;
            }
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
};

// A COM port server: agrees to the option, answers each setting with `answerFor` (the value it
// now uses), and answers every RTU request with `answer`, escaped.
Script comPortServer(std::shared_ptr<TelnetServerSide> side, Bytes answer,
                     std::function<Bytes(std::uint8_t, const Bytes&)> answerFor = {}) {
    return [side, answer, answerFor, seen = std::make_shared<std::size_t>(0)](Bytes& pending) {
        std::vector<Action> actions;
        if (pending.empty() && side->requests.empty() && side->data.empty())
            actions.push_back({{telnet::kIac, telnet::kDo, telnet::kComPortOption}});
        side->take(pending);
        for (; *seen < side->requests.size(); ++*seen) {
            const auto& [command, value] = side->requests[*seen];
            const Bytes reply = answerFor ? answerFor(command, value) : value;
            actions.push_back({telnet::comPortRequest(static_cast<telnet::ComPortCommand>(command + 100), reply)});
        }
        while (takeRtuRequest(side->data)) {
            Action escaped;
            telnet::appendEscaped(escaped.send, answer.data(), answer.size());
            actions.push_back(std::move(escaped));
        }
        return actions;
    };
}

TEST_F(NetworkLine, Rfc2217SendsTheLineSettingsAndDoublesFFBothWays) {
    auto side = std::make_shared<TelnetServerSide>();
    TcpPeer peer(comPortServer(side, kReadTwoAnswer));
    ASSERT_TRUE(open(peer.url("rfc2217"), 19200, 1)) << master.port().lastOpenFailure();
    EXPECT_TRUE(side->clientWillComPort);
    using Request = std::pair<std::uint8_t, Bytes>;
    ASSERT_GE(side->requests.size(), 4u);
    EXPECT_EQ(side->requests[0], (Request{1, {0x00, 0x00, 0x4B, 0x00}}));  // 19200 baud
    EXPECT_EQ(side->requests[1], (Request{2, {8}}));                       // 8 data bits
    EXPECT_EQ(side->requests[2], (Request{3, {2}}));                       // odd parity
    EXPECT_EQ(side->requests[3], (Request{4, {1}}));                       // 1 stop bit

    std::array<std::uint8_t, 4> bytes{};
    ASSERT_EQ(readTwo(bytes), Success);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x01, 0x02, 0xFF, 0xFF}));
    // A write of 0xFFFF: each FF of the frame travels doubled and the server sees the frame whole.
    side->data.clear();
    const Bytes write = withCrc({0x01, 0x06, 0x00, 0x40, 0xFF, 0xFF});
    peer.setScript(comPortServer(side, write));
    EXPECT_EQ(master.writeSingleRegister(1, 0x0040, 0xFFFF), Success);
    Bytes onTheWire;
    telnet::appendEscaped(onTheWire, write.data(), write.size());
    const Bytes received = peer.received();
    ASSERT_GE(received.size(), onTheWire.size());
    EXPECT_EQ(Bytes(received.end() - static_cast<std::ptrdiff_t>(onTheWire.size()), received.end()), onTheWire);
    EXPECT_EQ(master.lastResponse(), write);
}

TEST_F(NetworkLine, Rfc2217ServerThatRefusesTheOptionFailsTheOpen) {
    auto side = std::make_shared<TelnetServerSide>();
    TcpPeer peer([side](Bytes& pending) {
        side->take(pending);
        if (!side->clientWillComPort) return std::vector<Action>{};
        return std::vector<Action>{{{telnet::kIac, telnet::kDont, telnet::kComPortOption}}};
    });
    EXPECT_FALSE(open(peer.url("rfc2217")));
    EXPECT_EQ(master.port().lastOpenFailure(), "the server refuses the COM port option (RFC 2217)");
    EXPECT_FALSE(master.isOpen());
}

struct SettingRefusal {
    const char* name;
    std::uint8_t command;
    Bytes serverValue;
    const char* failure;
};

void PrintTo(const SettingRefusal& c, std::ostream* os) { *os << c.name; }

class Rfc2217Refusal : public NetworkLine, public ::testing::WithParamInterface<SettingRefusal> {};

// The server answers a setting with the value it uses; another value than asked is a refusal.
TEST_P(Rfc2217Refusal, ASettingTheServerDidNotTakeFailsTheOpen) {
    auto side = std::make_shared<TelnetServerSide>();
    const SettingRefusal refusal = GetParam();
    TcpPeer peer(comPortServer(side, kReadTwoAnswer, [refusal](std::uint8_t command, const Bytes& value) {
        return command == refusal.command ? refusal.serverValue : value;
    }));
    EXPECT_FALSE(open(peer.url("rfc2217"), 19200, 2));
    EXPECT_EQ(master.port().lastOpenFailure(), refusal.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Rfc2217Refusal,
    ::testing::Values(SettingRefusal{"baud", 1, {0x00, 0x00, 0x25, 0x80}, "the server set the line to 9600 baud, not 19200"},
                      SettingRefusal{"data_bits", 2, {7}, "the server set 7 data bits, not 8"},
                      SettingRefusal{"parity", 3, {1}, "the server set parity none, not even"},
                      SettingRefusal{"stop_bits", 4, {2}, "the server set 2 stop bits, not 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkLine, Rfc2217ToAServerThatSaysNothingFailsAfterTheTimeout) {
    TcpPeer peer([](Bytes& pending) {
        pending.clear();
        return std::vector<Action>{};
    });
    master.setConnectTimeout(200);
    EXPECT_FALSE(open(peer.url("rfc2217")));
    EXPECT_EQ(master.port().lastOpenFailure(), "no RFC 2217 answer within 200 ms (is it a Telnet COM port server?)");
}

TEST_F(NetworkLine, Rfc2217ServerThatClosesWhileSettingUpFailsTheOpen) {
    TcpPeer peer([](Bytes& pending) {
        const bool any = !pending.empty();
        pending.clear();
        return any ? std::vector<Action>{{{}, true}} : std::vector<Action>{};
    });
    EXPECT_FALSE(open(peer.url("rfc2217")));
    EXPECT_EQ(master.port().lastOpenFailure(), "the server closed the connection");
}

}  // namespace
}  // namespace nettest
