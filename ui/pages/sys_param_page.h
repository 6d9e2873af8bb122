#pragma once
// The "系统参数" tab page: a read/configure form over the system blocks B (0x0070..0x0073) and
// A (0x0080..0x0089 and 0x008F). It stores block A in the session's shared groups, from which
// the set-point slider takes its range, and block B in words 8..11 of the shared signal image
// (the same four registers).
#include "ui/forms/group_form.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class CSysParamPage;
}

namespace ui {
class DriverSession;
class LineButtons;
}  // namespace ui

class CSysParamPage : public QWidget {
    Q_OBJECT

public:
    explicit CSysParamPage(ui::DriverSession& session, QWidget* parent = nullptr);
    ~CSysParamPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

public slots:
    void OnRead();       // "读取"
    void OnConfigure();  // "配置"

signals:
    // A "读取" succeeded: the driver is there, the motor buttons may be used.
    void blocksRead();

private:
    struct BlocksRead;
    struct BlocksWritten;

    void bindFields();
    void showRead(const BlocksRead& read);
    void showWritten(const BlocksWritten& written);

    ui::DriverSession& m_session;
    std::unique_ptr<Ui::CSysParamPage> m_ui;
    ui::LineButtons* m_lineButtons;  // a child of the page

    // Block A.
    int m_speedMode = 0;
    QString m_ratedCurrent;
    QString m_workCurrent;
    QString m_brakeCurrent;
    QString m_stallSeconds;
    int m_limitEnable = 0;
    int m_sq1Polarity = -1;
    int m_sq2Polarity = -1;
    QString m_accelBuffer;
    QString m_decelBuffer;
    // Block B.
    QString m_analogMin;
    QString m_analogMax;
    QString m_selfSpeedThreshold;
    int m_fourQuadrant = 0;

    // The blocks as last read, with their fields.
    ui::GroupForm m_blockA;
    ui::GroupForm m_blockB;
};
