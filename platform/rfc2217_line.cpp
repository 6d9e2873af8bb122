/*
 * Carries serial data and line settings over a Telnet connection. Writes escape the data and go
 * out under m_writeMutex; reads pass the raw bytes through the telnet::Stream decoder under
 * m_readMutex and send at once any negotiation replies it produces. Opening resets the decoder and
 * sends its opening requests. applySettings then reads and decodes until the server agrees to the
 * COM port option, sends five requests in one write, and compares the four values the server
 * reports against those asked for. Data that arrives before that is dropped.
 */
#include "platform/rfc2217_line.h"

#include "platform/descriptor_io.h"

#include <algorithm>
#include <chrono>
#include <poll.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using telnet::ComPortCommand;

// Bounds the writes of opening, reply and settings requests; writeAll uses its caller's timeout
// instead.
constexpr int kWriteTimeoutMs = 1000;
// Sent with SetControl together with the settings; its answer is not among those checked.
constexpr std::uint8_t kNoFlowControl = 1;

// The code sent to the server, and expected back, for each parity; a value outside the enumeration
// is sent as None's code.
std::uint8_t parityCode(Parity parity) {
    switch (parity) {
    case Parity::None: return 1;
    case Parity::Odd: return 2;
    case Parity::Even: return 3;
    case Parity::Mark: return 4;
    case Parity::Space: return 5;
    }
    return 1;
}

std::uint8_t stopCode(StopBits stopBits) {
    switch (stopBits) {
    case StopBits::One: return 1;
    case StopBits::Two: return 2;
    case StopBits::OnePointFive: return 3;
    }
    return 1;
}

// Turns a code back into a word for error texts. Index 0 and anything past the table read as "?",
// which is how an empty answer (passed as 0) prints.
const char* parityName(std::uint8_t code) {
    static constexpr const char* kNames[] = {"?", "none", "odd", "even", "mark", "space"};
    return code < std::size(kNames) ? kNames[code] : "?";
}

const char* stopName(std::uint8_t code) {
    static constexpr const char* kNames[] = {"?", "1", "2", "1.5"};
    return code < std::size(kNames) ? kNames[code] : "?";
}

// Most significant byte first: 115200 (0x1C200) goes out as 00 01 C2 00.
std::vector<std::uint8_t> baudBytes(unsigned baud) {
    return {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
            static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
}

// The inverse of baudBytes over at most the first four bytes; fewer bytes give a smaller value,
// none gives 0.
unsigned baudOf(const std::vector<std::uint8_t>& bytes) {
    unsigned baud = 0;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) baud = baud << 8 | bytes[i];
    return baud;
}

}  // namespace

bool Rfc2217Line::open(const std::string& host, std::uint16_t port, int timeoutMs) {
    if (!TcpLine::open(host, port, timeoutMs)) return false;
    // Kept for awaitSettings, whose whole wait it bounds.
    m_timeoutMs = timeoutMs;
    std::vector<std::uint8_t> opening;
    {
        std::lock_guard lock(m_readMutex);
        // A fresh decoder for each connection, so nothing negotiated on an earlier one carries
        // over.
        m_stream = telnet::Stream();
        opening = m_stream.openingRequests();
    }
    // Sent after the read lock is released; sendLocked takes only the write lock.
    if (!sendLocked(opening, kWriteTimeoutMs)) {
        setLastError("the server closed the connection");
        // A failed opening leaves the line closed, so open can be called again.
        TcpLine::close();
        return false;
    }
    return true;
}

void Rfc2217Line::close() { TcpLine::close(); }

bool Rfc2217Line::sendLocked(const std::vector<std::uint8_t>& bytes, int timeoutMs) {
    std::lock_guard lock(m_writeMutex);
    return sendRaw(bytes.data(), bytes.size(), timeoutMs);
}

Rfc2217Line::Received Rfc2217Line::receiveDecoded(std::vector<std::uint8_t>& data, std::size_t rawCapacity) {
    std::uint8_t raw[512];
    // Never more than the 512-byte buffer per call, whatever rawCapacity asks for.
    const ReadResult read = receiveRaw(raw, std::min(rawCapacity, sizeof raw));
    if (read.count > 0) {
        std::vector<std::uint8_t> replies;
        m_stream.feed(raw, read.count, data, replies);
        // Sent at once under the write lock, so a reply goes out between whole requests, never
        // inside one.
        if (!replies.empty()) sendLocked(replies, kWriteTimeoutMs);
    }
    // raw counts stream bytes including commands, so a read that was all negotiation still shows
    // progress while adding no data.
    return {read.count, read.hangup};
}

Rfc2217Line::Received Rfc2217Line::drainDecoded(std::vector<std::uint8_t>& data) {
    Received total;
    for (;;) {
        const Received read = receiveDecoded(data, 512);
        total.raw += read.raw;
        total.hangup = read.hangup;
        // A read that takes nothing ends the loop, as does a hang-up, which the total then
        // carries.
        if (read.hangup || read.raw == 0) return total;
    }
}

ReadResult Rfc2217Line::readAvailable(std::uint8_t* buffer, std::size_t capacity) {
    // Decoding never makes the data longer than the bytes read, so it always fits.
    std::vector<std::uint8_t> data;
    Received read;
    {
        std::lock_guard lock(m_readMutex);
        read = receiveDecoded(data, capacity);
    }
    // Copied after the lock is released; data is local to this call.
    std::copy(data.begin(), data.end(), buffer);
    return {data.size(), read.hangup};
}

bool Rfc2217Line::purge(bool input, bool) {
    // Output is not purged: a call for output alone succeeds without doing anything.
    if (!input) return true;
    std::lock_guard lock(m_readMutex);
    std::vector<std::uint8_t> dropped;
    return !drainDecoded(dropped).hangup;
}

bool Rfc2217Line::writeAll(const std::uint8_t* data, std::size_t length, int timeoutMs) {
    std::vector<std::uint8_t> escaped;
    // Room for a few doubled 0xFF bytes; more simply grow the vector.
    escaped.reserve(length + 8);
    telnet::appendEscaped(escaped, data, length);
    return sendLocked(escaped, timeoutMs);
}

bool Rfc2217Line::applySettings(const SerialSettings& settings) {
    if (!isOpen()) return false;
    if (settings.baud == 0) {
        setLastError("the speed 0 cannot be set");
        return false;
    }
    return awaitSettings(settings);
}

std::optional<std::string> Rfc2217Line::settingsMismatch(const SerialSettings& settings) const {
    // Called only once awaitSettings has seen all four values, so each dereference has a value.
    // The values are checked in order and the first mismatch is the one reported.
    const unsigned baud = baudOf(*m_stream.serverValue(ComPortCommand::SetBaudRate));
    if (baud != settings.baud)
        return "the server set the line to " + std::to_string(baud) + " baud, not " + std::to_string(settings.baud);
    const auto dataBits = m_stream.serverValue(ComPortCommand::SetDataSize);
    if (dataBits->empty() || (*dataBits)[0] != settings.dataBits)
        return "the server set " + std::to_string(dataBits->empty() ? 0 : (*dataBits)[0]) + " data bits, not " +
               std::to_string(settings.dataBits);
    const auto parity = m_stream.serverValue(ComPortCommand::SetParity);
    if (parity->empty() || (*parity)[0] != parityCode(settings.parity))
        return std::string("the server set parity ") + parityName(parity->empty() ? 0 : (*parity)[0]) + ", not " +
               parityName(parityCode(settings.parity));
    const auto stop = m_stream.serverValue(ComPortCommand::SetStopSize);
    if (stop->empty() || (*stop)[0] != stopCode(settings.stopBits))
        return std::string("the server set ") + stopName(stop->empty() ? 0 : (*stop)[0]) + " stop bits, not " +
               stopName(stopCode(settings.stopBits));
    return std::nullopt;
}

// The settings go out once the server has agreed to the option; each answer is the value the
// server now uses, which must be the one asked for.
bool Rfc2217Line::awaitSettings(const SerialSettings& settings) {
    // One deadline for the whole wait, however many reads it takes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    constexpr ComPortCommand kConfirmed[] = {ComPortCommand::SetBaudRate, ComPortCommand::SetDataSize,
                                             ComPortCommand::SetParity, ComPortCommand::SetStopSize};
    bool sent = false;
    for (;;) {
        std::unique_lock lock(m_readMutex);
        // Checked on every pass, so a refusal ends the wait even after the requests went out.
        if (m_stream.comPort() == telnet::Stream::ComPort::Refused) {
            setLastError("the server refuses the COM port option (RFC 2217)");
            return false;
        }
        if (!sent && m_stream.comPort() == telnet::Stream::ComPort::Agreed) {
            // Earlier answers are forgotten first, so only answers to these requests can complete
            // the check.
            m_stream.forgetServerValues();
            std::vector<std::uint8_t> requests;
            // All five requests are joined and go out in one write, so no negotiation reply can
            // fall between them.
            for (const auto& request :
                 {telnet::comPortRequest(ComPortCommand::SetBaudRate, baudBytes(settings.baud)),
                  telnet::comPortRequest(ComPortCommand::SetDataSize, {static_cast<std::uint8_t>(settings.dataBits)}),
                  telnet::comPortRequest(ComPortCommand::SetParity, {parityCode(settings.parity)}),
                  telnet::comPortRequest(ComPortCommand::SetStopSize, {stopCode(settings.stopBits)}),
                  telnet::comPortRequest(ComPortCommand::SetControl, {kNoFlowControl})})
                requests.insert(requests.end(), request.begin(), request.end());
            if (!sendLocked(requests, kWriteTimeoutMs)) {
                setLastError("the server closed the connection");
                return false;
            }
            sent = true;
        }
        if (sent) {
            bool all = true;
            // SetControl's answer is not awaited; only the four settings in kConfirmed must have
            // arrived.
            for (ComPortCommand command : kConfirmed) all = all && m_stream.serverValue(command).has_value();
            if (all) {
                if (const auto mismatch = settingsMismatch(settings)) {
                    setLastError(*mismatch);
                    return false;
                }
                return true;
            }
        }
        // The read lock is released while waiting, so readAvailable and purge on other threads are
        // not held up by it.
        lock.unlock();
        const int left = remainingMs(deadline);
        // A deadline already passed counts as a time-out without waiting.
        const WaitResult waited = left > 0 ? waitReadable(left) : WaitResult::Timeout;
        if (waited == WaitResult::Timeout) {
            // The text tells a server that never agreed to the option apart from one that agreed
            // but did not answer every setting.
            setLastError(sent ? "the server did not confirm the line settings within " + std::to_string(m_timeoutMs) + " ms"
                              : "no RFC 2217 answer within " + std::to_string(m_timeoutMs) +
                                    " ms (is it a Telnet COM port server?)");
            return false;
        }
        lock.lock();
        std::vector<std::uint8_t> dropped;  // data before the line is set up belongs to no request
        // Draining answers the negotiation and updates the stream's state, which the next pass
        // checks from the top; a hang-up seen by the drain or by the wait ends the attempt.
        if (drainDecoded(dropped).hangup || waited == WaitResult::Hangup || waited == WaitResult::Error) {
            // A refusal that came just before the close says more than the close.
            if (m_stream.comPort() == telnet::Stream::ComPort::Refused) continue;
            setLastError("the server closed the connection");
            return false;
        }
    }
}

}  // namespace platform
