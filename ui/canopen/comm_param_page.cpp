// The page itself and its two register blocks: "读取" and "配置" of the RS-485 and CAN settings.
// The object list, its load, the editors' opening and "存储" live in
// comm_param_page_list.cpp.
#include "ui/canopen/comm_param_page.h"

#include "driver/register_map.h"
#include "ui/canopen/sdo_messages.h"
#include "ui/common/data_exchange.h"
#include "ui/common/message_box.h"
#include "ui/forms/form_jobs.h"
#include "ui/session/driver_session.h"
#include "ui/session/line_buttons.h"
#include "ui_comm_param_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <optional>
#include <vector>

namespace comm_a = driver::comm_a;
namespace comm_b = driver::comm_b;

namespace {

// Characters a person may type in each of the four texts.
constexpr int kTextChars = 4;

}  // namespace

CCommParamPage::CCommParamPage(ui::DriverSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_objects(session.canopen()),
      m_pdoEditDlg(session, this),
      m_syncEditDlg(session, this),
      m_ui(std::make_unique<Ui::CCommParamPage>()),
      m_registerButtons(new ui::LineButtons(session, this)),
      m_blockB(driver::kCommParamsB),
      m_blockA(driver::kCommParamsA) {
    m_ui->setupUi(this);
    setUpList();
    bindFields();
    exchange(false);
    m_registerButtons->add(m_ui->readCommButton);
    m_registerButtons->add(m_ui->configureCommButton, false);
    connectHandlers();
    connectListHandlers();
}

CCommParamPage::~CCommParamPage() = default;

void CCommParamPage::connectHandlers() {
    connect(m_ui->readCommButton, &QPushButton::clicked, this, &CCommParamPage::OnReadComm);
    connect(m_ui->configureCommButton, &QPushButton::clicked, this, &CCommParamPage::OnConfigureComm);
    connect(m_ui->loadListButton, &QPushButton::clicked, this, &CCommParamPage::OnLoadList);
    connect(m_ui->storeButton, &QPushButton::clicked, this, &CCommParamPage::OnStore);
    // Activation: a double-click, or Enter on the current row.
    connect(m_ui->objectList, &QTreeWidget::itemActivated, this, &CCommParamPage::OnListDoubleClick);
}

// The slave address and the node ID are shown as "0x0A" and taken as hexadecimal with an "x" of
// either case or as decimal numbers. The 485 baud rate is the item whose number it is. The box
// "端口控制时485使用默认通讯参数" says "use the defaults" where the word says "custom settings":
// it is checked exactly at 0. Of A word 0 the page shows bit 0 and writes it alone.
void CCommParamPage::bindFields() {
    m_blockB.index(comm_b::kCommMode, m_ui->commModeCombo, m_commModeIndex);
    m_blockB.identifier(comm_b::kNodeId, m_ui->nodeIdEdit, m_nodeIdText, kTextChars);
    m_blockB.index(comm_b::kCanBaud, m_ui->canBaudCombo, m_canBaudIndex);
    m_blockB.identifier(comm_b::kRs485Address, m_ui->slaveAddressEdit, m_slaveAddressText, kTextChars);
    m_blockB.itemNumber(comm_b::kRs485Baud, m_ui->rs485BaudCombo, m_rs485BaudIndex);
    m_blockB.index(comm_b::kRs485Parity, m_ui->parityCombo, m_parityIndex);
    m_blockB.invertedCheck(comm_b::kRs485Custom, m_ui->defaultRs485Check, m_defaultRs485);
    m_blockB.check(comm_b::kCanopenAutostart, m_ui->canopenAutostartCheck, m_canopenAutostart);
    m_blockB.text(comm_b::kHeartbeat, m_ui->heartbeatEdit, m_heartbeatText, kTextChars);
    m_blockA.bit0Check(comm_a::kConfigLock, m_ui->configLockCheck, m_configLock);
    m_blockA.text(comm_a::kLossBrakeTime, m_ui->brakeTimeEdit, m_brakeTimeText, kTextChars);
}

bool CCommParamPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    m_blockB.exchange(dx, comm_b::kRs485Baud);
    m_blockB.exchange(dx, comm_b::kRs485Parity);
    m_blockB.exchange(dx, comm_b::kRs485Address);
    m_blockB.exchange(dx, comm_b::kCanBaud);
    m_blockB.exchange(dx, comm_b::kCommMode);
    m_blockB.exchange(dx, comm_b::kNodeId);
    m_blockA.exchange(dx, comm_a::kConfigLock);
    m_blockB.exchange(dx, comm_b::kRs485Custom);
    m_blockB.exchange(dx, comm_b::kCanopenAutostart);
    m_blockB.exchange(dx, comm_b::kHeartbeat);
    m_blockA.exchange(dx, comm_a::kLossBrakeTime);
    return dx.ok();
}

// Block B, then block A; a failure of either changes nothing on the page.
void CCommParamPage::OnReadComm() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        return ui::readFormsJob(m_session, this, {{&m_blockB}, {&m_blockA}}, [this](const std::vector<ui::GroupRead>&) {
            exchange(false);
            m_registerButtons->setUsable(m_ui->configureCommButton);
        });
    });
}

// Every field is taken before any traffic; block A is written only after block B succeeded.
void CCommParamPage::OnConfigureComm() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        if (!exchange(true)) return std::nullopt;
        return ui::configureFormsJob(m_session, this, {&m_blockB, &m_blockA});
    });
}
