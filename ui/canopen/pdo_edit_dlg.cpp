// The PDO editor's window, its fields and openRow. Its two jobs (load and configure) and their
// reports live in pdo_edit_workers.cpp.
#include "ui/canopen/pdo_edit_dlg.h"

#include "platform/str_format.h"
#include "ui/canopen/comm_param_page.h"
#include "ui/common/data_exchange.h"
#include "ui/common/enter_key.h"
#include "ui/common/line_buttons.h"
#include "ui_pdo_edit_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace canopen = driver::canopen;

CPdoEditDlg::CPdoEditDlg(ui::DriverSession& session, CCommParamPage* page)
    : QDialog(page), m_session(session), m_page(page), m_ui(std::make_unique<Ui::CPdoEditDlg>()) {
    m_ui->setupUi(this);
    ui::keepEnterInFields(this);
    collectControls();
    exchange(false);
    connect(m_ui->loadButton, &QPushButton::clicked, this, &CPdoEditDlg::OnLoad);
    connect(m_ui->configureButton, &QPushButton::clicked, this, &CPdoEditDlg::OnConfigure);
}

CPdoEditDlg::~CPdoEditDlg() = default;

// The eight mapping rows; each edit is named after its entry, as a screen reader reads it.
void CPdoEditDlg::collectControls() {
    for (int k = 0; k < canopen::kMappingEntries; ++k) {
        const QString entry = QString::number(k + 1);
        MappingRow& row = m_mappingRows[static_cast<std::size_t>(k)];
        row.enabled = findChild<QCheckBox*>(QStringLiteral("mappingEnabled%1Check").arg(entry));
        row.index = findChild<QLineEdit*>(QStringLiteral("mappingIndex%1Edit").arg(entry));
        row.subindex = findChild<QLineEdit*>(QStringLiteral("mappingSubindex%1Edit").arg(entry));
        row.bitLength = findChild<QLineEdit*>(QStringLiteral("mappingBitLength%1Edit").arg(entry));
        row.index->setAccessibleName(QStringLiteral("映射对象%1索引").arg(entry));
        row.subindex->setAccessibleName(QStringLiteral("映射对象%1子索引").arg(entry));
        row.bitLength->setAccessibleName(QStringLiteral("映射对象%1位数").arg(entry));
    }
}

bool CPdoEditDlg::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    dx.text(m_ui->cobIdEdit, m_cobIdText, 10);
    dx.text(m_ui->transmissionTypeEdit, m_transmissionTypeText, 4);
    dx.text(m_ui->inhibitTimeEdit, m_inhibitTimeText, 6);
    dx.text(m_ui->eventTimeEdit, m_eventTimeText, 6);
    dx.text(m_ui->mappingCountEdit, m_mappingCountText, 4);
    for (std::size_t k = 0; k < m_mappingRows.size(); ++k) {
        const MappingRow& row = m_mappingRows[k];
        dx.checkState(row.enabled, m_mappingEnabled[k]);
        dx.text(row.index, m_indexTexts[k], 6);
        dx.text(row.subindex, m_subindexTexts[k], 4);
        dx.text(row.bitLength, m_bitLengthTexts[k], 4);
    }
    return dx.ok();
}

void CPdoEditDlg::clearFields() {
    for (QString* text :
         {&m_cobIdText, &m_transmissionTypeText, &m_inhibitTimeText, &m_eventTimeText, &m_mappingCountText})
        text->clear();
    for (std::size_t k = 0; k < m_mappingRows.size(); ++k) {
        m_indexTexts[k].clear();
        m_subindexTexts[k].clear();
        m_bitLengthTexts[k].clear();
        m_mappingEnabled[k] = 0;
    }
}

// A receive PDO opened from the list shows no times: its inhibit and event fields stay empty and
// disabled (and, being empty, are not written).
void CPdoEditDlg::showRecord(int row) {
    const driver::PdoCommRecord& record = m_pdoRecords[static_cast<std::size_t>(row)];
    const bool transmit = canopen::isTransmitRow(row);
    if (transmit) {
        m_inhibitTimeText = QString::number(record.inhibitTime);
        m_eventTimeText = QString::number(record.eventTime);
    }
    m_ui->inhibitTimeEdit->setEnabled(transmit);
    m_ui->eventTimeEdit->setEnabled(transmit);
    m_cobIdText = QString::fromStdString(platform::strprintf("0x%X", canopen::shownCobId(record.cobId)));
    m_transmissionTypeText = QString::number(record.transmissionType);
    m_mappingCountText = QString::number(record.mappingCount);
}

void CPdoEditDlg::openRow(int row) {
    const QString kind = canopen::isTransmitRow(row) ? QStringLiteral("TPDO") : QStringLiteral("RPDO");
    m_ui->pdoGroup->setTitle(QStringLiteral("%1%2参数设置").arg(kind).arg(canopen::pdoNumber(row)));
    clearFields();
    m_row = row;
    if (m_reloadComm == 0) showRecord(row);
    exchange(false);
    m_configureAllowed = false;
    m_loadAllowed = false;
    m_ui->loadButton->setText(QStringLiteral("载入中…"));
    m_job = Job::Load;
    const std::uint64_t generation = ++m_generation;
    const bool readComm = m_reloadComm != 0;
    m_session.request(this, [this, generation, row, readComm]() -> std::optional<ui::LineJob> {
        if (generation != m_generation) return std::nullopt;  // another row was opened since
        return loadJob(generation, row, readComm);
    });
}

void CPdoEditDlg::OnLoad() {
    if (m_page->sdoJobRunning()) return;
    m_reloadComm = 1;
    openRow(m_row);
}

// The state a job leaves behind when it ends, whatever its outcome.
void CPdoEditDlg::endJob() {
    if (m_job == Job::Load) m_ui->loadButton->setText(QStringLiteral("重新载入"));
    if (m_job == Job::Configure) {
        m_ui->configureButton->setText(QStringLiteral("配置"));
        m_configureAllowed = true;
    }
    m_loadAllowed = true;
    m_reloadComm = 0;
    m_job = Job::None;
}

void CPdoEditDlg::updateButtons(bool sdoJobRunning) {
    ui::setLineButtonEnabled(m_ui->loadButton, m_loadAllowed && !sdoJobRunning);
    ui::setLineButtonEnabled(m_ui->configureButton, m_configureAllowed && !sdoJobRunning);
}

void CPdoEditDlg::setFieldText(QLineEdit* edit, QString& bound, const QString& text) {
    bound = text;
    edit->setText(text);
}
