// The "操作" group: the set-point slider whose range and unit follow the speed-control mode, the
// self-lock PWM slider, and the four buttons that write them to the driver. Moving a slider only
// changes its label; nothing is sent until a button is pressed.
#include "ui/main/demo_dlg.h"

#include "ui/common/display_text.h"
#include "ui/main/slider_labels.h"
#include "ui_demo_dlg.h"

#include <QLabel>
#include <QSlider>

#include <optional>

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
    const unsigned mode = m_session.shared().speedControlMode();
    m_ui->speedValueLabel->setText(ui::toDisplayText(ui::speedSliderLabel(mode, m_speedSlider->value())));
    m_ui->lockPwmValueLabel->setText(ui::toDisplayText(ui::lockPwmSliderLabel(m_lockPwmSlider->value())));
}

// A mode beyond 0..3 leaves the range as it is.
void CDemoDlg::setSpeedSliderRange() {
    const std::optional<int> limit = m_session.shared().speedLimit();
    if (!limit) return;
    // An unchanged range keeps the set-point the user has chosen.
    if (m_speedSlider->minimum() == -*limit && m_speedSlider->maximum() == *limit) return;
    m_speedSlider->setRange(-*limit, *limit);
    m_speedSlider->setValue(0);
    updateSliderLabels();
}

// The mode is the one the cache holds when the action begins.
void CDemoDlg::refreshSpeedSliderRange() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        const ui::SystemBlockA block = m_session.shared().systemA;
        return ui::lineJob<ui::SpeedLimitRead>(
            [block](ui::LineAccess& line) { return ui::readSpeedLimit(line, block); },
            [this](const ui::SpeedLimitRead& read) { m_session.applySpeedLimit(read); });
    });
}
