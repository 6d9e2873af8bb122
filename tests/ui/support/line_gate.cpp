#include "support/line_gate.h"

#include <QtTest>

namespace uitest {

namespace {

constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::uint16_t kTunnelStart = 0x0200;
constexpr std::uint8_t kUploadCommand = 0x40;

}  // namespace

// Address, function, start (2), count (2), byte count, then the command word.
std::optional<std::uint8_t> sdoCommandOf(const std::vector<std::uint8_t>& request) {
    if (request.size() < 9 || request[1] != kWriteMultiple) return std::nullopt;
    if ((request[2] << 8 | request[3]) != kTunnelStart) return std::nullopt;
    return request[8];
}

bool isSdoUpload(const std::vector<std::uint8_t>& request) { return sdoCommandOf(request) == kUploadCommand; }

bool isSdoDownload(const std::vector<std::uint8_t>& request) {
    const std::optional<std::uint8_t> command = sdoCommandOf(request);
    return command && (*command == 0x23 || *command == 0x27 || *command == 0x2B || *command == 0x2F);
}

LineGate::LineGate(CDemoDlg& dialog, RequestMatch match) : m_state(std::make_shared<State>()), m_dialog(&dialog) {
    m_state->match = std::move(match);
    dialog.m_session.master().setFrameObserver([state = m_state](const CModbusRtu::FrameExchange& exchange) {
        std::unique_lock lock(state->mutex);
        if (state->matched || state->released || !state->match(exchange.request)) return;
        state->matched = true;
        state->held = true;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->released; });
        state->held = false;
    });
}

LineGate::~LineGate() {
    release();
    if (m_dialog) m_dialog->m_session.master().setFrameObserver({});
}

bool LineGate::waitHeld(int timeoutMs) {
    return QTest::qWaitFor(
        [this] {
            std::lock_guard lock(m_state->mutex);
            return m_state->held;
        },
        timeoutMs);
}

void LineGate::release() {
    std::lock_guard lock(m_state->mutex);
    m_state->released = true;
    m_state->changed.notify_all();
}

}  // namespace uitest
