// The page itself and its two register blocks: "读取" and "配置" of the RS-485 and CAN settings.
// The object list, its load worker, the editors' opening and "存储" live in
// comm_param_page_list.cpp.
#include "ui/canopen/comm_param_page.h"

#include "driver/canopen_text.h"
#include "driver/field_codec.h"
#include "driver/register_map.h"
#include "ui/canopen/sdo_messages.h"
#include "ui/common/data_exchange.h"
#include "ui/common/message_box.h"
#include "ui/session/driver_session.h"
#include "ui/session/group_jobs.h"
#include "ui/session/line_buttons.h"
#include "ui_comm_param_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <array>
#include <optional>
#include <vector>

namespace comm_a = driver::comm_a;
namespace comm_b = driver::comm_b;

namespace {

}  // namespace

CCommParamPage::CCommParamPage(ui::DriverSession& session, QWidget* parent)
    : QWidget(parent),
      m_pdoEditDlg(this),
      m_syncEditDlg(this),
      m_session(session),
      m_ui(std::make_unique<Ui::CCommParamPage>()),
      m_registerButtons(new ui::LineButtons(session, this)),
      m_imageB(driver::kCommParamsB),
      m_imageA(driver::kCommParamsA),
      m_updates(new ui::UpdateQueue(this)) {
    m_ui->setupUi(this);
    setUpList();
    exchange(false);
    m_registerButtons->add(m_ui->readCommButton);
    m_registerButtons->add(m_ui->configureCommButton, false);
    connectHandlers();
}

// The program is closing: every worker ends after its current transfer, before the windows and
// records it reports to go away (the editor joins its own). Nothing it posted is shown any more.
CCommParamPage::~CCommParamPage() {
    m_pdoEditDlg.abandonWorker();
    m_loadWorker.abandonAndJoin();
}

void CCommParamPage::connectHandlers() {
    connect(m_ui->readCommButton, &QPushButton::clicked, this, &CCommParamPage::OnReadComm);
    connect(m_ui->configureCommButton, &QPushButton::clicked, this, &CCommParamPage::OnConfigureComm);
    connect(m_ui->loadListButton, &QPushButton::clicked, this, &CCommParamPage::OnLoadList);
    connect(m_ui->storeButton, &QPushButton::clicked, this, &CCommParamPage::OnStore);
    // Activation: a double-click, or Enter on the current row.
    connect(m_ui->objectList, &QTreeWidget::itemActivated, this, &CCommParamPage::OnListDoubleClick);
}

bool CCommParamPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    dx.comboIndex(m_ui->rs485BaudCombo, m_rs485BaudIndex);
    dx.comboIndex(m_ui->parityCombo, m_parityIndex);
    dx.text(m_ui->slaveAddressEdit, m_slaveAddressText, 4);
    dx.comboIndex(m_ui->canBaudCombo, m_canBaudIndex);
    dx.comboIndex(m_ui->commModeCombo, m_commModeIndex);
    dx.text(m_ui->nodeIdEdit, m_nodeIdText, 4);
    dx.checkState(m_ui->configLockCheck, m_configLock);
    dx.checkState(m_ui->defaultRs485Check, m_defaultRs485);
    dx.checkState(m_ui->canopenAutostartCheck, m_canopenAutostart);
    dx.text(m_ui->heartbeatEdit, m_heartbeatText, 4);
    dx.text(m_ui->brakeTimeEdit, m_brakeTimeText, 4);
    return dx.ok();
}

// Block B, then block A; a failure of either changes nothing on the page.
void CCommParamPage::OnReadComm() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        return ui::readGroupsJob(m_session, this, {{&driver::kCommParamsB}, {&driver::kCommParamsA}},
                                 [this](const std::vector<ui::GroupRead>& read) { showRead(read[0].words, read[1].words); });
    });
}

void CCommParamPage::showRead(const ui::GroupWords& blockB, const ui::GroupWords& blockA) {
    m_imageB.set(blockB.data());
    m_imageA.set(blockA.data());
    showBlocks();
    exchange(false);
    m_registerButtons->setUsable(m_ui->configureCommButton);
}

// The item whose leading number is the baud rate, or the first one ("9600 ") when none is.
int CCommParamPage::rs485BaudItem(std::int64_t baud) const {
    for (int index = 0; index < m_ui->rs485BaudCombo->count(); ++index)
        if (driver::integerFromText(m_ui->rs485BaudCombo->itemText(index).toStdString()) == baud) return index;
    return 0;
}

void CCommParamPage::showBlocks() {
    const std::uint16_t* b = m_imageB.words();
    m_commModeIndex = m_imageB.showIndex(comm_b::kCommMode);
    m_nodeIdText = m_shown.nodeId = m_imageB.showText(comm_b::kNodeId);
    m_canBaudIndex = m_imageB.showIndex(comm_b::kCanBaud);
    m_slaveAddressText = m_shown.slaveAddress = m_imageB.showText(comm_b::kRs485Address);
    m_rs485BaudIndex = m_shown.rs485BaudIndex = rs485BaudItem(driver::fieldInteger(comm_b::kRs485Baud, b));
    m_parityIndex = m_imageB.showIndex(comm_b::kRs485Parity);
    // The box says "use the defaults", the word says "custom settings": checked exactly at 0.
    m_defaultRs485 = m_shown.defaultRs485 = driver::fieldInteger(comm_b::kRs485Custom, b) == 0 ? 1 : 0;
    m_canopenAutostart = m_imageB.showCheck(comm_b::kCanopenAutostart);
    m_heartbeatText = m_imageB.showText(comm_b::kHeartbeat);
    m_configLock = m_shown.configLock =
        static_cast<int>(driver::fieldInteger(comm_a::kConfigLock, m_imageA.words()) & 1);
    m_brakeTimeText = m_imageA.showText(comm_a::kLossBrakeTime);
}

// A slave address or node ID the person changed: hexadecimal with an "x" of either case.
bool CCommParamPage::takeIdentifier(ui::FieldImage& image, const driver::FieldSpec& field, const QString& text,
                                    const QString& shown) {
    if (text == shown) return true;
    const std::optional<std::int64_t> value = driver::identifierFromText(text.toStdString());
    return value && driver::fieldFromInteger(field, *value, image.words());
}

void CCommParamPage::refuse(QLineEdit* edit, const driver::FieldSpec& field) { ui::refuseField(this, edit, field); }

// Every field into copies of the blocks as read, before any traffic; false after refusing one.
bool CCommParamPage::collectBlocks(ui::FieldImage& b, ui::FieldImage& a) {
    b.takeIndex(comm_b::kCommMode, m_commModeIndex);
    if (!takeIdentifier(b, comm_b::kNodeId, m_nodeIdText, m_shown.nodeId)) {
        refuse(m_ui->nodeIdEdit, comm_b::kNodeId);
        return false;
    }
    b.takeIndex(comm_b::kCanBaud, m_canBaudIndex);
    if (!takeIdentifier(b, comm_b::kRs485Address, m_slaveAddressText, m_shown.slaveAddress)) {
        refuse(m_ui->slaveAddressEdit, comm_b::kRs485Address);
        return false;
    }
    if (m_rs485BaudIndex >= 0 && m_rs485BaudIndex != m_shown.rs485BaudIndex) {
        const std::string item = m_ui->rs485BaudCombo->itemText(m_rs485BaudIndex).toStdString();
        driver::fieldFromInteger(comm_b::kRs485Baud, driver::integerFromText(item).value_or(0), b.words());
    }
    b.takeIndex(comm_b::kRs485Parity, m_parityIndex);
    if (m_defaultRs485 != m_shown.defaultRs485)
        driver::fieldFromInteger(comm_b::kRs485Custom, m_defaultRs485 != 0 ? 0 : 1, b.words());
    b.takeCheck(comm_b::kCanopenAutostart, m_canopenAutostart);
    if (!b.takeText(comm_b::kHeartbeat, m_heartbeatText)) {
        refuse(m_ui->heartbeatEdit, comm_b::kHeartbeat);
        return false;
    }
    if (m_configLock != m_shown.configLock) driver::fieldFromInteger(comm_a::kConfigLock, m_configLock, a.words());
    if (!a.takeText(comm_a::kLossBrakeTime, m_brakeTimeText)) {
        refuse(m_ui->brakeTimeEdit, comm_a::kLossBrakeTime);
        return false;
    }
    return true;
}

// Block A is written only after block B succeeded.
void CCommParamPage::OnConfigureComm() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        if (!exchange(true)) return std::nullopt;
        ui::FieldImage blockB = m_imageB;
        ui::FieldImage blockA = m_imageA;
        if (!collectBlocks(blockB, blockA)) return std::nullopt;
        ui::GroupWrite writeB{&driver::kCommParamsB, {}};
        ui::GroupWrite writeA{&driver::kCommParamsA, {}};
        std::copy_n(blockB.words(), driver::kCommParamsB.count, writeB.words.begin());
        std::copy_n(blockA.words(), driver::kCommParamsA.count, writeA.words.begin());
        return ui::writeGroupsJob(m_session, this, {writeB, writeA});
    });
}

void CCommParamPage::markUnsaved() {
    m_unsaved = 1;
    updateButtons();
}

void CCommParamPage::showSdoAbort(QWidget* owner, const SdoBlock& reply) {
    ui::messageBox(owner, ui::sdoAbortMessage(reply));
}

bool CCommParamPage::sdoJobRunning() const { return m_loadWorker.running() || m_pdoEditDlg.workerRunning(); }

// "存储" is enabled exactly when there is something to store and no SDO job runs.
void CCommParamPage::updateButtons() {
    const bool busy = sdoJobRunning();
    m_ui->loadListButton->setEnabled(!busy);
    m_ui->storeButton->setEnabled(m_unsaved != 0 && !busy);
}

void CCommParamPage::sdoJobsChanged() {
    const bool busy = sdoJobRunning();
    updateButtons();
    m_pdoEditDlg.updateButtons(busy);
    m_syncEditDlg.updateButtons(busy);
}

bool CCommParamPage::finishBeforeClosing() {
    m_pendingRow = -1;
    if (m_pdoEditDlg.finishBeforeClosing()) return true;
    abandonSdoJobs();
    return false;
}

void CCommParamPage::abandonSdoJobs() {
    m_pendingRow = -1;
    m_loadWorker.abandon();
    ++m_generation;
    m_pdoEditDlg.abandonWorker();
}

void CCommParamPage::editorJobEnded() {
    sdoJobsChanged();
    if (!sdoJobRunning()) emit sdoJobsEnded();
    if (sdoJobRunning() || m_pendingRow < 0) return;
    const int row = m_pendingRow;
    m_pendingRow = -1;
    openEditorFor(row);
}
