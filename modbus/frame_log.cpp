#include "modbus/frame_log.h"

#include "modbus/result_text.h"

#include <cerrno>
#include <system_error>

namespace {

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

std::unique_ptr<FrameLog> FrameLog::open(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = "cannot open the frame log '" + path + "': " + std::generic_category().message(errno);
        return nullptr;
    }
    auto buffer = std::make_unique<char[]>(kBufferSize);
    std::setvbuf(file, buffer.get(), _IOFBF, kBufferSize);
    // The header reaches the file at once: a log with a header is one that was opened.
    std::fputs(header(), file);
    std::fflush(file);
    return std::make_unique<FrameLog>(OpenedKey{}, file, std::move(buffer));
}

FrameLog::FrameLog(OpenedKey, std::FILE* file, std::unique_ptr<char[]> buffer)
    : m_buffer(std::move(buffer)), m_file(file), m_lastWriteOut(std::chrono::steady_clock::now()) {}

// The file closes (writing the buffer out) before the buffer is freed: members go in reverse.
FrameLog::~FrameLog() = default;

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

void FrameLog::record(const CModbusRtu::FrameExchange& exchange) {
    const std::string lines = linesOf(exchange);  // formatted outside the lock
    std::lock_guard lock(m_mutex);
    if (std::fwrite(lines.data(), 1, lines.size(), m_file.get()) != lines.size()) m_failed = true;
    // A log of a program that is killed keeps all but the last second.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastWriteOut >= kWriteOutInterval) {
        if (std::fflush(m_file.get()) != 0) m_failed = true;
        m_lastWriteOut = now;
    }
}

bool FrameLog::flush() {
    std::lock_guard lock(m_mutex);
    if (std::fflush(m_file.get()) != 0) m_failed = true;
    m_lastWriteOut = std::chrono::steady_clock::now();
    return !m_failed;
}

CModbusRtu::FrameObserver FrameLog::observer() {
    return [this](const CModbusRtu::FrameExchange& exchange) { record(exchange); };
}
