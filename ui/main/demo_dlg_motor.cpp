// The "操作" group: the set-point slider whose range and unit follow the speed-control mode, the
// self-lock PWM slider, and the four buttons that write them to the driver. Moving a slider only
// changes its label; nothing is sent until a button is pressed.
#include "ui/main/demo_dlg.h"

#include "driver/field_codec.h"
#include "driver/register_fields.h"
#include "driver/register_map.h"
#include "ui/common/display_text.h"
#include "ui/common/message_box.h"
#include "ui/main/slider_labels.h"
#include "ui_demo_dlg.h"

#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

unsigned speedControlMode(const CDemoDlg::SysParamBlock& block) {
    return static_cast<unsigned>(driver::fieldInteger(driver::system_a::kSpeedControlMode, block.data()));
}

// A limit from the driver is a u16 or a signed 32-bit value; a negative one would turn the range
// inside out (and the most negative one cannot be negated), so it counts as 0.
int sliderLimit(std::int64_t limit) {
    return static_cast<int>(std::clamp<std::int64_t>(limit, 0, std::numeric_limits<int>::max()));
}

}  // namespace

// The slider's value is taken when the action begins, as a window that handled the click after
// the transfer before it would.
void CDemoDlg::sendMotorCommand(const QSlider* slider, MotorCommand command) {
    m_session.request(this, [this, slider, command = std::move(command)]() -> std::optional<ui::LineJob> {
        const int value = slider != nullptr ? slider->value() : 0;
        return ui::lineJob<ModbusResult>(
            [command, value](ui::LineAccess& line) { return command(line.master(), line.address(), value); },
            [this](ModbusResult result) { reportIfFailed(result); });
    });
}

void CDemoDlg::OnRun() {
    sendMotorCommand(m_speedSlider, [](CModbusMaster& master, int address, int setPoint) {
        return master.writeSpeedCommand(address, setPoint);
    });
}

// The slider keeps its position, so a later "操作" resumes the old set-point.
void CDemoDlg::OnStop() {
    sendMotorCommand(nullptr, [](CModbusMaster& master, int address, int) { return master.writeSpeedCommand(address, 0); });
}

void CDemoDlg::OnLock() {
    sendMotorCommand(m_lockPwmSlider,
                     [](CModbusMaster& master, int address, int pwm) { return master.writeLockPwm(address, pwm); });
}

void CDemoDlg::OnRelease() {
    sendMotorCommand(nullptr, [](CModbusMaster& master, int address, int) { return master.writeRelease(address); });
}

void CDemoDlg::OnHScroll() { updateSliderLabels(); }

void CDemoDlg::updateSliderLabels() {
    const unsigned mode = speedControlMode(m_sysParamCache);
    m_ui->speedValueLabel->setText(ui::toDisplayText(ui::speedSliderLabel(mode, m_speedSlider->value())));
    m_ui->lockPwmValueLabel->setText(ui::toDisplayText(ui::lockPwmSliderLabel(m_lockPwmSlider->value())));
}

void CDemoDlg::setSpeedSliderRange(const SysParamBlock& block) {
    std::optional<int> limit;
    switch (speedControlMode(block)) {
    case ui::DutyCycleMode: limit = kSpeedSliderInitialLimit; break;
    case ui::TorqueLimitMode:
        limit = sliderLimit(driver::fieldInteger(driver::system_a::kWorkingCurrent, block.data()));
        break;
    case ui::SelfMeasuredSpeedMode: limit = sliderLimit(m_motionPage.m_maxFeedbackFreq); break;
    case ui::ExternalSensorSpeedMode:
        limit = sliderLimit(driver::fieldInteger(driver::signal_params::kMaxSpeed, m_signalPage.m_signalImage.data()));
        break;
    default: return;
    }
    // An unchanged range keeps the set-point the user has chosen.
    if (m_speedSlider->minimum() == -*limit && m_speedSlider->maximum() == *limit) return;
    m_speedSlider->setRange(-*limit, *limit);
    m_speedSlider->setValue(0);
    updateSliderLabels();
}

void refreshSpeedSliderRange() {
    CDemoDlg* dialog = g_pMainDlg.load();
    if (dialog == nullptr) return;
    const CDemoDlg::SysParamBlock block = dialog->m_sysParamCache;
    const unsigned mode = speedControlMode(block);
    if (mode > ui::ExternalSensorSpeedMode) return;
    const int address = dialog->m_session.slaveAddress();
    CModbusMaster& master = dialog->m_session.master();

    if (mode == ui::SelfMeasuredSpeedMode) {
        std::vector<std::uint16_t> motion(driver::kMotionParams.count, 0);
        if (master.readMotionParams(address, motion.data()) != 0) return;
        dialog->m_motionPage.m_maxFeedbackFreq =
            static_cast<std::int32_t>(driver::fieldInteger(driver::motion::kMaxFeedbackFrequency, motion.data()));
    } else if (mode == ui::ExternalSensorSpeedMode) {
        // Read into a copy: a failed read must leave the page's image as it was.
        auto image = dialog->m_signalPage.m_signalImage;
        if (master.readSignalParams(address, image.data()) != 0) return;
        dialog->m_signalPage.m_signalImage = image;
    }
    dialog->setSpeedSliderRange(block);
}
