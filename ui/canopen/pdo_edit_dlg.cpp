// The PDO editor's window and its fields: what they show of a record or a report, and the checks
// of what was typed before any traffic. Its actions and their jobs live in pdo_edit_jobs.cpp,
// which uses what is here (and nothing here uses it).
#include "ui/canopen/pdo_edit_dlg.h"

#include "driver/canopen_text.h"
#include "driver/field_codec.h"
#include "platform/str_format.h"
#include "ui/common/data_exchange.h"
#include "ui/common/enter_key.h"
#include "ui/forms/field_refusal.h"
#include "ui/session/line_buttons.h"
#include "ui/common/message_box.h"
#include "ui_pdo_edit_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace canopen = driver::canopen;

namespace {

QString formatted(const char* format, unsigned value) {
    return QString::fromStdString(platform::strprintf(format, value));
}

}  // namespace

CPdoEditDlg::CPdoEditDlg(ui::DriverSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_objects(session.canopen()), m_ui(std::make_unique<Ui::CPdoEditDlg>()) {
    m_ui->setupUi(this);
    ui::keepEnterInFields(this);
    collectControls();
    exchange(false);
    connect(m_ui->loadButton, &QPushButton::clicked, this, &CPdoEditDlg::OnLoad);
    connect(m_ui->configureButton, &QPushButton::clicked, this, &CPdoEditDlg::OnConfigure);
    m_objects.addSdoWindow(this);
    connect(&m_objects, &ui::CanopenObjects::sdoBusyChanged, this, &CPdoEditDlg::updateButtons);
    connect(&m_objects, &ui::CanopenObjects::valuesForgotten, this, &CPdoEditDlg::forgetShownValues);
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
    const driver::PdoRecord& record = m_objects.pdoRecord(row);
    const bool transmit = canopen::isTransmitRow(row);
    if (transmit) {
        m_inhibitTimeText = QString::number(record.inhibitTime.value_or(0));
        m_eventTimeText = QString::number(record.eventTime.value_or(0));
    }
    m_ui->inhibitTimeEdit->setEnabled(transmit);
    m_ui->eventTimeEdit->setEnabled(transmit);
    m_cobIdText = QString::fromStdString(platform::strprintf("0x%X", canopen::shownCobId(record.cobId.value_or(0))));
    m_transmissionTypeText = QString::number(record.transmissionType.value_or(0));
    m_mappingCountText = QString::number(record.mappingCount);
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

// What the fields show is no longer the driver's: they are emptied and "配置" waits for a load, as
// before the row's first one. A load that waits for the line still fills them when it runs.
void CPdoEditDlg::forgetShownValues() {
    clearFields();
    exchange(false);
    m_configureAllowed = false;
    updateButtons();
}

// One SDO job at a time: the buttons wait while an action of the page or an editor runs or waits.
void CPdoEditDlg::updateButtons() {
    const bool busy = m_objects.sdoBusy();
    ui::setLineButtonEnabled(m_ui->loadButton, m_loadAllowed && !busy);
    ui::setLineButtonEnabled(m_ui->configureButton, m_configureAllowed && !busy);
}

void CPdoEditDlg::setFieldText(QLineEdit* edit, QString& bound, const QString& text) {
    bound = text;
    edit->setText(text);
}

// ---- Reports of a load ----

void CPdoEditDlg::showCommEntry(std::uint8_t subindex, std::uint32_t value) {
    switch (subindex) {
    case canopen::comm_sub::kCobId:
        setFieldText(m_ui->cobIdEdit, m_cobIdText, formatted("0x%08X", canopen::shownCobId(value)));
        break;
    case canopen::comm_sub::kTransmissionType:
        setFieldText(m_ui->transmissionTypeEdit, m_transmissionTypeText, QString::number(value));
        break;
    case canopen::comm_sub::kInhibitTime:
        setFieldText(m_ui->inhibitTimeEdit, m_inhibitTimeText, QString::number(value));
        break;
    case canopen::comm_sub::kEventTime:
        setFieldText(m_ui->eventTimeEdit, m_eventTimeText, QString::number(value));
        break;
    default: break;
    }
}

void CPdoEditDlg::showMappingCount(std::uint32_t value) {
    setFieldText(m_ui->mappingCountEdit, m_mappingCountText, QString::number(value));
}

void CPdoEditDlg::showMappingEntry(int entry, std::uint32_t value) {
    const auto k = static_cast<std::size_t>(entry - 1);
    const canopen::MappingEntry mapping = canopen::decodeMapping(value);
    setFieldText(m_mappingRows[k].index, m_indexTexts[k], formatted("0x%04X", mapping.index));
    setFieldText(m_mappingRows[k].subindex, m_subindexTexts[k], QString::number(mapping.subindex));
    setFieldText(m_mappingRows[k].bitLength, m_bitLengthTexts[k], QString::number(mapping.bitLength));
}

// ---- What a configuration takes ----

bool CPdoEditDlg::refuse(QLineEdit* edit, const QString& prompt) {
    ui::messageBox(this, prompt, ui::MessageIcon::Warning);
    edit->setFocus();
    edit->selectAll();
    return false;
}

namespace {

// The whole text's number within [min, max], the codec's way: a text without a number is 0.
std::optional<std::uint32_t> numberWithin(const QString& text, std::int64_t min, std::int64_t max, bool hex = false) {
    const std::string chars = text.toStdString();
    const std::optional<std::int64_t> value = hex ? driver::hexIntegerFromText(chars) : driver::integerFromText(chars);
    if (!value || *value < min || *value > max) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// A u16 time through the codec; refused when the register cannot hold it.
std::optional<std::uint16_t> timeWithin(const QString& text, const driver::FieldSpec& field) {
    std::uint16_t word = 0;
    if (!driver::fieldFromText(field, text.toStdString(), &word)) return std::nullopt;
    return word;
}

}  // namespace

// An empty communication field is not written: its record keeps the driver's value.
bool CPdoEditDlg::takeCommEntries(driver::PdoRecord& settings) {
    if (!m_cobIdText.trimmed().isEmpty()) {
        const std::optional<std::uint32_t> cobId = numberWithin(m_cobIdText, 0, 0xFFFFFFFF, true);
        if (!cobId) return refuse(m_ui->cobIdEdit, ui::fieldRangePrompt(canopen::kCobIdField));
        settings.cobId = canopen::cobIdToWrite(*cobId);
    }
    if (!m_transmissionTypeText.trimmed().isEmpty()) {
        const std::optional<std::uint32_t> type = numberWithin(m_transmissionTypeText, 0, 0xFF);
        if (!type) return refuse(m_ui->transmissionTypeEdit, ui::integerRangePrompt(0, 0xFF));
        settings.transmissionType = static_cast<std::uint8_t>(*type);
    }
    if (!m_inhibitTimeText.trimmed().isEmpty()) {
        settings.inhibitTime = timeWithin(m_inhibitTimeText, canopen::kInhibitTimeField);
        if (!settings.inhibitTime)
            return refuse(m_ui->inhibitTimeEdit, ui::fieldRangePrompt(canopen::kInhibitTimeField));
    }
    if (!m_eventTimeText.trimmed().isEmpty()) {
        settings.eventTime = timeWithin(m_eventTimeText, canopen::kEventTimeField);
        if (!settings.eventTime) return refuse(m_ui->eventTimeEdit, ui::fieldRangePrompt(canopen::kEventTimeField));
    }
    return true;
}

bool CPdoEditDlg::takeMapping(driver::PdoRecord& settings) {
    const std::optional<std::uint32_t> count = numberWithin(m_mappingCountText, 0, canopen::kMappingEntries);
    if (!count) return refuse(m_ui->mappingCountEdit, ui::integerRangePrompt(0, canopen::kMappingEntries));
    settings.mappingCount = static_cast<std::uint8_t>(*count);
    for (std::size_t k = 0; k < m_mappingRows.size(); ++k) {
        if (m_mappingEnabled[k] == 0) continue;  // a clear box is not written, so not checked
        const MappingRow& row = m_mappingRows[k];
        const std::optional<std::uint32_t> index = numberWithin(m_indexTexts[k], 0, 0xFFFF, true);
        if (!index) return refuse(row.index, ui::fieldRangePrompt(canopen::kMappingIndexField));
        const std::optional<std::uint32_t> subindex = numberWithin(m_subindexTexts[k], 0, 0xFF);
        if (!subindex) return refuse(row.subindex, ui::integerRangePrompt(0, 0xFF));
        const std::optional<std::uint32_t> bits =
            numberWithin(m_bitLengthTexts[k], canopen::kMinBitLength, canopen::kMaxBitLength);
        if (!bits) return refuse(row.bitLength, ui::integerRangePrompt(canopen::kMinBitLength, canopen::kMaxBitLength));
        settings.mapping[k] =
            canopen::encodeMapping({static_cast<std::uint16_t>(*index), static_cast<std::uint8_t>(*subindex),
                                    static_cast<std::uint8_t>(*bits)});
    }
    return true;
}

// Every typed value is checked against what its object holds before the first transfer.
std::optional<driver::PdoRecord> CPdoEditDlg::collectSettings() {
    driver::PdoRecord settings;
    if (!takeCommEntries(settings) || !takeMapping(settings)) return std::nullopt;
    return settings;
}
