// The "设备信息" group: the device-information registers on "读取信息" and the Modbus device
// identification objects on "OEM信息".
#include "ui/main/demo_dlg.h"

#include "driver/register_map.h"
#include "ui/common/display_text.h"
#include "ui/common/failure_message.h"
#include "ui/common/message_box.h"
#include "ui_demo_dlg.h"

#include <QLabel>

namespace {

struct DeviceInfoRead {
    ModbusResult result = Success;
    std::vector<std::uint16_t> words;
};

struct IdentificationRead {
    ModbusResult result = Success;
    std::string text;
};

}  // namespace

// A result of 0 is success and shows nothing; any other code goes to ui::showFailure as one
// message box.
void CDemoDlg::reportIfFailed(ModbusResult result) {
    if (result != 0) ui::showFailure(this, result);
}

// The job is built only when the session takes the request; exchange(true) first reads the
// controls into the members, as OnOpenPort does.
void CDemoDlg::OnReadInfo() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        exchange(true);
        return ui::lineJob<DeviceInfoRead>(
            [](ui::LineAccess& line) {
                DeviceInfoRead read;
                // The buffer is sized to the device-information block's register count and
                // zero-filled before readDeviceInfo writes into it.
                read.words.assign(driver::kDeviceInfo.count, 0);
                read.result = line.master().readDeviceInfo(line.address(), read.words.data());
                return read;
            },
            [this](DeviceInfoRead read) {
                // On a failed read the labels keep what they showed before.
                if (read.result != 0) return reportIfFailed(read.result);
                const driver::DeviceInfoTexts texts = driver::formatDeviceInfo(read.words.data());
                // Each formatted text goes to the label stored at the same field index in
                // collectControls.
                for (std::size_t field = 0; field < texts.size(); ++field)
                    m_deviceInfoValues[field]->setText(ui::toDisplayText(texts[field]));
            });
    });
}

// Unlike OnReadInfo, the job is handed to run() as it is, with no exchange(true) first.
void CDemoDlg::OnOemInfo() {
    m_session.run(this, ui::lineJob<IdentificationRead>(
                            [](ui::LineAccess& line) {
                                IdentificationRead read;
                                read.result = line.master().readIdentificationText(line.address(), read.text);
                                return read;
                            },
                            [this](IdentificationRead read) {
                                if (read.result != 0) return reportIfFailed(read.result);
                                ui::messageBox(this, read.text);
                            }));
}
