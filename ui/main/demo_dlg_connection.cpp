// The "通讯设置" group: port, baud rate and parity, opening and closing the port, and the slave
// address made of seven check boxes.
#include "ui/main/demo_dlg.h"

#include "ui/common/message_box.h"
#include "ui_demo_dlg.h"

#include <QComboBox>
#include <QPushButton>

void CDemoDlg::enableMotorButtons(bool enable) {
    m_ui->runButton->setEnabled(enable);
    m_ui->stopButton->setEnabled(enable);
    m_ui->lockButton->setEnabled(enable);
    m_ui->releaseButton->setEnabled(enable);
}

// The boxes form a base-2 number; the address is that number plus one, so 1..128.
void CDemoDlg::updateSlaveAddress() {
    exchange(true);
    unsigned address = 1;
    for (std::size_t bit = 0; bit < kAddressBits; ++bit)
        if (m_addressBits[bit] != 0) address += 1u << bit;
    m_slaveAddress = static_cast<std::uint8_t>(address);
}

void CDemoDlg::OnAddressBit() { updateSlaveAddress(); }

void CDemoDlg::OnOpenPort() {
    exchange(true);
    updateSlaveAddress();
    if (m_master.isOpen()) {
        m_master.closePort();
        m_ui->openPortButton->setText(QStringLiteral("打开串口"));
        return;
    }
    // The baud rate is the number in the item's text, not a table lookup of the index.
    const int baudRate = m_baudCombo->itemText(m_baudIndex).trimmed().toInt();
    const auto portNumber = static_cast<unsigned>(m_portIndex + 1);
    if (m_portIndex >= 0 && m_master.openPort(portNumber, baudRate, m_parityIndex)) {
        m_ui->openPortButton->setText(QStringLiteral("关闭串口"));
        enableMotorButtons(true);
        return;
    }
    ui::messageBox(this, QStringLiteral("打开串口失败"));
}
