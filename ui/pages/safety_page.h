#pragma once
// The “安全保护” tab page: the driver's protection thresholds, the temperature and voltage
// calibration lines, three protection switches and the output PWM limit, read and configured as
// the one safety parameter block (14 words at 0x0100).
#include "ui/forms/group_form.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class CSafetyPage;
}

namespace ui {
class DriverSession;
class LineButtons;
}  // namespace ui

class CSafetyPage : public QWidget {
    Q_OBJECT

public:
    explicit CSafetyPage(ui::DriverSession& session, QWidget* parent = nullptr);
    ~CSafetyPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

public slots:
    // "读取": the block into the fields; "配置" becomes usable after the first success.
    void OnRead();
    // "配置": the fields into the block and to the driver; the result is always shown.
    void OnConfigure();

private:
    void bindFields();

    ui::DriverSession& m_session;
    std::unique_ptr<Ui::CSafetyPage> m_ui;
    ui::LineButtons* m_lineButtons;  // a child of the page

    // The values bound to the controls: texts as shown or typed, check states 0 or 1.
    QString m_overTempOff;
    QString m_overTempLimit;
    QString m_overVoltageOff;
    QString m_underVoltageOff;
    QString m_overCurrentOff;
    int m_disableAlarm = 0;
    int m_pidDynamic = 0;
    QString m_maxPwm;
    int m_clearOverheatAlarm = 0;
    QString m_pullDownVoltage;
    QString m_tempGain;
    QString m_tempOffset;
    QString m_voltGain;
    QString m_voltOffset;

    // The block as last read, with its fields.
    ui::GroupForm m_form;
};
