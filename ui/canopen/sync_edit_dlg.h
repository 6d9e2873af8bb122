#pragma once
// The “编辑SYNC” editor: the SYNC COB-ID (0x1005), the communication cycle period (0x1006) and
// the synchronous window length (0x1007), shown and typed in milliseconds with three decimals and
// kept in microseconds. Its buttons are actions of the driver session. The page owns it, shows it
// over itself and calls showSync; closing it only hides it.
#include "driver/canopen_sequences.h"
#include "ui/session/driver_session.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class CCommParamPage;
class QLineEdit;

namespace Ui {
class CSyncEditDlg;
}

class CSyncEditDlg : public QDialog {
    Q_OBJECT

public:
    CSyncEditDlg(ui::DriverSession& session, CCommParamPage* page);
    ~CSyncEditDlg() override;

    bool exchange(bool collect);

    // The SYNC values the program holds: those read by the page's last load or by this editor,
    // or those the device accepted from it. The page's SYNC row shows them.
    std::uint32_t m_syncCobId = 0;
    std::uint32_t m_cyclePeriod = 0;   // µs
    std::uint32_t m_windowLength = 0;  // µs
    // Which of the three the device gave, by the last read and what it accepted since: a driver
    // may lack the optional 0x1006 and 0x1007.
    driver::canopen::SyncValues m_known;

    // Keeps the values of a read (those read before a failure too); what it did not read is not
    // known any more.
    void storeSync(const driver::canopen::SyncValues& values);
    // Shows the held values without reading the device; a value not known shows empty.
    void showSync();
    void updateButtons(bool sdoJobRunning);

public slots:
    void OnRead();
    void OnConfigure();

private:
    struct Typed {
        std::uint32_t cobId;
        std::uint32_t cyclePeriod;
        std::uint32_t windowLength;
    };
    std::optional<Typed> collectTyped();
    std::optional<ui::LineJob> configureJob();
    void showConfigured(const driver::canopen::SyncOutcome& outcome);
    void keepAccepted(const driver::canopen::SyncValues& values);
    void refuse(QLineEdit* edit, const driver::FieldSpec& field);

    ui::DriverSession& m_session;
    CCommParamPage* m_page;
    std::unique_ptr<Ui::CSyncEditDlg> m_ui;
    QString m_cobIdText;
    QString m_cyclePeriodText;
    QString m_windowLengthText;
};
