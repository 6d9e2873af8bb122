#include "sim/simulated_driver.h"

#include "platform/line_settings.h"
#include "platform/precise_sleeps.h"
#include "platform/serial_device.h"
#include "platform/wake_fd.h"
#include "sim/driver_model.h"
#include "sim/frame_reader.h"
#include "sim/line_io.h"
#include "sim/pseudo_terminal.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// How long the serving thread rests after a hang-up of the pseudo-terminal before it looks again.
constexpr std::chrono::milliseconds kHangupRest{50};

// Watches the pseudo-terminal's slave for closes: a master that took the port with TIOCEXCL and
// closed it could not open it again otherwise (see PseudoTerminal::releaseExclusiveUse).
class CloseWatch {
public:
    CloseWatch() = default;
    ~CloseWatch() { stop(); }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    void start(const std::string& path) {
        stop();
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && inotify_add_watch(m_fd, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) stop();
    }
    void stop() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    int fd() const { return m_fd; }
    void drain() const {
        std::array<char, 4096> events;
        while (m_fd >= 0 && ::read(m_fd, events.data(), events.size()) > 0) {
        }
    }

private:
    int m_fd = -1;
};

}  // namespace

struct SimulatedDriver::Impl {
    explicit Impl(const SimOptions& opts) : options(opts), model(opts), silent(opts.silent), delayMs(opts.delayMs) {}

    const SimOptions options;

    // Guarded by mutex: the model (and its clock), the frames received and the slave path.
    mutable std::mutex mutex;
    DriverModel model;
    Clock::time_point lastAdvance = Clock::now();
    std::deque<Bytes> received;
    std::string slavePath;

    std::atomic<bool> silent;
    std::atomic<unsigned> delayMs;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> serving{false};

    // Owned by the thread that starts and stops the driver; the serving thread only uses them
    // between the two.
    platform::WakeFd wake;
    PseudoTerminal pty;
    platform::SerialDevice device;
    CloseWatch closeWatch;
    int lineFd = -1;
    std::thread thread;

    unsigned answersSent = 0;  // serving thread only

    void advanceModel() {
        const auto now = Clock::now();
        model.advance(std::chrono::duration_cast<microseconds>(now - lastAdvance));
        lastAdvance = now;
    }

    bool launch() {
        stopRequested = false;
        wake.drain();
        serving = true;
        thread = std::thread([this] {
            serve();
            serving = false;
        });
        return true;
    }

    void serve();
    bool restAfterHangup();
    bool masterOnOurLine() const;
    void takeFrame(const Bytes& frame);
    void record(const Bytes& frame);
};

void SimulatedDriver::Impl::serve() {
    // Pacing keeps the line's character times, a tenth of a millisecond at 115200 bit/s.
    std::optional<platform::PreciseSleeps> precise;
    if (options.pace || options.paceRequests) precise.emplace();
    FrameReader reader;
    const microseconds silence = interFrameSilence(options.line);
    Clock::time_point lastByte{};
    std::array<std::uint8_t, FrameReader::kMaxFrameLength> buffer;

    while (!stopRequested) {
        std::optional<microseconds> timeout;
        if (reader.hasPending())
            timeout =
                std::max(microseconds{0}, silence - std::chrono::duration_cast<microseconds>(Clock::now() - lastByte));

        switch (waitForLine(lineFd, wake.fd(), timeout, closeWatch.fd())) {
        case LineEvent::Woken:
        case LineEvent::Error: return;
        case LineEvent::Timeout:
            if (auto frame = reader.takeFrameOnSilence()) takeFrame(*frame);
            break;
        case LineEvent::Readable: {
            const ReadOutcome outcome = readAvailable(lineFd, buffer.data(), buffer.size());
            if (outcome.count > 0) {
                reader.append(buffer.data(), outcome.count);
                lastByte = Clock::now();
                while (auto frame = reader.takeFrameByLength()) takeFrame(*frame);
            } else if (outcome.hangup && !restAfterHangup()) {
                return;
            }
            break;
        }
        case LineEvent::Hangup:
            if (!restAfterHangup()) return;
            break;
        case LineEvent::Extra:
            closeWatch.drain();
            pty.releaseExclusiveUse();
            break;
        }
    }
}

// A serial device that hangs up is gone (a pulled adapter): serving ends. A pseudo-terminal
// keeps its slave open here and should never hang up; if it does, rest instead of spinning.
bool SimulatedDriver::Impl::restAfterHangup() {
    if (!pty.isOpen()) return false;
    return sleepUnlessWoken(wake.fd(), kHangupRest);
}

void SimulatedDriver::Impl::record(const Bytes& frame) {
    std::lock_guard lock(mutex);
    received.push_back(frame);
    if (received.size() > kMaxRecordedFrames) received.pop_front();
}

namespace {

// What a pseudo-terminal keeps of a parity: it drops the enable bit, so even looks like none.
platform::Parity parityAsKept(platform::Parity parity) {
    return parity == platform::Parity::Even ? platform::Parity::None : parity;
}

}  // namespace

// On a pseudo-terminal the master side reads the settings the slave side was given, that is the
// master program's; on a serial device they are the simulator's own.
bool SimulatedDriver::Impl::masterOnOurLine() const {
    const std::optional<platform::SerialSettings> line = platform::detail::readLineSettings(lineFd);
    return line && line->baud == options.line.baud && line->stopBits == options.line.stopBits &&
           parityAsKept(line->parity) == parityAsKept(options.line.parity);
}

void SimulatedDriver::Impl::takeFrame(const Bytes& frame) {
    record(frame);
    if (silent) return;  // a driver that is not there neither acts nor answers
    if (options.paceRequests &&
        !sleepUnlessWoken(wake.fd(), characterTime(options.line) * static_cast<long>(frame.size())))
        return;
    if (options.matchLine && !masterOnOurLine()) return;  // noise at this driver's settings
    std::optional<Bytes> answer;
    {
        std::lock_guard lock(mutex);
        advanceModel();
        answer = model.handleFrame(frame);
    }
    if (!answer) return;
    if (const unsigned delay = delayMs; delay > 0 && !sleepUnlessWoken(wake.fd(), std::chrono::milliseconds{delay}))
        return;
    if (options.badCrcEvery > 0 && ++answersSent % options.badCrcEvery == 0) answer->back() ^= 0xFF;
    const auto pace = options.pace ? std::optional{characterTime(options.line)} : std::nullopt;
    writeToLine(lineFd, wake.fd(), answer->data(), answer->size(), pace);
}

SimulatedDriver::SimulatedDriver(SimOptions options) : m_impl(std::make_unique<Impl>(options)) {}

SimulatedDriver::~SimulatedDriver() {
    stop();
}

bool SimulatedDriver::startOnPseudoTerminal() {
    Impl& impl = *m_impl;
    if (impl.thread.joinable() || !impl.wake.valid()) return false;
    if (!impl.pty.open(impl.options.line)) return false;
    impl.closeWatch.start(impl.pty.slavePath());
    impl.lineFd = impl.pty.masterFd();
    {
        std::lock_guard lock(impl.mutex);
        impl.slavePath = impl.pty.slavePath();
    }
    return impl.launch();
}

bool SimulatedDriver::startOnDevice(const std::string& path) {
    Impl& impl = *m_impl;
    if (impl.thread.joinable() || !impl.wake.valid()) return false;
    if (!impl.device.open(path) || !impl.device.applySettings(impl.options.line)) {
        impl.device.close();
        return false;
    }
    impl.lineFd = impl.device.fd();
    return impl.launch();
}

void SimulatedDriver::stop() {
    Impl& impl = *m_impl;
    if (!impl.thread.joinable()) return;
    impl.stopRequested = true;
    impl.wake.signal();
    impl.thread.join();
    impl.closeWatch.stop();
    impl.pty.close();
    impl.device.close();
    impl.lineFd = -1;
    impl.wake.drain();
    std::lock_guard lock(impl.mutex);
    impl.slavePath.clear();
}

bool SimulatedDriver::running() const {
    return m_impl->serving;
}

std::string SimulatedDriver::slavePath() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->slavePath;
}

std::uint16_t SimulatedDriver::holdingRegister(std::uint16_t address) const {
    std::lock_guard lock(m_impl->mutex);
    m_impl->advanceModel();
    return m_impl->model.holdingRegister(address);
}

void SimulatedDriver::setHoldingRegister(std::uint16_t address, std::uint16_t value) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->advanceModel();
    m_impl->model.setHoldingRegister(address, value);
}

void SimulatedDriver::setRegisterFault(std::uint16_t first, std::uint16_t count, std::optional<std::uint8_t> exception) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->model.faults().setRegisterFault(first, count, exception);
}

void SimulatedDriver::setObjectFault(std::uint16_t index, std::uint8_t subindex, std::optional<std::uint32_t> abortCode) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->model.faults().setObjectFault(index, subindex, abortCode);
}

void SimulatedDriver::clearFaults() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->model.faults().clear();
}

void SimulatedDriver::setSilent(bool silent) {
    m_impl->silent = silent;
}

void SimulatedDriver::setDelayMs(unsigned delayMs) {
    m_impl->delayMs = delayMs;
}

std::vector<std::vector<std::uint8_t>> SimulatedDriver::receivedFrames() const {
    std::lock_guard lock(m_impl->mutex);
    return {m_impl->received.begin(), m_impl->received.end()};
}

void SimulatedDriver::clearReceivedFrames() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->received.clear();
}

std::optional<std::uint32_t> SimulatedDriver::objectValue(std::uint16_t index, std::uint8_t subindex) const {
    std::lock_guard lock(m_impl->mutex);
    const auto nodeId = static_cast<std::uint8_t>(m_impl->model.registers().field(driver::kCommParamsB, "node-id"));
    return m_impl->model.objectDictionary().value(index, subindex, nodeId);
}

unsigned SimulatedDriver::storeCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->model.objectDictionary().storeCount();
}

}  // namespace sim
