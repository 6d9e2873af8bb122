#pragma once
// The “编辑SYNC” editor: the SYNC COB-ID (0x1005), the communication cycle period (0x1006) and
// the synchronous window length (0x1007), shown and typed in milliseconds with three decimals and
// kept in microseconds (ui::CanopenObjects holds them). Its buttons are actions of the driver
// session. The communication page shows it over itself and calls showSync; closing it only hides
// it.
#include "driver/canopen_sequences.h"
#include "ui/session/driver_session.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QLineEdit;

namespace Ui {
class CSyncEditDlg;
}

class CSyncEditDlg : public QDialog {
    Q_OBJECT

public:
    CSyncEditDlg(ui::DriverSession& session, QWidget* parent);
    ~CSyncEditDlg() override;

    bool exchange(bool collect);

    // Shows the values held without reading the device; a value not known shows empty.
    void showSync();

public slots:
    void OnRead();
    void OnConfigure();

private:
    struct Typed {
        std::uint32_t cobId;
        std::uint32_t cyclePeriod;
        std::uint32_t windowLength;
    };
    void updateButtons();
    std::optional<Typed> collectTyped();
    std::optional<ui::LineJob> configureJob();
    void showConfigured(const driver::canopen::SyncOutcome& outcome);
    void refuse(QLineEdit* edit, const driver::FieldSpec& field);

    ui::DriverSession& m_session;
    ui::CanopenObjects& m_objects;
    std::unique_ptr<Ui::CSyncEditDlg> m_ui;
    QString m_cobIdText;
    QString m_cyclePeriodText;
    QString m_windowLengthText;
    // How often the values held were forgotten: a "配置" clicked before the last time sends nothing.
    std::uint64_t m_forgotten = 0;
};
