// The 100 ms tick: the echo of the last request and response frames and, while "自动更新" is
// checked and the port open, the poll of the real-time status block.
#include "ui/main/demo_dlg.h"

#include "driver/register_map.h"
#include "platform/str_format.h"
#include "ui/common/display_text.h"
#include "ui_demo_dlg.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QString hexEcho(const std::vector<std::uint8_t>& frame) {
    std::string text;
    text.reserve(frame.size() * 3);
    for (std::uint8_t byte : frame) text += platform::strprintf("%02X ", static_cast<unsigned>(byte));
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void CDemoDlg::OnTimer() {
    echoFrame(m_master.lastRequest(), m_ui->sendEdit);
    echoFrame(m_master.lastResponse(), m_ui->receiveEdit);
    if (m_autoUpdate != 0 && m_busy.load() == 0 && m_master.isOpen()) pollRealtimeStatus();
}

void CDemoDlg::OnAutoUpdate() { exchange(true); }

// An unchanged frame leaves the edit alone, so a steady link does not repaint it.
void CDemoDlg::echoFrame(const std::vector<std::uint8_t>& frame, QLineEdit* edit) {
    const QString text = hexEcho(frame);
    if (text == edit->text()) return;
    edit->setText(text);
    edit->setCursorPosition(0);  // a long frame shows its start: address and function code
}

// A failed read writes its text into the ten fields that show it; the other six keep theirs, and
// the next tick tries again. No message box: the poll must not stop the window.
void CDemoDlg::pollRealtimeStatus() {
    std::vector<std::uint16_t> status(driver::kRealtimeStatus.count, 0);
    const ModbusResult result = m_master.readRealtimeStatus(m_slaveAddress.load(), status.data());
    if (result != 0) {
        const QString failure = ui::toDisplayText(CModbusMaster::resultText(static_cast<unsigned>(result)));
        for (driver::StatusField field : driver::statusFieldsShowingFailure())
            m_statusValues[static_cast<std::size_t>(field)]->setText(failure);
        return;
    }
    const driver::StatusTexts texts = driver::formatRealtimeStatus(status.data());
    for (std::size_t field = 0; field < texts.size(); ++field)
        m_statusValues[field]->setText(ui::toDisplayText(texts[field]));
}
