#pragma once
// The “编辑SYNC” editor: the SYNC COB-ID (0x1005), the communication cycle period (0x1006) and
// the synchronous window length (0x1007), shown and typed in milliseconds with three decimals and
// kept in microseconds. Its buttons run their transfers on the window's thread. The page owns it,
// shows it over itself and calls showSync; closing it only hides it.
#include "driver/canopen_sequences.h"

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
    explicit CSyncEditDlg(CCommParamPage* page);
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

    // Uploads the three objects up to the first failure; the values read are kept.
    driver::canopen::SyncOutcome readSync();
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
    void keepAccepted(const driver::canopen::SyncValues& values);
    void refuse(QLineEdit* edit, const driver::FieldSpec& field);

    CCommParamPage* m_page;
    std::unique_ptr<Ui::CSyncEditDlg> m_ui;
    QString m_cobIdText;
    QString m_cyclePeriodText;
    QString m_windowLengthText;
};
