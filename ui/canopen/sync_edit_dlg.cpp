#include "ui/canopen/sync_edit_dlg.h"

#include "driver/canopen_text.h"
#include "driver/field_codec.h"
#include "platform/str_format.h"
#include "ui/common/failure_message.h"
#include "ui/common/data_exchange.h"
#include "ui/common/enter_key.h"
#include "ui/forms/field_refusal.h"
#include "ui/session/line_buttons.h"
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

CSyncEditDlg::CSyncEditDlg(ui::DriverSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_objects(session.canopen()), m_ui(std::make_unique<Ui::CSyncEditDlg>()) {
    m_ui->setupUi(this);
    ui::keepEnterInFields(this);
    exchange(false);
    connect(m_ui->readButton, &QPushButton::clicked, this, &CSyncEditDlg::OnRead);
    connect(m_ui->configureButton, &QPushButton::clicked, this, &CSyncEditDlg::OnConfigure);
    // Values no longer the driver's show empty, as before the first read.
    connect(&m_objects, &ui::CanopenObjects::valuesForgotten, this, [this] {
        ++m_forgotten;
        showSync();
    });
    m_objects.addSdoWindow(this);
    connect(&m_objects, &ui::CanopenObjects::sdoBusyChanged, this, &CSyncEditDlg::updateButtons);
}

CSyncEditDlg::~CSyncEditDlg() = default;

bool CSyncEditDlg::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    dx.text(m_ui->cobIdEdit, m_cobIdText);
    dx.text(m_ui->cyclePeriodEdit, m_cyclePeriodText);
    dx.text(m_ui->windowLengthEdit, m_windowLengthText);
    return dx.ok();
}

void CSyncEditDlg::showSync() {
    const driver::SyncRecord& known = m_objects.syncKnown();
    m_cobIdText =
        known.cobId ? QString::fromStdString(platform::strprintf("0x%X", m_objects.syncCobId())) : QString();
    m_cyclePeriodText = known.cyclePeriod ? timeText(canopen::kCyclePeriodField, m_objects.cyclePeriod()) : QString();
    m_windowLengthText =
        known.windowLength ? timeText(canopen::kWindowLengthField, m_objects.windowLength()) : QString();
    exchange(false);
}

void CSyncEditDlg::updateButtons() {
    const bool busy = m_objects.sdoBusy();
    ui::setLineButtonEnabled(m_ui->readButton, !busy);
    ui::setLineButtonEnabled(m_ui->configureButton, !busy);
}

// The values read before a failure are kept; the fields show them only when all three were read.
void CSyncEditDlg::OnRead() {
    if (m_objects.sdoBusy()) return;
    m_session.run(this, ui::lineJob<canopen::SyncOutcome>(
                            [](ui::LineAccess& line) { return canopen::readSync(line.link(), &line.control()); },
                            [this](const canopen::SyncOutcome& outcome) {
                                if (outcome.ended) return;
                                m_objects.setSyncRead(outcome.values);
                                if (!outcome.failure.ok()) return ui::showFailure(this, outcome.failure);
                                showSync();
                            }));
}

void CSyncEditDlg::refuse(QLineEdit* edit, const driver::FieldSpec& field) { ui::refuseField(this, edit, field); }

// The typed values, checked before any traffic. A COB-ID text without a hexadecimal number keeps
// the COB-ID held; the times are milliseconds taken exactly to the microsecond.
std::optional<CSyncEditDlg::Typed> CSyncEditDlg::collectTyped() {
    Typed typed{m_objects.syncCobId(), 0, 0};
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

// What the fields showed when it was clicked is gone once the values were forgotten meanwhile.
void CSyncEditDlg::OnConfigure() {
    if (m_objects.sdoBusy()) return;
    m_session.request(this, [this, forgotten = m_forgotten]() -> std::optional<ui::LineJob> {
        if (forgotten != m_forgotten) return std::nullopt;
        return configureJob();
    });
}

// Validated when the action begins; the three downloads are one write sequence.
std::optional<ui::LineJob> CSyncEditDlg::configureJob() {
    if (!exchange(true)) return std::nullopt;
    const std::optional<Typed> typed = collectTyped();
    if (!typed) return std::nullopt;
    return ui::lineJob<std::optional<canopen::SyncOutcome>>(
        [typed = *typed](ui::LineAccess& line) -> std::optional<canopen::SyncOutcome> {
            if (!line.control().commit()) return std::nullopt;
            return canopen::configureSync(line.link(), {typed.cobId, typed.cyclePeriod, typed.windowLength});
        },
        [this](const std::optional<canopen::SyncOutcome>& outcome) {
            if (outcome) showConfigured(*outcome);
        });
}

// Each value is held once the device accepted it: after a failure the editor and the page's list
// show what the device holds, not what was typed. The list follows once the message was seen.
void CSyncEditDlg::showConfigured(const canopen::SyncOutcome& outcome) {
    if (outcome.failure.aborted) {
        ui::showFailure(this, outcome.failure);
        m_objects.acceptSyncConfiguration(outcome.values);
        return;
    }
    ui::messageBox(this, driver::failureText(outcome.failure.result));
    if (!outcome.failure.ok()) {
        m_objects.acceptSyncConfiguration(outcome.values);
        return;
    }
    m_objects.markUnsaved();
    m_objects.acceptSyncConfiguration(outcome.values);
    hide();
}
