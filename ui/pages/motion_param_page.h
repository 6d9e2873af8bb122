#pragma once
// The "运动参数" tab page: three independent groups, each with its own "读取" and "配置" — the two
// speed-loop PID sets, the preset speeds, and the motion block (acceleration, deceleration,
// maximum feedback frequency, over-current allowance). Numbers are held as numbers and validated
// when the page collects its fields; every "配置" validates all three groups.
#include "ui/forms/form_jobs.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAbstractButton;

namespace Ui {
class CMotionParamPage;
}

namespace ui {
class DriverSession;
class LineButtons;
}  // namespace ui

class CMotionParamPage : public QWidget {
    Q_OBJECT

public:
    explicit CMotionParamPage(ui::DriverSession& session, QWidget* parent = nullptr);
    ~CMotionParamPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

public slots:
    void OnReadPid();
    void OnConfigurePid();
    void OnReadPresetSpeed();
    void OnConfigurePresetSpeed();
    void OnReadMotion();
    void OnConfigureMotion();

private:
    void bindFields();
    void connectButtons();
    void readGroups(std::vector<ui::FormToRead> forms, QAbstractButton* configure,
                    ui::AfterSuccess after = ui::AfterSuccess::Nothing);
    void configure(std::vector<const ui::GroupForm*> forms, ui::AfterSuccess after = ui::AfterSuccess::Nothing);

    ui::DriverSession& m_session;
    std::unique_ptr<Ui::CMotionParamPage> m_ui;
    ui::LineButtons* m_lineButtons;  // a child of the page

    // "自测速PID:", over PID block A.
    float m_selfKp = 0.02F;
    float m_selfKi = 0.02F;
    float m_selfKd = 0.02F;
    std::int32_t m_selfTd = 1;
    // "外接测速PID:", over PID block B.
    float m_extKp = 0.0F;
    float m_extKi = 0.0F;
    float m_extKd = 0.0F;
    std::int32_t m_extTd = 0;
    // "预设速度参数".
    int m_presetMode = -1;
    int m_triggerMode = -1;
    std::int32_t m_forwardSpeed = 0;
    std::int32_t m_reverseSpeed = 0;
    // "运动参数设置"; its maximum feedback frequency is the session's shared value, which the
    // refresh of the set-point's range also writes in speed-control mode 2 (the field shows it at
    // the page's next redisplay).
    std::uint32_t m_accel = 0;
    std::uint32_t m_decel = 0;
    QString m_overloadMultiple;
    QString m_overloadSeconds;

    // The four groups as last read, with their fields.
    ui::GroupForm m_pidSelf;
    ui::GroupForm m_pidExternal;
    ui::GroupForm m_preset;
    ui::GroupForm m_motion;
};
