/*
 * Encodes and decodes the Telnet stream of a COM port server. appendEscaped and comPortRequest
 * build the outgoing bytes. Stream::feed walks incoming bytes through a state machine whose state
 * lasts between calls, splitting data from commands. It passes WILL/WONT/DO/DONT to negotiate,
 * which tracks each option per side in two 256-entry tables and writes answers to the caller's
 * reply buffer. Complete subnegotiations go to finishSubnegotiation, which keeps the server's COM
 * port replies for serverValue until forgetServerValues clears them. openingRequests should be
 * sent first, so that the server's agreement to our requests draws no further reply.
 */
#include "platform/telnet_codec.h"

namespace platform::telnet {
namespace {

// A subnegotiation longer than any COM port reply is cut; its end is still found.
constexpr std::size_t kMaxSubnegotiation = 64;

bool weDo(std::uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}

// The COM port option is not among these, so a server offering WILL COM-PORT-OPTION is answered
// DONT.
bool theyMayDo(std::uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void command(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
    out.insert(out.end(), {kIac, verb, option});
}

}  // namespace

void appendEscaped(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(data[i]);
        if (data[i] == kIac) out.push_back(kIac);
    }
}

std::vector<std::uint8_t> comPortRequest(ComPortCommand request, const std::vector<std::uint8_t>& value) {
    // The command byte goes out unescaped, since every command code is below 0xFF; only the value
    // is escaped.
    std::vector<std::uint8_t> out{kIac, kSb, kComPortOption, static_cast<std::uint8_t>(request)};
    appendEscaped(out, value.data(), value.size());
    out.insert(out.end(), {kIac, kSe});
    return out;
}

std::vector<std::uint8_t> Stream::openingRequests() {
    std::vector<std::uint8_t> out;
    for (std::uint8_t option : {kBinary, kSuppressGoAhead, kComPortOption}) {
        // Marking Requested lets negotiate turn the server's DO or WILL answer into On without
        // replying again.
        m_ours[option] = Side::Requested;
        command(out, kWill, option);
    }
    for (std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        m_theirs[option] = Side::Requested;
        command(out, kDo, option);
    }
    return out;
}

void Stream::feed(const std::uint8_t* bytes, std::size_t length, std::vector<std::uint8_t>& data,
                  std::vector<std::uint8_t>& replies) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = bytes[i];
        switch (m_state) {
        case State::Data:
            if (byte == kIac)
                m_state = State::Iac;
            else
                data.push_back(byte);
            break;
        case State::Iac:
            if (byte == kIac) {
                data.push_back(kIac);  // an escaped data byte
                m_state = State::Data;
            } else if (byte >= kWill && byte <= kDont) {
                m_verb = byte;
                m_state = State::Verb;
            } else if (byte == kSb) {
                m_subnegotiation.clear();
                m_state = State::Subnegotiation;
            } else {
                // The command byte is consumed and ignored, and parsing goes back to data.
                m_state = State::Data;  // NOP, go-ahead, break …: nothing for a Modbus line
            }
            break;
        case State::Verb:
            negotiate(m_verb, byte, replies);
            m_state = State::Data;
            break;
        case State::Subnegotiation:
            if (byte == kIac)
                m_state = State::SubnegotiationIac;
            else if (m_subnegotiation.size() < kMaxSubnegotiation)
                m_subnegotiation.push_back(byte);
            break;
        case State::SubnegotiationIac:
            if (byte == kSe) {
                finishSubnegotiation();
                m_state = State::Data;
            } else {
                // IAC IAC is a 0xFF of the value; anything else is not allowed here and is kept
                // as it came, as the least harmful reading.
                if (m_subnegotiation.size() < kMaxSubnegotiation) m_subnegotiation.push_back(byte);
                m_state = State::Subnegotiation;
            }
            break;
        }
    }
}

// Each side answers a request only when it changes that side's state, so two ends never keep
// answering each other (RFC 854's rule against negotiation loops).
void Stream::negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& replies) {
    Side& ours = m_ours[option];
    Side& theirs = m_theirs[option];
    switch (verb) {
    case kDo:
        if (!weDo(option)) {
            command(replies, kWont, option);
        } else if (ours != Side::On) {
            // A DO answering our own WILL (Requested) just becomes On. Only an unasked DO (Off)
            // needs a WILL back.
            if (ours == Side::Off) command(replies, kWill, option);
            ours = Side::On;
        }
        // Every DO of the COM port option counts as agreement, including one that repeats an
        // earlier DO.
        if (option == kComPortOption) m_comPort = ComPort::Agreed;
        break;
    case kDont:
        if (ours == Side::On) command(replies, kWont, option);
        ours = Side::Off;
        if (option == kComPortOption) m_comPort = ComPort::Refused;
        break;
    case kWill:
        if (!theyMayDo(option)) {
            command(replies, kDont, option);
        } else if (theirs != Side::On) {
            if (theirs == Side::Off) command(replies, kDo, option);
            theirs = Side::On;
        }
        break;
    case kWont:
        if (theirs == Side::On) command(replies, kDont, option);
        theirs = Side::Off;
        break;
    default: break;
    }
}

void Stream::finishSubnegotiation() {
    // At least the option byte and a reply code are needed; subnegotiations of other options are
    // ignored.
    if (m_subnegotiation.size() < 2 || m_subnegotiation[0] != kComPortOption) return;
    const std::uint8_t code = m_subnegotiation[1];
    if (code < kServerReplyOffset) return;
    // A reply code of 101 (SetBaudRate + 100) lands in slot 1. Codes below 100 or above 115 are
    // dropped, because there are only 16 slots.
    const std::size_t index = code - kServerReplyOffset;
    if (index >= m_serverValues.size()) return;
    m_serverValues[index] =
        std::vector<std::uint8_t>(m_subnegotiation.begin() + 2, m_subnegotiation.end());
}

std::optional<std::vector<std::uint8_t>> Stream::serverValue(ComPortCommand request) const {
    const auto index = static_cast<std::size_t>(request);
    // Every ComPortCommand value, PurgeData's 12 the largest, fits in the 16 slots; the range
    // check still guards the cast.
    return index < m_serverValues.size() ? m_serverValues[index] : std::nullopt;
}

void Stream::forgetServerValues() {
    for (auto& value : m_serverValues) value.reset();
}

}  // namespace platform::telnet
