// The "通讯设置" group: port, baud rate and parity, opening and closing the port, and the slave
// address made of seven check boxes. Opening and closing run on the session's line thread like
// every transaction: a line that takes its time to open does not stop the window.
#include "ui/main/demo_dlg.h"

#include "platform/serial_settings.h"

#include "driver/open_failure_text.h"
#include "platform/line_name.h"
#include "platform/port_names.h"
#include "ui/common/display_text.h"
#include "ui/common/message_box.h"
#include "ui_demo_dlg.h"

#include <QComboBox>
#include <QPushButton>

void CDemoDlg::enableMotorButtons(bool enable) {
    m_motorButtonsEnabled = enable;
    updateLineButtons();
}

// While an action of the window waits or runs, its buttons that use the line wait with it.
void CDemoDlg::updateLineButtons() {
    const bool free = !m_session.busy(this);
    for (QPushButton* button : {m_ui->runButton, m_ui->stopButton, m_ui->lockButton, m_ui->releaseButton})
        button->setEnabled(m_motorButtonsEnabled && free);
    for (QPushButton* button : {m_ui->openPortButton, m_ui->readInfoButton, m_ui->oemInfoButton})
        button->setEnabled(free);
}

// The boxes form a base-2 number; the address is that number plus one, so 1..128.
void CDemoDlg::updateSlaveAddress() {
    exchange(true);
    unsigned address = 1;
    for (std::size_t bit = 0; bit < kAddressBits; ++bit)
        if (m_addressBits[bit] != 0) address += 1u << bit;
    m_session.setSlaveAddress(static_cast<int>(address));
}

void CDemoDlg::OnAddressBit() { updateSlaveAddress(); }

namespace {

// A local port that will not open says only that; a line to a server, or a port asked for its
// RS-485 mode, also says which and why, since the reason (a refused connect, a server that set
// another baud rate, a UART without RS-485 mode) is the user's to mend.
std::string openPortFailure(const CModbusMaster& master, unsigned portNumber) {
    const bool plainLocalPort = master.port().lineKind() == platform::LineKind::Serial && !master.port().rs485();
    if (plainLocalPort) return "打开串口失败";
    return driver::openFailureText(platform::devicePathForPort(portNumber), master);
}

}  // namespace

void CDemoDlg::OnOpenPort() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        exchange(true);
        updateSlaveAddress();
        if (m_session.master().isOpen()) return ui::LineJob{[](ui::LineAccess& line) { line.master().closePort(); },
                                                            [this] { m_ui->openPortButton->setText(QStringLiteral("打开串口")); }};
        // The baud rate is the number in the item's text, not a table lookup of the index.
        const int baudRate = m_baudCombo->itemText(m_baudIndex).trimmed().toInt();
        const auto portNumber = static_cast<unsigned>(m_portIndex + 1);
        const int parity = m_parityIndex;
        if (m_portIndex < 0) {
            ui::messageBox(this, QStringLiteral("打开串口失败"));
            return std::nullopt;
        }
        // Empty when the port opened, else what the failure says.
        return ui::lineJob<std::string>(
            [portNumber, baudRate, parity](ui::LineAccess& line) -> std::string {
                if (line.master().openPort(portNumber, baudRate, parity)) return {};
                return openPortFailure(line.master(), portNumber);
            },
            [this, baudRate, parity](const std::string& failure) {
                if (!failure.empty()) return ui::messageBox(this, ui::toDisplayText(failure));
                // A fast capture's limit follows the line's settings.
                if (const auto settings =
                        platform::parseSerialSettings(CModbusMaster::settingsString(baudRate, parity)))
                    m_plotDlg.setLineSettings(*settings);
                m_ui->openPortButton->setText(QStringLiteral("关闭串口"));
                enableMotorButtons(true);
            });
    });
}
