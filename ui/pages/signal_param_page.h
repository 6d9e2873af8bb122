#pragma once
// The "信号参数" tab page: a read/configure form over the signal block (24 registers from
// 0x0068): the speed input, the digital input levels, the speed-feedback device and the VO
// output. Words 8..11 of the block are the system page's block B and are not shown here; every
// configure starts from the session's shared image of the block.
#include "ui/forms/group_form.h"

#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;

namespace Ui {
class CSignalParamPage;
}

namespace ui {
class DriverSession;
class LineButtons;
}  // namespace ui

class CSignalParamPage : public QWidget {
    Q_OBJECT

public:
    explicit CSignalParamPage(ui::DriverSession& session, QWidget* parent = nullptr);
    ~CSignalParamPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

public slots:
    void OnRead();             // "读取"
    void OnConfigure();        // "配置"
    void OnInputTypeChange();  // a person's change of "输入信号类型"

private:
    void bindFields();

    ui::DriverSession& m_session;
    std::unique_ptr<Ui::CSignalParamPage> m_ui;
    ui::LineButtons* m_lineButtons;  // a child of the page
    // "数字信号类型", whose selection OnInputTypeChange sets directly.
    QComboBox* m_digitalTypeCombo = nullptr;

    int m_inputType = -1;
    QString m_ignoreBelow;
    QString m_potMin;
    QString m_potMax;
    QString m_analogGain;
    QString m_analogOffset;
    int m_digitalType = -1;
    int m_digitalPolarity = -1;
    QString m_logicThreshold;
    QString m_pulseRate;
    int m_feedbackDevice = -1;
    QString m_pulsesPerRev;
    QString m_feedbackRatio;
    QString m_maxSpeed;
    int m_voOutput = -1;
    int m_alwaysMeasureSpeed = 0;

    // The block as this page last read it, with its fields.
    ui::GroupForm m_form;
};
