#include "modbus/modbus_rtu.h"

#include "modbus/answer_check.h"
#include "modbus/crc16.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>

namespace {

constexpr std::uint8_t kReadHoldingRegisters = 0x03;
constexpr std::uint8_t kWriteSingleRegister = 0x06;
constexpr std::uint8_t kWriteMultipleRegisters = 0x10;
constexpr std::uint8_t kEncapsulatedInterface = 0x2B;
constexpr std::uint8_t kReadDeviceIdentification = 0x0E;
constexpr int kWriteWaitMs = 20;

std::uint16_t bigEndianWord(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]); }

void putBigEndianWord(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Waits on the wake descriptor alone, for a receive thread whose line has hung up.
void waitForWake(int wakeFd) {
    pollfd wake{wakeFd, POLLIN, 0};
    ::poll(&wake, 1, -1);
}

}  // namespace

CModbusRtu::CModbusRtu() = default;

CModbusRtu::~CModbusRtu() { close(); }

std::uint16_t CModbusRtu::crc16(const std::uint8_t* data, std::size_t n, std::uint8_t* firstBytes,
                                std::uint8_t* secondBytes) {
    return modbusCrc16(data, n, firstBytes, secondBytes);
}

bool CModbusRtu::checkFrame(unsigned address, const std::uint8_t* buffer, std::size_t length) {
    return modbusCheckFrame(address, buffer, length);
}

bool CModbusRtu::open(unsigned portNumber, const std::string& settings) {
    std::lock_guard transaction(m_transactionLock);
    if (!m_receiveWake.valid() || !m_port.open(portNumber, settings)) return false;
    platform::LineDevice& device = m_port.device();
    // Pseudo-terminals and network lines have no RTS line; the port works without it. In RS-485
    // mode the kernel drives RTS around each frame, and raising it would keep the bus taken.
    if (!m_port.rs485()) device.raiseRts();
    device.purge(true, false);
    m_framing = m_port.lineKind() == platform::LineKind::ModbusTcp ? Framing::Tcp : Framing::Rtu;
    m_stop = false;
    m_hungUp = false;
    m_receiveWake.drain();
    m_receivePoller = std::make_unique<platform::Poller>();
    if (!m_receivePoller->add(m_receiveWake.fd(), EPOLLIN) || !m_receivePoller->add(device.fd(), EPOLLIN)) {
        m_port.close();
        return false;
    }
    m_receiveThread = std::thread([this] { receiveThread(); });
    return true;
}

void CModbusRtu::close() {
    // Taking the transaction lock lets a transaction of another thread finish before the device
    // goes away, so it can never write to a descriptor that has been closed (or reused).
    std::lock_guard transaction(m_transactionLock);
    if (m_receiveThread.joinable()) {
        m_stop = true;
        m_receiveWake.signal();
        m_receiveThread.join();
        m_receiveWake.drain();
    }
    m_port.close();
}

std::vector<std::uint8_t> CModbusRtu::lastRequest() const {
    std::lock_guard lock(m_bufferMutex);
    return {m_requestCopy.begin(), m_requestCopy.begin() + m_requestLength};
}

std::vector<std::uint8_t> CModbusRtu::lastResponse() const {
    std::lock_guard lock(m_bufferMutex);
    return {m_receiveBuffer.begin(), m_receiveBuffer.begin() + m_receiveCount};
}

// The receive thread blocks until the line has bytes or it is told to stop; it never spins, not
// even after the other end has hung up (the line then leaves its set for good).
void CModbusRtu::receiveThread() {
    while (!m_stop) {
        platform::Poller::Ready ready[2];
        const int count = m_receivePoller->wait(ready, 2, -1);
        if (count < 0) {
            waitForWake(m_receiveWake.fd());  // the set itself failed: wait for close only
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (ready[i].fd == m_receiveWake.fd()) {
                m_receiveWake.drain();
            } else {
                // Bytes still queued when the line hangs up are an answer too: read them first.
                if (ready[i].events & EPOLLIN) receiveAvailable(Reader::ReceiveThread);
                if (ready[i].events & (EPOLLHUP | EPOLLERR)) markHungUp();
            }
        }
    }
}

// The line is gone for good: it leaves the receive thread's set (a hung-up line is always
// ready, so keeping it would spin) and a waiting transaction is woken.
void CModbusRtu::markHungUp() {
    m_receivePoller->remove(m_port.device().fd());
    m_hungUp = true;
    m_responseWake.signal();
}

void CModbusRtu::setLineErrorSource(LineErrorSource source) {
    std::lock_guard lock(m_bufferMutex);
    m_lineErrorSource = std::move(source);
}

platform::LineErrors CModbusRtu::takeLineErrors() {
    return m_lineErrorSource ? m_lineErrorSource() : m_port.device().takeLineErrors();
}

void CModbusRtu::receiveAvailable(Reader reader) {
    platform::LineDevice& device = m_port.device();
    std::lock_guard lock(m_bufferMutex);
    if (takeLineErrors().any()) {
        // A frame with a line error cannot be trusted: drop what is queued and what came of the
        // frame before (bytes read just before their error was counted), so that the next answer
        // starts a frame of its own. A frame already complete stays for its transaction.
        device.purge(true, false);
        if (!m_responseReady) m_receiveCount = 0;
        return;
    }
    const bool tcp = m_framing == Framing::Tcp;
    const unsigned capacity = tcp ? kReceiveCapacity : kBufferSize;
    const unsigned room = capacity > m_receiveCount ? capacity - m_receiveCount : 0;
    std::uint8_t chunk[kReceiveCapacity];
    // A Modbus TCP stream is read no further than the buffer holds, so the answer after a dropped
    // one stays whole; a full buffer still reads (and drops) what comes, so the line never stays ready.
    const platform::ReadResult read = device.readAvailable(chunk, tcp && room > 0 ? room : kBufferSize);
    if (read.hangup) {
        markHungUp();
        return;
    }
    if (read.count == 0) return;
    const unsigned appended = std::min(static_cast<unsigned>(read.count), room);
    std::memcpy(m_receiveBuffer.data() + m_receiveCount, chunk, appended);
    m_receiveCount += appended;
    if (tcp) {
        if (!m_responseReady && takeTcpAnswer()) {
            m_responseReady = true;
            if (reader == Reader::ReceiveThread) m_responseWake.signal();
        }
        return;
    }
    // The frame is judged after every piece, without asking the line how much is still queued:
    // the length its own first bytes give and a CRC over everything received decide. A frame with
    // bytes beyond that length fails the CRC until its last byte is in, and then the answer check.
    m_expectedLength = expectedAnswerLength(m_receiveBuffer.data(), m_receiveCount, m_expectedLength);
    if (m_receiveCount >= m_expectedLength && checkFrame(m_expectedAddress, m_receiveBuffer.data(), m_receiveCount)) {
        m_responseReady = true;
        if (reader == Reader::ReceiveThread) m_responseWake.signal();  // the waiting caller sleeps in poll
    }
}

bool CModbusRtu::takeTcpAnswer() {
    for (;;) {
        const modbus_tcp::Judgement judged =
            modbus_tcp::judgeStream(m_receiveBuffer.data(), m_receiveCount, m_expectedTransaction);
        switch (judged.kind) {
        case modbus_tcp::Judgement::Incomplete: return false;
        case modbus_tcp::Judgement::Answer: m_answerLength = static_cast<unsigned>(judged.length); return true;
        case modbus_tcp::Judgement::Stale:
            // The late answer to a request that timed out: the real one may follow it.
            m_receiveCount -= static_cast<unsigned>(judged.length);
            std::memmove(m_receiveBuffer.data(), m_receiveBuffer.data() + judged.length, m_receiveCount);
            break;
        }
    }
}

// Waits for the response event, reading the line meanwhile; on success `response` holds the
// bytes received up to the moment the frame was complete (on Modbus TCP, the answer's ADU).
ModbusResult CModbusRtu::awaitResponse(std::vector<std::uint8_t>& response) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs.load());
    platform::LineDevice& device = m_port.device();
    while (true) {
        {
            std::lock_guard lock(m_bufferMutex);
            if (m_responseReady) {
                m_responseReady = false;
                const unsigned length = m_framing == Framing::Tcp ? m_answerLength : m_receiveCount;
                response.assign(m_receiveBuffer.begin(), m_receiveBuffer.begin() + length);
                return Success;
            }
        }
        if (m_hungUp) return ResponseTimeout;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ResponseTimeout;
        pollfd fds[2] = {{device.fd(), POLLIN, 0}, {m_responseWake.fd(), POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left)) <= 0) continue;
        if (fds[1].revents & POLLIN) m_responseWake.drain();
        if (fds[0].revents & POLLIN) receiveAvailable(Reader::Caller);
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) markHungUp();
    }
}

ModbusResult CModbusRtu::transact(int address, const std::uint8_t* pdu, std::size_t pduLength,
                                  std::vector<std::uint8_t>& response) {
    FrameObserver observer;
    {
        std::lock_guard lock(m_observerMutex);
        observer = m_frameObserver;
    }
    if (!observer) return transactLocked(address, pdu, pduLength, response, nullptr);
    FrameExchange exchange;
    exchange.result = transactLocked(address, pdu, pduLength, response, &exchange);
    if (exchange.result != PortNotOpen) {
        observer(exchange);  // after the transaction lock is released: a slow log delays no one else
    }
    return exchange.result;
}

// The request as the line carries it: address, PDU and CRC, or (Modbus TCP) the MBAP header of
// a new transaction and the PDU. With the transaction lock held.
std::size_t CModbusRtu::buildRequest(std::uint8_t slave, const std::uint8_t* pdu, std::size_t pduLength,
                                     std::uint8_t* frame) {
    if (m_framing == Framing::Tcp) return modbus_tcp::buildRequest(++m_transactionId, slave, pdu, pduLength, frame);
    frame[0] = slave;
    std::memcpy(frame + 1, pdu, pduLength);
    appendModbusCrc(frame, pduLength + 1);
    return pduLength + 3;
}

ModbusResult CModbusRtu::transactLocked(int address, const std::uint8_t* pdu, std::size_t pduLength,
                                        std::vector<std::uint8_t>& response, FrameExchange* exchange) {
    std::lock_guard transaction(m_transactionLock);
    if (!isOpen()) return PortNotOpen;  // closed while this thread waited for the lock
    const std::uint8_t slave = static_cast<std::uint8_t>(address & 0xFF);
    std::uint8_t frame[kMaxFrameLength];
    const std::size_t length = buildRequest(slave, pdu, pduLength, frame);

    platform::LineDevice& device = m_port.device();
    {
        std::lock_guard lock(m_bufferMutex);
        // Bytes still queued (a late answer to an earlier request) must not pass as this answer,
        // and line errors they caused must not make the receive side drop the real answer.
        if (device.inputQueueCount() != 0) device.purge(true, false);
        if (takeLineErrors().any()) device.purge(false, true);
        m_receiveCount = 0;
        m_expectedLength = kShortestAnswer;
        m_expectedAddress = slave;
        m_expectedTransaction = m_transactionId;
        m_answerLength = 0;
        std::memcpy(m_requestCopy.data(), frame, length);
        m_requestLength = static_cast<unsigned>(length);
        // Reset under the buffer lock: nothing can set it for stale bytes now.
        m_responseReady = false;
    }
    if (m_hungUp) return ResponseTimeout;
    // The transaction reads its own answer (one thread hand-over less per answer): the receive
    // thread's set stops waiting for input, which does not wake it, and takes the line back after.
    m_receivePoller->modify(device.fd(), 0);
    if (exchange) {
        exchange->request.assign(frame, frame + length);
        exchange->sent = std::chrono::system_clock::now();
    }
    device.writeAll(frame, length, kWriteWaitMs);  // a failed write ends by time-out, as on the line
    const ModbusResult waited = awaitResponse(response);
    if (exchange) {
        exchange->answered = std::chrono::system_clock::now();
        // After a time-out, what did come (a cut or garbled answer) is what a log must show.
        if (waited == Success) {
            exchange->answer = response;
        } else {
            std::lock_guard lock(m_bufferMutex);
            exchange->answer.assign(m_receiveBuffer.begin(), m_receiveBuffer.begin() + m_receiveCount);
        }
    }
    m_receivePoller->modify(device.fd(), EPOLLIN);  // fails harmlessly once the line has hung up
    if (waited != Success) return waited;
    if (m_framing == Framing::Tcp) {
        const ModbusResult result =
            modbus_tcp::checkAnswer(m_transactionId, slave, pdu, pduLength, response.data(), response.size());
        // The decoders read the answer as an RTU frame.
        if (result == Success) response = modbus_tcp::toRtuFrame(response.data(), response.size());
        return result;
    }
    // The receive side took the frame as complete only with this slave's address and a good CRC.
    return checkAnswer(slave, pdu, pduLength, response.data(), response.size());
}

void CModbusRtu::setFrameObserver(FrameObserver observer) {
    std::lock_guard lock(m_observerMutex);
    m_frameObserver = std::move(observer);
}

ModbusResult CModbusRtu::readHoldingRegisters(int address, std::uint16_t startRegister, std::uint16_t count,
                                              std::uint8_t* buffer, unsigned* byteCapacity) {
    if (!isOpen()) return PortNotOpen;
    std::uint8_t pdu[5] = {kReadHoldingRegisters};
    putBigEndianWord(pdu + 1, startRegister);
    putBigEndianWord(pdu + 3, count);
    std::vector<std::uint8_t> response;
    const ModbusResult result = transact(address, pdu, sizeof pdu, response);
    if (result != Success) return result;
    const unsigned byteCount = response[2];
    if (buffer && byteCapacity) {
        const unsigned copied = std::min(*byteCapacity, byteCount);
        std::memcpy(buffer, response.data() + 3, copied);
        *byteCapacity = copied;
    }
    return Success;
}

ModbusResult CModbusRtu::writeSingleRegister(int address, std::uint16_t registerAddress, std::uint16_t value,
                                             std::uint16_t* echoRegister, std::uint16_t* echoValue) {
    if (!isOpen()) return PortNotOpen;
    std::uint8_t pdu[5] = {kWriteSingleRegister};
    putBigEndianWord(pdu + 1, registerAddress);
    putBigEndianWord(pdu + 3, value);
    std::vector<std::uint8_t> response;
    const ModbusResult result = transact(address, pdu, sizeof pdu, response);
    if (result != Success) return result;
    if (echoRegister) *echoRegister = bigEndianWord(response.data() + 2);
    if (echoValue) *echoValue = bigEndianWord(response.data() + 4);
    return Success;
}

ModbusResult CModbusRtu::writeMultipleRegisters(int address, std::uint16_t startRegister, const std::uint16_t* data,
                                                unsigned count, std::uint16_t* echoStart, std::uint16_t* echoCount) {
    if (!isOpen()) return PortNotOpen;
    if (count > kMaxWriteRegisters || data == nullptr) return RequestTooLong;
    std::uint8_t pdu[kMaxRequestLength] = {kWriteMultipleRegisters};
    putBigEndianWord(pdu + 1, startRegister);
    putBigEndianWord(pdu + 3, static_cast<std::uint16_t>(count));
    pdu[5] = static_cast<std::uint8_t>(2 * count);
    for (unsigned i = 0; i < count; ++i) putBigEndianWord(pdu + 6 + 2 * i, data[i]);
    std::vector<std::uint8_t> response;
    const ModbusResult result = transact(address, pdu, 6 + 2 * count, response);
    if (result != Success) return result;
    if (echoStart) *echoStart = bigEndianWord(response.data() + 2);
    if (echoCount) *echoCount = bigEndianWord(response.data() + 4);
    return Success;
}

ModbusResult CModbusRtu::readDeviceIdentification(int address, std::uint8_t readDeviceIdCode, std::uint8_t objectId,
                                                  std::uint8_t* buffer, unsigned* byteCapacity) {
    if (!isOpen()) return PortNotOpen;
    const std::uint8_t pdu[4] = {kEncapsulatedInterface, kReadDeviceIdentification, readDeviceIdCode, objectId};
    std::vector<std::uint8_t> response;
    const ModbusResult result = transact(address, pdu, sizeof pdu, response);
    if (result != Success) return result;
    if (buffer && byteCapacity) {
        const unsigned available = response.size() >= 7 ? static_cast<unsigned>(response.size() - 7) : 0;
        const unsigned copied = std::min(*byteCapacity, available);
        if (copied > 0) std::memcpy(buffer, response.data() + 5, copied);
        *byteCapacity = copied;
    }
    return Success;
}
