// The "设备信息" group: the device-information registers on "读取信息" and the Modbus device
// identification objects on "OEM信息".
#include "ui/main/demo_dlg.h"

#include "driver/register_map.h"
#include "ui/common/display_text.h"
#include "ui/common/message_box.h"
#include "ui_demo_dlg.h"

#include <QLabel>

void CDemoDlg::reportIfFailed(ModbusResult result) {
    if (result != 0) ui::messageBox(this, CModbusMaster::resultText(static_cast<unsigned>(result)));
}

void CDemoDlg::OnReadInfo() {
    exchange(true);
    std::vector<std::uint16_t> words(driver::kDeviceInfo.count, 0);
    const ModbusResult result = m_master.readDeviceInfo(m_slaveAddress.load(), words.data());
    if (result != 0) return reportIfFailed(result);
    const driver::DeviceInfoTexts texts = driver::formatDeviceInfo(words.data());
    for (std::size_t field = 0; field < texts.size(); ++field)
        m_deviceInfoValues[field]->setText(ui::toDisplayText(texts[field]));
}

void CDemoDlg::OnOemInfo() {
    std::string text;
    const ModbusResult result = m_master.readIdentificationText(m_slaveAddress.load(), text);
    if (result != 0) return reportIfFailed(result);
    ui::messageBox(this, text);
}
