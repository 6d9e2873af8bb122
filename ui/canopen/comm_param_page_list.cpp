// The page's list of PDO and SYNC objects: its load, the editors opened from it, refreshList and
// "存储". The load and the store are actions of the driver session; the load's reports reach the
// page as updates of its job, in order.
#include "ui/canopen/comm_param_page.h"

#include "platform/str_format.h"
#include "ui/common/failure_message.h"
#include "ui/session/line_buttons.h"
#include "ui/common/message_box.h"
#include "ui_comm_param_page.h"

#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QTreeWidget>

namespace canopen = driver::canopen;

namespace {

constexpr int kColumnWidths[CCommParamPage::ColumnCount] = {72, 85, 72, 72, 72, 65};

QString cobIdCell(std::uint32_t cobId) { return QString::fromStdString(platform::strprintf("%08Xh", cobId)); }
QString numberCell(std::uint32_t value) { return QString::number(value); }

}  // namespace

// The load's reports, each handed to the page's thread as an update of the job.
class CommPageListUpdates : public canopen::ListLoadSink {
public:
    CommPageListUpdates(CCommParamPage* page, const ui::LineAccess& line) : m_page(page), m_line(line) {}

    void rowStarted(int row) override {
        m_line.post([page = m_page, row] { page->addListRow(row); });
    }
    void commEntryRead(int row, std::uint8_t subindex, std::uint32_t value) override {
        m_line.post([page = m_page, row, subindex, value] { page->showCommEntry(row, subindex, value); });
    }
    void mappingCountRead(int row, std::uint32_t value) override {
        m_line.post([page = m_page, row, value] { page->showMappingCount(row, value); });
    }
    void rowLoaded(int row) override {
        m_line.post([page = m_page, row] { page->markRowLoaded(row); });
    }
    void failed(const driver::SdoResult& failure) override {
        m_line.post([page = m_page, failure] { page->reportLoadFailure(failure); });
    }
    void syncRead(const canopen::SyncOutcome& sync) override {
        m_line.post([page = m_page, sync] { page->addSyncRow(sync); });
    }

private:
    CCommParamPage* m_page;
    const ui::LineAccess& m_line;
};

void CCommParamPage::setUpList() {
    QTreeWidget* list = m_ui->objectList;
    QTreeWidgetItem* header = list->headerItem();
    for (int column = 0; column < ColumnCount; ++column) {
        header->setTextAlignment(column, Qt::AlignCenter);
        list->setColumnWidth(column, kColumnWidths[column]);
    }
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
}

QTreeWidgetItem* CCommParamPage::listItem(int row) const {
    QTreeWidget* list = m_ui->objectList;
    for (int position = 0; position < list->topLevelItemCount(); ++position) {
        QTreeWidgetItem* item = list->topLevelItem(position);
        if (item->data(NameColumn, kRowRole).toInt() == row) return item;
    }
    return nullptr;
}

void CCommParamPage::setCell(int row, Column column, const QString& text) {
    if (QTreeWidgetItem* item = listItem(row)) item->setText(column, text);
}

// ---- Following the CANopen objects ----

void CCommParamPage::connectListHandlers() {
    m_objects.addSdoWindow(this);
    connect(&m_objects, &ui::CanopenObjects::sdoBusyChanged, this, &CCommParamPage::updateButtons);
    connect(&m_objects, &ui::CanopenObjects::unsavedChanged, this, &CCommParamPage::updateButtons);
    connect(&m_objects, &ui::CanopenObjects::configurationAccepted, this, &CCommParamPage::refreshList);
    // The objects are no longer the driver's: the list is empty again, as before its first load,
    // so no row shows or opens what the driver held before.
    connect(&m_objects, &ui::CanopenObjects::valuesForgotten, m_ui->objectList, &QTreeWidget::clear);
}

// One SDO job at a time; "存储" is enabled exactly when there is something to store.
void CCommParamPage::updateButtons() {
    const bool busy = m_objects.sdoBusy();
    ui::setLineButtonEnabled(m_ui->loadListButton, !busy);
    ui::setLineButtonEnabled(m_ui->storeButton, m_objects.unsaved() && !busy);
}

// ---- "载入" ----

// Rows stay closed from the click on; the list is rebuilt when the load begins.
void CCommParamPage::OnLoadList() {
    if (m_objects.sdoBusy()) return;
    m_loading = 1;
    m_session.request(this, [this] { return loadJob(); });
}

std::optional<ui::LineJob> CCommParamPage::loadJob() {
    m_loadLineFailed = false;
    m_ui->objectList->clear();
    m_ui->loadListButton->setText(QStringLiteral("载入…"));
    return ui::lineJob<canopen::ListLoadResult>(
        [this](ui::LineAccess& line) {
            CommPageListUpdates updates(this, line);
            return canopen::loadObjectList(line.link(), line.control(), updates);
        },
        [this](const canopen::ListLoadResult& result) { finishLoad(result); });
}

// Rows come in order, each after the ones before it; the SYNC row comes last.
void CCommParamPage::addListRow(int row) {
    auto* item = new QTreeWidgetItem(m_ui->objectList);
    item->setText(NameColumn, QString::fromStdString(canopen::rowName(row)));
    item->setData(NameColumn, kRowRole, row);
    item->setData(NameColumn, kLoadedRole, 0);
    for (int column = 0; column < ColumnCount; ++column) item->setTextAlignment(column, Qt::AlignCenter);
}

void CCommParamPage::showCommEntry(int row, std::uint8_t subindex, std::uint32_t value) {
    m_objects.setCommEntry(row, subindex, value);
    switch (subindex) {
    case canopen::comm_sub::kCobId: setCell(row, CobIdColumn, cobIdCell(value)); break;
    case canopen::comm_sub::kTransmissionType: setCell(row, TransmissionTypeColumn, numberCell(value)); break;
    case canopen::comm_sub::kInhibitTime: setCell(row, InhibitTimeColumn, numberCell(value)); break;
    case canopen::comm_sub::kEventTime: setCell(row, EventTimeColumn, numberCell(value)); break;
    default: break;
    }
}

void CCommParamPage::showMappingCount(int row, std::uint32_t value) {
    m_objects.setMappingCount(row, value);
    setCell(row, MappingCountColumn, numberCell(value));
}

void CCommParamPage::markRowLoaded(int row) {
    if (QTreeWidgetItem* item = listItem(row)) item->setData(NameColumn, kLoadedRole, 1);
}

void CCommParamPage::reportLoadFailure(const driver::SdoResult& failure) {
    m_loadLineFailed = !failure.aborted;
    ui::showFailure(this, failure);
}

// The SYNC row stands after the PDO rows completely loaded. It shows what was read of its three
// objects and opens once anything was: 0x1006 and 0x1007 are optional, and a driver without one
// leaves only that cell empty (the window length has none). Which object failed is said, unless
// the line already failed in the PDO part and was reported then.
void CCommParamPage::addSyncRow(const canopen::SyncOutcome& sync) {
    m_objects.setSyncRead(sync.values);
    int position = 0;
    while (position < m_ui->objectList->topLevelItemCount() &&
           m_ui->objectList->topLevelItem(position)->data(NameColumn, kLoadedRole).toInt() == 1)
        ++position;
    auto* item = new QTreeWidgetItem();
    m_ui->objectList->insertTopLevelItem(position, item);
    item->setText(NameColumn, QString::fromStdString(canopen::rowName(canopen::kSyncRow)));
    item->setData(NameColumn, kRowRole, canopen::kSyncRow);
    for (int column = 0; column < ColumnCount; ++column) item->setTextAlignment(column, Qt::AlignCenter);
    item->setData(NameColumn, kLoadedRole, sync.values.cobId ? 1 : 0);
    if (sync.values.cobId) item->setText(CobIdColumn, cobIdCell(*sync.values.cobId));
    if (sync.values.cyclePeriod) item->setText(EventTimeColumn, numberCell(*sync.values.cyclePeriod));
    if (!sync.failure.ok() && (sync.failure.aborted || !m_loadLineFailed)) ui::showFailure(this, sync.failure);
}

void CCommParamPage::finishLoad(const canopen::ListLoadResult& result) {
    m_loading = 0;
    m_ui->loadListButton->setText(QStringLiteral("载入"));
    if (!result.ended && result.rowsLoaded == canopen::kPdoRows) ui::messageBox(this, QStringLiteral("读取完毕"));
}

// ---- Opening the editors ----

void CCommParamPage::OnListDoubleClick() {
    QTreeWidget* list = m_ui->objectList;
    QTreeWidgetItem* selected = nullptr;
    for (int position = 0; position < list->topLevelItemCount() && selected == nullptr; ++position)
        if (list->topLevelItem(position)->isSelected()) selected = list->topLevelItem(position);
    if (selected == nullptr) return;
    openEditorFor(selected->data(NameColumn, kRowRole).toInt());
}

bool CCommParamPage::rowOpens(int row) const {
    const QTreeWidgetItem* item = listItem(row);
    return m_loading == 0 && item != nullptr && item->data(NameColumn, kLoadedRole).toInt() == 1;
}

// A row opens at once; a load of the PDO editor ends after its current transfer, and nothing it
// still reports reaches the new row. A job that cannot end early (a configuration that has begun
// to change the device, the SYNC editor's transfers) or an action still waiting for the line goes
// first, as the clicks came: the row opens after it, and of the rows double-clicked meanwhile
// only the last one.
void CCommParamPage::openEditorFor(int row) {
    if (!rowOpens(row)) return;
    const bool pdoEditorWaits = m_session.busy(&m_pdoEditDlg) && !m_session.running(&m_pdoEditDlg);
    const bool waits = m_session.busy(this) || m_session.busy(&m_syncEditDlg) || pdoEditorWaits;
    if (!waits && m_session.requestStop(&m_pdoEditDlg)) {
        openNow(row);
        return;
    }
    const std::uint64_t request = ++m_openRequests;
    m_session.request(this, [this, row, request]() -> std::optional<ui::LineJob> {
        if (request == m_openRequests && rowOpens(row)) openNow(row);
        return std::nullopt;
    });
}

void CCommParamPage::openNow(int row) {
    if (row == canopen::kSyncRow) {
        m_pdoEditDlg.hide();
        openSyncEditor();
    } else {
        m_syncEditDlg.hide();
        openPdoEditor(row);
    }
}

// A window never shown has no frame yet: the window manager will frame it like the main window.
QSize CCommParamPage::frameSizeOf(const QWidget* editor) const {
    const QSize frameSize = editor->frameGeometry().size();
    if (frameSize != editor->size()) return frameSize;
    const QWidget* main = window();
    const QRect outer = main->frameGeometry();
    const QRect inner = main->geometry();
    return editor->size().grownBy(QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                           outer.right() - inner.right(), outer.bottom() - inner.bottom()));
}

// Keeps the editor's size and centres it over the page (integer halves, as the page's own
// rectangle gives them).
void CCommParamPage::centreOverPage(QWidget* editor) {
    // The editor's size as it will be shown: its layout's minimum may exceed the template's.
    editor->ensurePolished();
    if (QLayout* layout = editor->layout()) layout->activate();
    const QRect page(mapToGlobal(QPoint(0, 0)), size());
    const QSize frame = frameSizeOf(editor);
    editor->move(page.left() + (page.width() - frame.width()) / 2, page.top() + (page.height() - frame.height()) / 2);
    editor->show();
    editor->raise();
    editor->activateWindow();
}

void CCommParamPage::openPdoEditor(int row) {
    centreOverPage(&m_pdoEditDlg);
    m_pdoEditDlg.m_reloadComm = 0;
    m_pdoEditDlg.openRow(row);
}

void CCommParamPage::openSyncEditor() {
    centreOverPage(&m_syncEditDlg);
    m_syncEditDlg.showSync();
}

// ---- refreshList and "存储" ----

void CCommParamPage::refreshList() {
    for (int row = 0; row < canopen::kPdoRows; ++row) {
        QTreeWidgetItem* item = listItem(row);
        if (item == nullptr) continue;
        const driver::PdoRecord& record = m_objects.pdoRecord(row);
        const std::pair<Column, QString> cells[] = {
            {CobIdColumn, cobIdCell(record.cobId.value_or(0))},
            {TransmissionTypeColumn, numberCell(record.transmissionType.value_or(0))},
            {InhibitTimeColumn, numberCell(record.inhibitTime.value_or(0))},
            {EventTimeColumn, numberCell(record.eventTime.value_or(0))},
            {MappingCountColumn, numberCell(record.mappingCount)},
        };
        // A cell the device never gave (an entry the object lacks, a row whose load stopped)
        // stays empty.
        for (const auto& [column, text] : cells)
            if (!item->text(column).isEmpty()) item->setText(column, text);
    }
    // The SYNC row shows the values the device gave; one it lacks stays empty.
    QTreeWidgetItem* sync = listItem(canopen::kSyncRow);
    if (sync == nullptr || sync->data(NameColumn, kLoadedRole).toInt() != 1) return;
    const driver::SyncRecord& known = m_objects.syncKnown();
    if (known.cobId) sync->setText(CobIdColumn, cobIdCell(m_objects.syncCobId()));
    if (known.cyclePeriod) sync->setText(EventTimeColumn, numberCell(m_objects.cyclePeriod()));
}

void CCommParamPage::OnStore() {
    if (m_objects.sdoBusy()) return;
    m_session.request(this, [this] { return storeJob(); });
}

std::optional<ui::LineJob> CCommParamPage::storeJob() {
    if (!m_objects.unsaved()) {
        ui::messageBox(this, QStringLiteral("没有要保存的参数"));
        return std::nullopt;
    }
    return ui::lineJob<std::optional<driver::SdoResult>>(
        [](ui::LineAccess& line) -> std::optional<driver::SdoResult> {
            if (!line.control().commit()) return std::nullopt;
            return canopen::storeParameters(line.link());
        },
        [this](const std::optional<driver::SdoResult>& stored) {
            if (!stored) return;
            if (!stored->ok()) return ui::showFailure(this, *stored);
            ui::messageBox(this, QStringLiteral("保存成功"));
            m_objects.markSaved();
        });
}
