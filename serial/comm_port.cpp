#include "serial/comm_port.h"

#include "platform/poller.h"
#include "platform/port_names.h"
#include "platform/str_format.h"

#include <cerrno>
#include <iostream>
#include <mutex>
#include <optional>
#include <system_error>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::mutex& messageSinkMutex() {
    static std::mutex mutex;
    return mutex;
}

CommMessageSink& messageSink() {
    static CommMessageSink sink;
    return sink;
}

// How often the watcher samples the modem lines of a port that has them; pseudo-terminals have
// none and the watcher then sleeps until input or close.
constexpr int kModemSampleMs = 50;

}  // namespace

void setCommMessageSink(CommMessageSink sink) {
    std::lock_guard lock(messageSinkMutex());
    messageSink() = std::move(sink);
}

void showCommMessage(const std::string& caption, const std::string& text) {
    CommMessageSink sink;
    {
        std::lock_guard lock(messageSinkMutex());
        sink = messageSink();
    }
    if (sink)
        sink(caption, text);
    else
        std::cerr << caption << ": " << text << std::endl;
}

CCommPort::CCommPort(bool autoStartWatcher) : m_autoStartWatcher(autoStartWatcher) {}

CCommPort::~CCommPort() { close(); }

std::string CCommPort::lastOpenFailure() const {
    std::lock_guard lock(m_failureMutex);
    return m_lastOpenFailure;
}

void CCommPort::recordFailure(int error, std::string text) {
    m_lastOpenError = error;
    if (text.empty() && error != 0) text = std::generic_category().message(error);
    std::lock_guard lock(m_failureMutex);
    m_lastOpenFailure = std::move(text);
}

bool CCommPort::open(unsigned portNumber, const std::string& settings) {
    if (isOpen()) {
        recordFailure(EBUSY, {});
        return false;
    }
    if (portNumber == 0 || portNumber > 1024) {
        recordFailure(EINVAL, {});
        return false;
    }
    m_portNumber = portNumber;
    m_portName = platform::devicePathForPort(portNumber);
    if (!openPortHandle()) return false;  // it recorded why
    errno = 0;
    if (!setupPort()) {
        if (lineKind() == platform::LineKind::Serial)
            recordFailure(errno != 0 ? errno : EIO, {});  // the purge's tcflush says why
        else
            recordFailure(0, device().lastErrorText());  // the server ended the connection at once
        close();
        return false;
    }
    const auto parsed = platform::parseSerialSettings(settings);
    platform::LineDevice& line = device();
    if (!parsed || !line.applySettings(*parsed)) {
        if (!parsed)
            recordFailure(EINVAL, "'" + settings + "' is not a line setting");
        else
            recordFailure(&line == &m_device ? m_device.lastError() : 0, line.lastErrorText());
        close();
        return false;
    }
    if (!applyLineOptions()) {
        close();
        return false;
    }
    recordFailure(0, {});
    return true;
}

bool CCommPort::applyLineOptions() {
    if (!m_rs485) return true;
    if (m_device.enableRs485()) return true;
    recordFailure(m_device.lastError(), m_device.lastErrorText());
    return false;
}

bool CCommPort::openLine() {
    // An empty name fails as a device that is not there, as it always has.
    const platform::ParsedLineName parsed =
        m_portName.empty() ? platform::ParsedLineName{platform::LineName{}, {}} : platform::parseLineName(m_portName);
    if (!parsed.name) {
        recordFailure(EINVAL, parsed.error);
        return false;
    }
    const platform::LineName& name = *parsed.name;
    // RS-485 mode belongs to a UART on this machine; a serial server's line is set up on the server.
    if (m_rs485 && name.isNetwork()) {
        recordFailure(EINVAL, "RS-485 mode is for a local serial device; a serial server sets up its own line");
        return false;
    }
    platform::LineDevice* line = &m_device;
    bool opened = false;
    switch (name.kind) {
    case platform::LineKind::Serial: opened = m_device.open(name.path); break;
    case platform::LineKind::RawTcp:
    case platform::LineKind::ModbusTcp:
        line = &m_tcp;
        opened = m_tcp.open(name.host, name.port, m_connectTimeoutMs);
        break;
    case platform::LineKind::Rfc2217:
        line = &m_rfc2217;
        opened = m_rfc2217.open(name.host, name.port, m_connectTimeoutMs);
        break;
    }
    m_line = line;
    m_lineKind = name.kind;
    if (!opened) recordFailure(line == &m_device ? m_device.lastError() : 0, line->lastErrorText());
    return opened;
}

bool CCommPort::openPortHandle() {
    if (isOpen()) close();
    if (!openLine()) return false;
    if (!m_autoStartWatcher) return true;
    if (!m_watcher.joinable() && m_watcherWake.valid()) {
        m_watcherRunning = true;
        m_watcher = std::thread([this] { watchThread(); });
        return true;
    }
    recordFailure(EAGAIN, "the port's watcher thread could not start");
    close();
    return false;
}

bool CCommPort::setupPort() {
    if (!isOpen()) return false;
    // Queue sizes have no kernel equivalent and time-outs are the bounds of the Modbus layer's
    // own reads and writes; what remains is the purge of both directions.
    return device().purge(true, true);
}

void CCommPort::close() {
    if (!isOpen()) return;
    platform::LineDevice& line = device();
    line.purge(false, true);
    stopWatcher();
    line.close();
}

void CCommPort::stopWatcher() {
    if (!m_watcher.joinable()) return;
    m_watcherRunning = false;
    m_watcherWake.signal();
    m_watcher.join();
    m_watcherWake.drain();
}

void CCommPort::setNotificationSink(CommNotificationSink sink) {
    std::lock_guard lock(m_sinkMutex);
    m_sink = std::move(sink);
}

bool CCommPort::hasNotificationSink() const {
    std::lock_guard lock(m_sinkMutex);
    return static_cast<bool>(m_sink);
}

void CCommPort::notify(CommNotification what, std::uint32_t param) {
    CommNotificationSink sink;
    {
        std::lock_guard lock(m_sinkMutex);
        sink = m_sink;
    }
    if (sink) sink(what, m_portNumber, param);
}

void CCommPort::onReceive() { notify(CommNotification::Receive, 0); }

void CCommPort::onDsr() {
    if (const auto status = device().modemStatus()) notify(CommNotification::Dsr, (*status & TIOCM_DSR) ? 1 : 0);
}

void CCommPort::onCts() {
    if (const auto status = device().modemStatus()) notify(CommNotification::Cts, (*status & TIOCM_CTS) ? 1 : 0);
}

void CCommPort::onBreak() { notify(CommNotification::Break, 0); }
void CCommPort::onTxEmpty() { notify(CommNotification::TxEmpty, 0); }

// Reports the line errors the watcher has just taken (and any counted since).
void CCommPort::onError() {
    platform::LineErrors errors = device().takeLineErrors();
    errors.frame += m_takenLineErrors.frame;
    errors.parity += m_takenLineErrors.parity;
    errors.overrun += m_takenLineErrors.overrun;
    errors.brk += m_takenLineErrors.brk;
    m_takenLineErrors = {};
    const std::uint32_t flags = (errors.overrun ? 0x02u : 0u) | (errors.parity ? 0x04u : 0u) |
                                (errors.frame ? 0x08u : 0u) | (errors.brk ? 0x10u : 0u);
    notify(CommNotification::Error, flags);
}

void CCommPort::onRing() { notify(CommNotification::Ring, 0); }
void CCommPort::onRlsd() { notify(CommNotification::Rlsd, 0); }

// Waits for input (edge-triggered, one wake per arrival, as a receive-character event), for the
// peer hanging up and for the stop request; samples the modem lines where the port has them.
// It never reads data: that is the receive thread's. Without a notification receiver nobody
// wants the input events, so the watcher does not wake for every byte and stays off the data path.
void CCommPort::watchThread() {
    platform::Poller poller;
    platform::LineDevice& line = device();
    const int fd = line.fd();
    const std::uint32_t lineEvents = hasNotificationSink() ? EPOLLIN | EPOLLPRI | EPOLLET : EPOLLET;
    if (!poller.valid() || !poller.add(fd, lineEvents) || !poller.add(m_watcherWake.fd(), EPOLLIN)) {
        const int error = errno;
        showCommMessage("Class CCommPort",
                        platform::strprintf("%s(%d) : COM%d Call WINAPI SetCommMask(%x, %x) Fail, thread work "
                                            "invalid! GetLastError() = %d;",
                                            "comm_port.cpp", 660, m_portNumber, static_cast<unsigned>(fd),
                                            m_eventMask, error));
        return;
    }
    std::optional<int> lastModem = line.modemStatus();
    const int timeoutMs = lastModem ? kModemSampleMs : -1;
    while (m_watcherRunning) {
        platform::Poller::Ready events[2];
        const int ready = poller.wait(events, 2, timeoutMs);
        if (ready < 0) break;
        for (int i = 0; i < ready && m_watcherRunning; ++i) {
            if (events[i].fd != fd) continue;
            if (events[i].events & (EPOLLHUP | EPOLLERR)) {
                onError();
                return;  // the line is gone; the Modbus layer reports its own failures
            }
            const int queued = line.inputQueueCount();
            m_takenLineErrors = line.takeLineErrors();
            if (m_takenLineErrors.any()) onError();
            if (queued >= 0 && static_cast<std::uint32_t>(queued) >= m_receiveThreshold) onReceive();
        }
        if (!lastModem) continue;
        const std::optional<int> modem = line.modemStatus();
        if (!modem) continue;
        const int changed = *modem ^ *lastModem;
        lastModem = modem;
        if (changed & TIOCM_CTS) onCts();
        if (changed & TIOCM_DSR) onDsr();
        if (changed & TIOCM_CD) onRlsd();
        if ((changed & TIOCM_RI) && !(*modem & TIOCM_RI)) onRing();
    }
}
