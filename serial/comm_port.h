#pragma once
// The program's serial port: opens COMn (resolved to a device path) with a "9600,e,8,1" setting
// and runs a comm-event watcher thread beside the Modbus receive thread. The Modbus layer reads
// and writes the device itself; this class neither frames nor buffers data.
#include "platform/serial_device.h"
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

    // Opens COM<portNumber> (1..1024) and applies the settings string; false leaves it closed.
    bool open(unsigned portNumber, const std::string& settings);
    // Why the last open failed, as an errno value (0 after a success or when no reason is known).
    int lastOpenError() const { return m_lastOpenError.load(); }
    virtual void close();
    bool isOpen() const { return m_device.isOpen(); }

    virtual bool openPortHandle();
    virtual bool setupPort();

    unsigned portNumber() const { return m_portNumber; }
    const std::string& portName() const { return m_portName; }
    platform::SerialDevice& device() { return m_device; }
    const platform::SerialDevice& device() const { return m_device; }
    bool watcherRunning() const { return m_watcher.joinable(); }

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

    unsigned m_portNumber = 0;
    std::string m_portName;
    platform::SerialDevice m_device;
    std::atomic<int> m_lastOpenError{0};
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
