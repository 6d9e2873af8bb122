#pragma once
// The Telnet byte stream of a COM port server (RFC 854 with the COM-PORT-OPTION of RFC 2217):
// data bytes with 0xFF (IAC) doubled, option negotiation, and the subnegotiations that set the
// server's serial line and report what it made of the request. Pure: the bytes to send back are
// handed to the caller, so every rule is tested without a connection.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPortOption = 44;

// COM-PORT-OPTION commands as the client sends them; the server answers each with the code + 100.
enum class ComPortCommand : std::uint8_t {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    PurgeData = 12,
};
inline constexpr std::uint8_t kServerReplyOffset = 100;

// Appends data with every 0xFF doubled, as the stream carries it.
void appendEscaped(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t length);
// IAC SB COM-PORT-OPTION command value… IAC SE, the value escaped.
std::vector<std::uint8_t> comPortRequest(ComPortCommand command, const std::vector<std::uint8_t>& value);

class Stream {
public:
    enum class ComPort { Pending, Agreed, Refused };

    // What the client says first: it will do binary transmission, suppress go-ahead and the
    // COM port option, and asks the server to send binary and suppress go-ahead.
    std::vector<std::uint8_t> openingRequests();

    // Takes bytes from the server: data goes to `data`, answers the negotiation needs go to
    // `replies` (to be sent in order). A command split across calls is completed by the next.
    void feed(const std::uint8_t* bytes, std::size_t length, std::vector<std::uint8_t>& data,
              std::vector<std::uint8_t>& replies);

    // Whether the server agreed to the COM port option (DO), refused it (DONT), or has not said.
    ComPort comPort() const { return m_comPort; }
    // The value the server last reported for a command (its reply to a setting), if any since
    // forgetServerValues().
    std::optional<std::vector<std::uint8_t>> serverValue(ComPortCommand command) const;
    void forgetServerValues();

private:
    enum class State { Data, Iac, Verb, Subnegotiation, SubnegotiationIac };
    enum class Side : std::uint8_t { Off, Requested, On };

    void negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& replies);
    void finishSubnegotiation();

    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    std::vector<std::uint8_t> m_subnegotiation;
    std::array<Side, 256> m_ours{};    // options we do (WILL)
    std::array<Side, 256> m_theirs{};  // options the server does (DO)
    ComPort m_comPort = ComPort::Pending;
    std::array<std::optional<std::vector<std::uint8_t>>, 16> m_serverValues;
};

}  // namespace platform::telnet
