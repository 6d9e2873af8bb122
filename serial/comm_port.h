#pragma once
// The program's serial port: opens COMn (resolved to a device name) with a "9600,e,8,1" setting
// and runs a comm-event watcher thread beside the Modbus receive thread. The name is a local
// serial device's path or a line over TCP (platform/line_name.h); either way the Modbus layer
// reads and writes the line itself, and this class neither frames nor buffers data.
#include "platform/line_name.h"
#include "platform/rfc2217_line.h"
#include "platform/serial_device.h"
#include "platform/tcp_line.h"
#include "platform/wake_fd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Comm events the watcher reports, with the Win32 bit values the event mask is written in.
enum CommEvent : std::uint32_t {
    EvRxChar = 0x0001,
    EvRxFlag = 0x0002,
    EvTxEmpty = 0x0004,
    EvCts = 0x0008,
    EvDsr = 0x0010,
    EvRlsd = 0x0020,
    EvBreak = 0x0040,
    EvErr = 0x0080,
    EvRing = 0x0100,
};

// Notification a handler passes on (the window message of the original design):
// port number and a parameter (modem line state, error flags).
enum class CommNotification { Receive, Dsr, Cts, Break, TxEmpty, Error, Ring, Rlsd };
using CommNotificationSink = std::function<void(CommNotification, unsigned portNumber, std::uint32_t param)>;

// Where the port class sends a message it would have shown in a message box (the watcher's
// failure). The windows install a message box; the default writes to standard error.
using CommMessageSink = std::function<void(const std::string& caption, const std::string& text)>;
void setCommMessageSink(CommMessageSink sink);
void showCommMessage(const std::string& caption, const std::string& text);

class CCommPort {
public:
    static constexpr std::uint32_t kDefaultEventMask = 0x1FD;  // every event but EV_RXFLAG

    explicit CCommPort(bool autoStartWatcher = true);
    virtual ~CCommPort();
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    // Opens COM<portNumber> (1..1024) and applies the settings string (to a serial server too,
    // through RFC 2217); false leaves it closed.
    bool open(unsigned portNumber, const std::string& settings);
    // Why the last open failed, as an errno value (0 after a success or when no errno says it).
    int lastOpenError() const { return m_lastOpenError.load(); }
    // Why the last open failed, as text ("Connection refused"); empty after a success.
    std::string lastOpenFailure() const;
    virtual void close();
    bool isOpen() const { return m_line.load()->isOpen(); }

    virtual bool openPortHandle();
    virtual bool setupPort();

    unsigned portNumber() const { return m_portNumber; }
    const std::string& portName() const { return m_portName; }
    // The line the port opened last (or opens next): a serial device or a TCP connection.
    platform::LineDevice& device() { return *m_line.load(); }
    const platform::LineDevice& device() const { return *m_line.load(); }
    platform::LineKind lineKind() const { return m_lineKind.load(); }
    bool watcherRunning() const { return m_watcher.joinable(); }

    // For the opens that follow: the kernel's RS-485 mode on a local serial device (an open
    // fails with the reason where the device has none, and on a network line), and how long a
    // connection to a network line may take.
    void setRs485(bool enabled) { m_rs485 = enabled; }
    bool rs485() const { return m_rs485.load(); }
    void setConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }

    // The program never sets a receiver; tests and tools may. Whether the watcher wakes for every
    // received byte is decided when the port opens.
    void setNotificationSink(CommNotificationSink sink);
    void setReceiveThreshold(std::uint32_t threshold) { m_receiveThreshold = threshold; }
    std::uint32_t eventMask() const { return m_eventMask; }

protected:
    virtual void onReceive();
    virtual void onDsr();
    virtual void onCts();
    virtual void onBreak();
    virtual void onTxEmpty();
    virtual void onError();
    virtual void onRing();
    virtual void onRlsd();
    virtual void watchThread();

private:
    void notify(CommNotification what, std::uint32_t param);
    bool hasNotificationSink() const;
    void stopWatcher();
    // Opens the line the port name gives; false with the failure recorded.
    bool openLine();
    void recordFailure(int error, std::string text);
    bool applyLineOptions();

    unsigned m_portNumber = 0;
    std::string m_portName;
    platform::SerialDevice m_device;
    platform::TcpLine m_tcp;          // socket:// and modbus-tcp://
    platform::Rfc2217Line m_rfc2217;  // rfc2217://
    // The one of the three in use; it changes only while the port is closed.
    std::atomic<platform::LineDevice*> m_line{&m_device};
    std::atomic<platform::LineKind> m_lineKind{platform::LineKind::Serial};
    std::atomic<bool> m_rs485{false};
    std::atomic<int> m_connectTimeoutMs{platform::TcpLine::kDefaultConnectTimeoutMs};
    std::atomic<int> m_lastOpenError{0};
    mutable std::mutex m_failureMutex;
    std::string m_lastOpenFailure;  // guarded by m_failureMutex
    std::atomic<std::uint32_t> m_receiveThreshold{0};
    std::uint32_t m_eventMask = kDefaultEventMask;
    const bool m_autoStartWatcher;
    std::atomic<bool> m_watcherRunning{false};
    platform::WakeFd m_watcherWake;
    std::thread m_watcher;
    mutable std::mutex m_sinkMutex;
    CommNotificationSink m_sink;
    platform::LineErrors m_takenLineErrors;  // the watcher's, handed to onError
};
