#pragma once
// The “通讯参数” tab page: the driver's RS-485 and CAN settings (communication blocks B and A),
// and the list of its CANopen PDO and SYNC objects, loaded through the SDO tunnel on a worker
// thread. A double-click on a loaded row opens the PDO or the SYNC editor over the page; after an
// editor configured the device, "存储" makes the driver store its parameters.
//
// One SDO job at a time: while the page's load or an editor's worker runs, the page's "载入" and
// "存储" and the editors' buttons are disabled (sdoJobsChanged keeps them so).
#include "driver/pdo_records.h"
#include "driver/sdo.h"
#include "ui/canopen/pdo_edit_dlg.h"
#include "ui/canopen/sdo_worker.h"
#include "ui/canopen/sync_edit_dlg.h"
#include "ui/common/update_queue.h"
#include "ui/forms/group_form.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLineEdit;
class QTreeWidgetItem;

namespace Ui {
class CCommParamPage;
}

namespace ui {
class DriverSession;
class LineButtons;
}  // namespace ui

class CCommParamPage : public QWidget {
    Q_OBJECT

public:
    // The list's columns.
    enum Column {
        NameColumn,
        CobIdColumn,
        TransmissionTypeColumn,
        InhibitTimeColumn,
        EventTimeColumn,
        MappingCountColumn,
        ColumnCount
    };
    // Item data of a row (column 0): its identity (0..7 the PDO rows, 8 SYNC) and 1 once it can
    // be opened (a PDO row completely loaded, the SYNC row with anything read), else 0. Rows are
    // found by identity, never by position: after a load that stopped at row k the SYNC row
    // stands at position k.
    static constexpr int kRowRole = Qt::UserRole;
    static constexpr int kLoadedRole = Qt::UserRole + 1;

    explicit CCommParamPage(ui::DriverSession& session, QWidget* parent = nullptr);
    ~CCommParamPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

    CPdoEditDlg m_pdoEditDlg;
    CSyncEditDlg m_syncEditDlg;
    int m_loading = 0;  // the load worker runs; set by "载入" before it starts
    int m_unsaved = 0;  // an editor configured the device since the last store

    // Rewrites the list's cells from the editors' values: every non-empty cell of a PDO row, and
    // the SYNC row's COB-ID and cycle period, those the device gave, once that row is loaded.
    void refreshList();
    // After an editor's successful configuration: something to store; "存储" follows.
    void markUnsaved();
    // "访问对象(索引号:0x%04X,子索引:%d)传送终止：%s" in a message box owned by owner.
    static void showSdoAbort(QWidget* owner, const SdoBlock& reply);

    // A worker of the page or of the PDO editor runs.
    bool sdoJobRunning() const;
    // A worker started or ended: the buttons of the page and both editors follow.
    void sdoJobsChanged();
    // The PDO editor's worker has ended and the editor is done with its outcome: a row whose
    // opening waited for the configuration to end is opened now.
    void editorJobEnded();
    // The program is asked to close. Loads end after their current transfer and no row waits to
    // open any more. True when a PDO configuration has begun to change the device and runs on to
    // its end; sdoJobsEnded follows once it has ended and its outcome was shown.
    bool finishBeforeClosing();
    // The program closes now: every worker ends after its current transfer, silently.
    void abandonSdoJobs();
    // The item of a row identity, or null.
    QTreeWidgetItem* listItem(int row) const;
    std::uint64_t jobGeneration() const { return m_generation; }
    // Where the load worker's reports wait for the page's thread.
    ui::UpdateQueue* updateQueue() const { return m_updates; }

signals:
    // No worker of the page or of the PDO editor runs any more.
    void sdoJobsEnded();

public slots:
    void OnReadComm();
    void OnConfigureComm();
    void OnLoadList();
    void OnStore();
    void OnListDoubleClick();

private:
    friend class CommPageListUpdates;

    void setUpList();
    void connectHandlers();
    void bindFields();

    void openEditorFor(int row);
    void openPdoEditor(int row);
    void openSyncEditor();
    void centreOverPage(QWidget* editor);
    QSize frameSizeOf(const QWidget* editor) const;
    void updateButtons();

    // Updates of the load worker, on the page's thread.
    void addListRow(int row);
    void showCommEntry(int row, std::uint8_t subindex, std::uint32_t value);
    void showMappingCount(int row, std::uint32_t value);
    void markRowLoaded(int row);
    void reportLoadFailure(const driver::SdoResult& failure);
    void addSyncRow(const driver::canopen::SyncOutcome& sync);
    void finishLoad(int rowsLoaded);
    void setCell(int row, Column column, const QString& text);

    ui::DriverSession& m_session;
    std::unique_ptr<Ui::CCommParamPage> m_ui;
    ui::LineButtons* m_registerButtons;  // "读取" and "配置" of the two blocks; a child of the page

    // The blocks as last read, with their fields, so that an unchanged configure writes back
    // what was read.
    ui::GroupForm m_blockB;
    ui::GroupForm m_blockA;

    // Bound to the controls.
    int m_rs485BaudIndex = -1;
    int m_parityIndex = -1;
    int m_canBaudIndex = -1;
    int m_commModeIndex = -1;
    QString m_slaveAddressText;
    QString m_nodeIdText;
    QString m_heartbeatText;
    QString m_brakeTimeText;
    int m_configLock = 0;
    int m_defaultRs485 = 0;
    int m_canopenAutostart = 0;

    int m_pendingRow = -1;  // a row double-clicked while a configuration ran to its end
    bool m_loadLineFailed = false;  // the load's PDO part ended on a failed exchange, reported
    std::uint64_t m_generation = 0;
    ui::UpdateQueue* m_updates;  // a child of the page
    ui::SdoWorker m_loadWorker;  // last: stopped and joined first
};
