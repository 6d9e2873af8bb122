#pragma once
// The “通讯参数” tab page: the driver's RS-485 and CAN settings (communication blocks B and A),
// and the list of its CANopen PDO and SYNC objects, loaded through the SDO tunnel as a job of the
// driver session. A double-click on a loaded row opens the PDO or the SYNC editor over the page;
// after an editor configured the device, "存储" makes the driver store its parameters.
//
// The PDO records, the SYNC values, what is left to store and the one SDO job slot are
// ui::CanopenObjects of the session: the page and the editors change them and follow them, and the
// editors do not know the page.
#include "driver/pdo_records.h"
#include "driver/sdo.h"
#include "ui/canopen/pdo_edit_dlg.h"
#include "ui/canopen/sync_edit_dlg.h"
#include "ui/forms/group_form.h"
#include "ui/session/driver_session.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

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

    ui::DriverSession& m_session;
    ui::CanopenObjects& m_objects;
    CPdoEditDlg m_pdoEditDlg;
    CSyncEditDlg m_syncEditDlg;
    int m_loading = 0;  // a load of the list was asked for and has not ended

    // Rewrites the list's cells from the records and SYNC values held: every non-empty cell of a
    // PDO row, and the SYNC row's COB-ID and cycle period, those the device gave, once that row is
    // loaded.
    void refreshList();
    // The item of a row identity, or null.
    QTreeWidgetItem* listItem(int row) const;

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

    void connectListHandlers();
    bool rowOpens(int row) const;
    void openNow(int row);
    std::optional<ui::LineJob> loadJob();
    std::optional<ui::LineJob> storeJob();

    // Updates of the list's load, on the page's thread.
    void addListRow(int row);
    void showCommEntry(int row, std::uint8_t subindex, std::uint32_t value);
    void showMappingCount(int row, std::uint32_t value);
    void markRowLoaded(int row);
    void reportLoadFailure(const driver::SdoResult& failure);
    void addSyncRow(const driver::canopen::SyncOutcome& sync);
    void finishLoad(const driver::canopen::ListLoadResult& result);
    void setCell(int row, Column column, const QString& text);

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

    std::uint64_t m_openRequests = 0;  // double-clicks that waited for an editor's job to end
    bool m_loadLineFailed = false;  // the load's PDO part ended on a failed exchange, reported
};
