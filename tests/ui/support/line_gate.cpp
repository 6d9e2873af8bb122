/*
 * Sorts request frames by the SDO command that sdoRequestOf finds in them, and lets a test stop a
 * transaction: LineGate sets a frame observer on the dialog's master that blocks the calling
 * thread on the first matching request until release. The observer and the gate share State
 * through a shared_ptr, so the lambda keeps the state alive on its own.
 */
#include "support/line_gate.h"

#include "support/sdo_frames.h"

#include <QtTest>

namespace uitest {

namespace {

constexpr std::uint8_t kUploadCommand = 0x40;

}  // namespace

std::optional<std::uint8_t> sdoCommandOf(const std::vector<std::uint8_t>& request) {
    const std::optional<SdoRequest> sdo = sdoRequestOf(request);
    if (!sdo) return std::nullopt;
    return sdo->command;
}

// An empty optional compares unequal, so a frame that is not an SDO request is no upload.
bool isSdoUpload(const std::vector<std::uint8_t>& request) { return sdoCommandOf(request) == kUploadCommand; }

bool isSdoDownload(const std::vector<std::uint8_t>& request) {
    const std::optional<std::uint8_t> command = sdoCommandOf(request);
    return command && (*command == 0x23 || *command == 0x27 || *command == 0x2B || *command == 0x2F);
}

LineGate::LineGate(CDemoDlg& dialog, RequestMatch match) : m_state(std::make_shared<State>()), m_dialog(&dialog) {
    m_state->match = std::move(match);
    dialog.m_session.master().setFrameObserver([state = m_state](const CModbusRtu::FrameExchange& exchange) {
        std::unique_lock lock(state->mutex);
        // Only the first match is held; once matched or released, every later exchange passes.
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
    // Releasing first lets a held thread finish; the QPointer is null when the dialog is gone, and
    // the observer is then not reset.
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
