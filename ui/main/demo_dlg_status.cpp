// The 100 ms tick: the echo of the last request and response frames and, while "自动更新" is
// checked and the port open, the poll of the real-time status block. The poll is a job of the
// session's line thread that runs only while the line is free; its result is shown here.
#include "ui/main/demo_dlg.h"

#include "driver/register_map.h"
#include "platform/str_format.h"
#include "ui/common/display_text.h"
#include "ui/common/failure_message.h"
#include "ui_demo_dlg.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <chrono>

namespace {

QString hexEcho(const std::vector<std::uint8_t>& frame) {
    std::string text;
    text.reserve(frame.size() * 3);
    for (std::uint8_t byte : frame) text += platform::strprintf("%02X ", static_cast<unsigned>(byte));
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

struct StatusRead {
    ModbusResult result = Success;
    std::vector<std::uint16_t> words;
    std::chrono::system_clock::time_point time;  // when the answer came
};

driver::StatusSample sampleOf(const StatusRead& read) {
    driver::StatusSample sample;
    sample.time = read.time;
    std::copy_n(read.words.begin(), std::min(read.words.size(), sample.words.size()), sample.words.begin());
    sample.readWords = driver::kAllStatusWords;
    return sample;
}

}  // namespace

void CDemoDlg::OnTimer() {
    const CModbusMaster& master = m_session.master();
    echoFrame(master.lastRequest(), m_ui->sendEdit);
    echoFrame(master.lastResponse(), m_ui->receiveEdit);
    m_plotDlg.setPollingOn(m_autoUpdate != 0);
    if (m_autoUpdate != 0 && master.isOpen()) pollRealtimeStatus();
}

void CDemoDlg::OnAutoUpdate() {
    exchange(true);
    m_plotDlg.setPollingOn(m_autoUpdate != 0);
}

// An unchanged frame leaves the edit alone, so a steady link does not repaint it.
void CDemoDlg::echoFrame(const std::vector<std::uint8_t>& frame, QLineEdit* edit) {
    const QString text = hexEcho(frame);
    if (text == edit->text()) return;
    edit->setText(text);
    edit->setCursorPosition(0);  // a long frame shows its start: address and function code
}

// A tick while another job holds the line is skipped, as is one while the last poll still runs.
void CDemoDlg::pollRealtimeStatus() {
    m_session.runIfFree(ui::lineJob<StatusRead>(
        [](ui::LineAccess& line) {
            StatusRead read;
            read.words.assign(driver::kRealtimeStatus.count, 0);
            read.result = line.master().readRealtimeStatus(line.address(), read.words.data());
            read.time = std::chrono::system_clock::now();
            return read;
        },
        [this](StatusRead read) {
            showRealtimeStatus(read.result, read.words);
            // The plot takes the same sample: it sends nothing of its own.
            if (read.result == Success) m_plotDlg.addPollSample(sampleOf(read));
        }));
}

// A failed read writes its text into the ten fields that show it; the other six keep theirs, and
// the next tick tries again. No message box: the poll must not stop the window.
void CDemoDlg::showRealtimeStatus(ModbusResult result, const std::vector<std::uint16_t>& status) {
    if (result != 0) {
        const QString failure = ui::failureMessage(result);
        for (driver::StatusField field : driver::statusFieldsShowingFailure())
            m_statusValues[static_cast<std::size_t>(field)]->setText(failure);
        return;
    }
    const driver::StatusTexts texts = driver::formatRealtimeStatus(status.data());
    for (std::size_t field = 0; field < texts.size(); ++field)
        m_statusValues[field]->setText(ui::toDisplayText(texts[field]));
}
