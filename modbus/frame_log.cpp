#include "modbus/frame_log.h"

#include "modbus/result_text.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// The whole text, in as many writes as the system takes; false with the reason in `error`.
bool writeAll(int fd, std::string_view text, int& error) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

long long microsecondsSinceEpoch(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

// "01 03 00 10", appended; the formatting runs on the transaction's thread, so it stays plain.
void appendHex(std::string& text, const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
}

void appendLine(std::string& lines, std::chrono::system_clock::time_point time, const char* direction,
                const std::vector<std::uint8_t>& frame, const std::string& resultColumns) {
    lines += std::to_string(microsecondsSinceEpoch(time));
    lines += ',';
    lines += direction;
    lines += ',';
    appendHex(lines, frame);
    lines += resultColumns;
}

}  // namespace

std::unique_ptr<FrameLog> FrameLog::open(const std::string& path, std::string& error, HeaderFailure headerFailure) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot open the frame log '" + path + "': " + std::generic_category().message(errno);
        return nullptr;
    }
    auto log = std::make_unique<FrameLog>(OpenedKey{}, path, fd);
    // The header reaches the file at once: a log with a header is one that was opened, and a
    // file that takes nothing (/dev/full) is refused before any frame is sent.
    int writeError = 0;
    if (!writeAll(fd, header(), writeError)) {
        const std::string reason = std::generic_category().message(writeError);
        if (headerFailure == HeaderFailure::Refuse) {
            error = log->writeFailureText(reason);
            return nullptr;
        }
        log->m_failed = true;
        log->m_unreportedFailure = reason;
    }
    return log;
}

FrameLog::FrameLog(OpenedKey, std::string path, int fd)
    : m_path(std::move(path)), m_fd(fd), m_bytesWritten(static_cast<off_t>(std::string_view(header()).size())) {}

FrameLog::~FrameLog() { ::close(m_fd); }

const char* FrameLog::header() { return "time_us,direction,frame,result,result_text\n"; }

std::string FrameLog::hexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    appendHex(text, bytes);
    return text;
}

std::string FrameLog::linesOf(const CModbusRtu::FrameExchange& exchange) {
    // The result texts hold neither commas nor quotes, so no column needs quoting.
    const std::string resultColumns = "," + std::to_string(exchange.result) + "," +
                                      modbusResultText(static_cast<unsigned>(exchange.result)) + "\n";
    std::string lines;
    lines.reserve(2 * 48 + 3 * (exchange.request.size() + exchange.answer.size()));
    appendLine(lines, exchange.sent, "request", exchange.request, resultColumns);
    if (!exchange.answer.empty()) appendLine(lines, exchange.answered, "answer", exchange.answer, resultColumns);
    return lines;
}

void FrameLog::setFailureHandler(FailureHandler handler) {
    std::string unreported;
    FailureHandler toCall;
    {
        std::lock_guard lock(m_mutex);
        m_failureHandler = std::move(handler);
        if (m_failureHandler && !m_unreportedFailure.empty()) {
            unreported = std::exchange(m_unreportedFailure, {});
            toCall = m_failureHandler;
        }
    }
    if (toCall) toCall(unreported);  // outside the lock, as in record()
}

bool FrameLog::record(const CModbusRtu::FrameExchange& exchange) {
    if (m_failed) return false;
    const std::string lines = linesOf(exchange);  // formatted outside the lock
    FailureHandler handler;
    std::string reason;
    {
        std::lock_guard lock(m_mutex);
        if (m_failed) return false;
        int error = 0;
        if (writeAll(m_fd, lines, error)) {
            m_bytesWritten += static_cast<off_t>(lines.size());
            return true;
        }
        // A full disk may have taken part of the lines: the log ends with the last whole
        // transaction instead. A device or a pipe cannot be cut, and needs no cutting.
        [[maybe_unused]] const int cut = ::ftruncate(m_fd, m_bytesWritten);
        m_failed = true;
        reason = std::generic_category().message(error);
        handler = m_failureHandler;
    }
    if (handler) handler(reason);  // outside the lock: the handler may ask the log again
    return false;
}

std::string FrameLog::writeFailureText(const std::string& reason) const {
    return "cannot write the frame log '" + m_path + "': " + reason;
}

CModbusRtu::FrameObserver FrameLog::observer() {
    return [this](const CModbusRtu::FrameExchange& exchange) { record(exchange); };
}
