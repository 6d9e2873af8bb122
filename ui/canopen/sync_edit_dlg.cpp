#include "ui/canopen/sync_edit_dlg.h"

#include "driver/canopen_text.h"
#include "driver/field_codec.h"
#include "platform/str_format.h"
#include "ui/canopen/comm_param_page.h"
#include "ui/canopen/sdo_messages.h"
#include "ui/canopen/sdo_worker.h"
#include "ui/common/data_exchange.h"
#include "ui/common/enter_key.h"
#include "ui/forms/field_refusal.h"
#include "ui/common/message_box.h"
#include "ui_sync_edit_dlg.h"

#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace canopen = driver::canopen;

namespace {

// A SYNC value through the codec, in a two-word scratch image.
using Scratch = std::array<std::uint16_t, 2>;

QString timeText(const driver::FieldSpec& field, std::uint32_t microseconds) {
    Scratch words{};
    driver::wordsFromU32(microseconds, words.data());
    return QString::fromStdString(driver::fieldText(field, words.data()));
}

std::optional<std::uint32_t> typedTime(const driver::FieldSpec& field, const QString& text) {
    Scratch words{};
    if (!driver::fieldFromText(field, text.toStdString(), words.data())) return std::nullopt;
    return driver::u32FromWords(words.data());
}

}  // namespace

CSyncEditDlg::CSyncEditDlg(CCommParamPage* page)
    : QDialog(page), m_page(page), m_ui(std::make_unique<Ui::CSyncEditDlg>()) {
    m_ui->setupUi(this);
    ui::keepEnterInFields(this);
    exchange(false);
    connect(m_ui->readButton, &QPushButton::clicked, this, &CSyncEditDlg::OnRead);
    connect(m_ui->configureButton, &QPushButton::clicked, this, &CSyncEditDlg::OnConfigure);
}

CSyncEditDlg::~CSyncEditDlg() = default;

bool CSyncEditDlg::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    dx.text(m_ui->cobIdEdit, m_cobIdText);
    dx.text(m_ui->cyclePeriodEdit, m_cyclePeriodText);
    dx.text(m_ui->windowLengthEdit, m_windowLengthText);
    return dx.ok();
}

canopen::SyncOutcome CSyncEditDlg::readSync() {
    const canopen::SyncOutcome outcome = canopen::readSync(ui::mainWindowLink());
    storeSync(outcome.values);
    return outcome;
}

void CSyncEditDlg::storeSync(const canopen::SyncValues& values) {
    m_known = {};
    keepAccepted(values);
}

// Values the device gave (read, or accepted from a configuration) are held and known.
void CSyncEditDlg::keepAccepted(const canopen::SyncValues& values) {
    if (values.cobId) {
        m_syncCobId = *values.cobId;
        m_known.cobId = values.cobId;
    }
    if (values.cyclePeriod) {
        m_cyclePeriod = *values.cyclePeriod;
        m_known.cyclePeriod = values.cyclePeriod;
    }
    if (values.windowLength) {
        m_windowLength = *values.windowLength;
        m_known.windowLength = values.windowLength;
    }
}

void CSyncEditDlg::showSync() {
    m_cobIdText = m_known.cobId ? QString::fromStdString(platform::strprintf("0x%X", m_syncCobId)) : QString();
    m_cyclePeriodText = m_known.cyclePeriod ? timeText(canopen::kCyclePeriodField, m_cyclePeriod) : QString();
    m_windowLengthText = m_known.windowLength ? timeText(canopen::kWindowLengthField, m_windowLength) : QString();
    exchange(false);
}

void CSyncEditDlg::updateButtons(bool sdoJobRunning) {
    m_ui->readButton->setEnabled(!sdoJobRunning);
    m_ui->configureButton->setEnabled(!sdoJobRunning);
}

void CSyncEditDlg::OnRead() {
    if (m_page->sdoJobRunning()) return;
    const canopen::SyncOutcome outcome = readSync();
    if (!outcome.failure.ok()) {
        ui::showSdoFailure(this, outcome.failure);
        return;
    }
    showSync();
}

void CSyncEditDlg::refuse(QLineEdit* edit, const driver::FieldSpec& field) { ui::refuseField(this, edit, field); }

// The typed values, checked before any traffic. A COB-ID text without a hexadecimal number keeps
// the COB-ID held; the times are milliseconds taken exactly to the microsecond.
std::optional<CSyncEditDlg::Typed> CSyncEditDlg::collectTyped() {
    Typed typed{m_syncCobId, 0, 0};
    const std::string cobIdText = m_cobIdText.toStdString();
    if (driver::startsWithHexNumber(cobIdText)) {
        const std::optional<std::int64_t> cobId = driver::hexIntegerFromText(cobIdText);
        if (!cobId || *cobId < 0 || *cobId > 0xFFFFFFFF) {
            refuse(m_ui->cobIdEdit, canopen::kSyncCobIdField);
            return std::nullopt;
        }
        typed.cobId = static_cast<std::uint32_t>(*cobId);
    }
    const std::optional<std::uint32_t> cyclePeriod = typedTime(canopen::kCyclePeriodField, m_cyclePeriodText);
    if (!cyclePeriod) {
        refuse(m_ui->cyclePeriodEdit, canopen::kCyclePeriodField);
        return std::nullopt;
    }
    const std::optional<std::uint32_t> windowLength = typedTime(canopen::kWindowLengthField, m_windowLengthText);
    if (!windowLength) {
        refuse(m_ui->windowLengthEdit, canopen::kWindowLengthField);
        return std::nullopt;
    }
    typed.cyclePeriod = *cyclePeriod;
    typed.windowLength = *windowLength;
    return typed;
}

// Each value is held once the device accepted it: after a failure the editor and the page's list
// show what the device holds, not what was typed.
void CSyncEditDlg::OnConfigure() {
    if (m_page->sdoJobRunning() || !exchange(true)) return;
    const std::optional<Typed> typed = collectTyped();
    if (!typed) return;
    const canopen::SyncOutcome outcome =
        canopen::configureSync(ui::mainWindowLink(), typed->cobId, typed->cyclePeriod, typed->windowLength);
    keepAccepted(outcome.values);
    if (outcome.failure.aborted) {
        ui::showSdoFailure(this, outcome.failure);
        m_page->refreshList();
        return;
    }
    ui::messageBox(this, CModbusMaster::resultText(static_cast<unsigned>(outcome.failure.result)));
    if (!outcome.failure.ok()) {
        m_page->refreshList();
        return;
    }
    m_page->markUnsaved();
    m_page->refreshList();
    hide();
}
