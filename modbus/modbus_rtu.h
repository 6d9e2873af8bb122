#pragma once
// The generic Modbus RTU master: one serial port, a receive thread that recognises the end of a
// response, and synchronous transactions serialised by a transaction lock. The port's line may
// also be a TCP stream: to a serial server it carries the same RTU frames, to a Modbus TCP
// gateway the requests and answers are framed with the MBAP header instead of address and CRC.
#include "modbus/modbus_result.h"
#include "modbus/tcp_framing.h"
#include "platform/poller.h"
#include "platform/wake_fd.h"
#include "serial/comm_port.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CModbusRtu {
public:
    static constexpr unsigned kBufferSize = 256;
    static constexpr unsigned kMaxRequestLength = 64;
    static constexpr unsigned kMaxWriteRegisters = 27;  // 2n + 9 <= 64

    CModbusRtu();
    virtual ~CModbusRtu();
    CModbusRtu(const CModbusRtu&) = delete;
    CModbusRtu& operator=(const CModbusRtu&) = delete;

    bool open(unsigned portNumber, const std::string& settings);
    void close();
    bool isOpen() const { return m_port.isOpen(); }
    // For the opens that follow (CCommPort): the kernel's RS-485 mode on a local device, and how
    // long a connection to a network line may take.
    void setRs485(bool enabled) { m_port.setRs485(enabled); }
    void setConnectTimeout(int milliseconds) { m_port.setConnectTimeout(milliseconds); }
    void setTimeout(unsigned milliseconds) { m_timeoutMs = milliseconds; }
    unsigned timeout() const { return m_timeoutMs; }

    // Copies of the last request as sent and of the bytes received for the last transaction (on
    // a Modbus TCP line, the ADUs with their MBAP headers). They keep their contents after a
    // transaction and after close.
    std::vector<std::uint8_t> lastRequest() const;
    std::vector<std::uint8_t> lastResponse() const;

    static std::uint16_t crc16(const std::uint8_t* data, std::size_t n, std::uint8_t* firstBytes = nullptr,
                               std::uint8_t* secondBytes = nullptr);
    static bool checkFrame(unsigned address, const std::uint8_t* buffer, std::size_t length);

    // Function 03. On success copies min(*byteCapacity, byte count) data bytes, exactly as on the
    // wire, and sets *byteCapacity to the number copied.
    ModbusResult readHoldingRegisters(int address, std::uint16_t startRegister, std::uint16_t count,
                                      std::uint8_t* buffer, unsigned* byteCapacity);
    // Function 06; the echo outputs may be null.
    ModbusResult writeSingleRegister(int address, std::uint16_t registerAddress, std::uint16_t value,
                                     std::uint16_t* echoRegister = nullptr, std::uint16_t* echoValue = nullptr);
    // Function 16 of count host-order words (at most 27).
    ModbusResult writeMultipleRegisters(int address, std::uint16_t startRegister, const std::uint16_t* data,
                                        unsigned count, std::uint16_t* echoStart = nullptr,
                                        std::uint16_t* echoCount = nullptr);
    // Function 0x2B / MEI 0x0E. On success copies the payload from the response's sixth byte on
    // (without the CRC), at most *byteCapacity bytes, and sets *byteCapacity to the number copied.
    ModbusResult readDeviceIdentification(int address, std::uint8_t readDeviceIdCode, std::uint8_t objectId,
                                          std::uint8_t* buffer, unsigned* byteCapacity);

    // For reading the port's state; opening and closing go through open() and close().
    const CCommPort& port() const { return m_port; }

    // Where the receive path learns of the line errors (frame, parity, overrun, break) counted
    // since it last asked: by default the device's kernel counters (TIOCGICOUNT), which
    // pseudo-terminals do not have. A test injects errors through it. An empty source restores
    // the default. Called with the receive buffer's lock held, from the receive thread or a
    // transaction.
    using LineErrorSource = std::function<platform::LineErrors()>;
    void setLineErrorSource(LineErrorSource source);

    // One transaction as it travelled: the request frame, the bytes received for it (empty when
    // nothing came), the result, and when the request was sent and the wait ended.
    struct FrameExchange {
        std::vector<std::uint8_t> request;
        std::vector<std::uint8_t> answer;
        ModbusResult result = Success;
        std::chrono::system_clock::time_point sent;
        std::chrono::system_clock::time_point answered;
    };
    // Called after every transaction that reached the line, on the transaction's thread, after
    // its lock is released (a frame log; an empty function removes it).
    using FrameObserver = std::function<void(const FrameExchange&)>;
    void setFrameObserver(FrameObserver observer);

private:
    ModbusResult transact(int address, const std::uint8_t* pdu, std::size_t pduLength,
                          std::vector<std::uint8_t>& response);
    ModbusResult transactLocked(int address, const std::uint8_t* pdu, std::size_t pduLength,
                                std::vector<std::uint8_t>& response, FrameExchange* exchange);
    ModbusResult awaitResponse(std::vector<std::uint8_t>& response);
    void receiveThread();
    enum class Reader { ReceiveThread, Caller };
    void receiveAvailable(Reader reader);
    void markHungUp();
    platform::LineErrors takeLineErrors();  // with m_bufferMutex held
    // The Modbus TCP answer in the receive buffer, past answers of earlier transactions dropped.
    // With m_bufferMutex held; true when an answer is there to judge.
    bool takeTcpAnswer();
    std::size_t buildRequest(std::uint8_t slave, const std::uint8_t* pdu, std::size_t pduLength, std::uint8_t* frame);

    enum class Framing { Rtu, Tcp };
    // The longest request on the line: an RTU frame of kMaxRequestLength, or its PDU with the MBAP header.
    static constexpr unsigned kMaxFrameLength = kMaxRequestLength + 4;
    // Room for the longest answer: an RTU frame (kBufferSize) or a Modbus TCP ADU.
    static constexpr unsigned kReceiveCapacity = modbus_tcp::kMaxAduLength;
    static_assert(kReceiveCapacity >= kBufferSize);

    CCommPort m_port{true};
    std::atomic<Framing> m_framing{Framing::Rtu};  // set by open
    std::uint16_t m_transactionId = 0;  // the last one sent; under m_transactionLock
    std::atomic<unsigned> m_timeoutMs{500};

    // Receive buffer, request copy and the counters the receive thread shares with a
    // transaction; guarded by m_bufferMutex (held only for short copies, never while waiting).
    mutable std::mutex m_bufferMutex;
    std::array<std::uint8_t, kReceiveCapacity> m_receiveBuffer{};
    std::array<std::uint8_t, kBufferSize> m_requestCopy{};
    unsigned m_receiveCount = 0;
    unsigned m_requestLength = 0;
    unsigned m_expectedAddress = 0;
    std::uint16_t m_expectedTransaction = 0;  // Modbus TCP: the transaction id of the request
    unsigned m_answerLength = 0;              // Modbus TCP: the answer's bytes at the buffer's front
    static constexpr unsigned kShortestAnswer = 3;  // until the answer's first bytes tell its length
    unsigned m_expectedLength = kShortestAnswer;
    // The response event: set when the bytes received form a complete frame for the expected
    // address (auto-reset: the waiting transaction consumes it). m_responseWake wakes that wait.
    bool m_responseReady = false;
    platform::WakeFd m_responseWake;
    LineErrorSource m_lineErrorSource;  // guarded by m_bufferMutex
    std::mutex m_observerMutex;
    FrameObserver m_frameObserver;  // guarded by m_observerMutex

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hungUp{false};
    platform::WakeFd m_receiveWake;
    // What the receive thread waits on: its wake-up and, between transactions, the line.
    std::unique_ptr<platform::Poller> m_receivePoller;
    std::thread m_receiveThread;
    std::mutex m_transactionLock;
};
