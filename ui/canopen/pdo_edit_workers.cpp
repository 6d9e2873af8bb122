// The PDO editor's two workers: the load that fills the fields, and the configuration that
// writes them, with the checks that come before any traffic and the reports that come back.
#include "ui/canopen/pdo_edit_dlg.h"

#include "driver/canopen_text.h"
#include "driver/field_codec.h"
#include "platform/str_format.h"
#include "ui/canopen/comm_param_page.h"
#include "ui/canopen/sdo_messages.h"
#include "ui/common/data_exchange.h"
#include "ui/forms/field_refusal.h"
#include "ui/common/message_box.h"
#include "ui_pdo_edit_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace canopen = driver::canopen;

namespace {

// Formats one unsigned value with a printf-style format; here it gives zero-padded hexadecimal, so
// "0x%08X" with 0x181 gives "0x00000181".
QString formatted(const char* format, unsigned value) {
    return QString::fromStdString(platform::strprintf(format, value));
}

}  // namespace

// ---- Load ----

class PdoLoadUpdates : public canopen::PdoLoadSink {
public:
    // Carries the load's reports from the worker thread to the editor: each is wrapped as a
    // closure and queued with ui::postUpdate, tagged with the generation of the load that made it,
    // so the widgets are changed only on the editor's side.
    PdoLoadUpdates(CPdoEditDlg* editor, std::uint64_t generation) : m_editor(editor), m_generation(generation) {}

    void commEntryRead(std::uint8_t subindex, std::uint32_t value) override {
        post([editor = m_editor, subindex, value] { editor->showCommEntry(subindex, value); });
    }
    void mappingCountRead(std::uint32_t value) override {
        post([editor = m_editor, value] { editor->showMappingCount(value); });
    }
    void mappingEntryRead(int entry, std::uint32_t value) override {
        post([editor = m_editor, entry, value] { editor->showMappingEntry(entry, value); });
    }
    void failed(const driver::SdoResult& failure) override {
        post([editor = m_editor, failure] { ui::showSdoFailure(editor, failure); });
    }
    // Not part of the sink: the job calls it last, and only when the load was not ended, so
    // finishLoad and its join run once for each load that finished.
    void finished(const canopen::PdoLoadResult& result, bool readComm) {
        post([editor = m_editor, result, readComm] { editor->finishLoad(result, readComm); });
    }

private:
    template <typename Update>
    void post(Update update) {
        ui::postUpdate(m_editor, m_generation, std::move(update));
    }

    CPdoEditDlg* m_editor;
    std::uint64_t m_generation;
};

void CPdoEditDlg::startLoad() {
    // The generation is bumped before the thread starts, so reports still queued from an earlier
    // job carry an older number than every report of this one.
    const std::uint64_t generation = ++m_generation;
    const int row = m_row;
    // Row and readComm are copied now, so a row change or a reload asked for meanwhile does not
    // change what the running job reads.
    const bool readComm = m_reloadComm != 0;
    m_job = Job::Load;
    // start joins any earlier thread first; the link is taken here on the editor's thread, and the
    // busy hold lasts until the job returns.
    m_worker.start(ui::mainWindowBusy(),
                   [this, generation, row, readComm, link = ui::mainWindowLink()](canopen::JobControl& control) {
                       PdoLoadUpdates updates(this, generation);
                       const canopen::PdoLoadResult result = canopen::loadPdo(link, row, readComm, control, updates);
                       // An ended load, one that was asked to stop or abandoned, posts nothing
                       // more, so neither the join nor the endJob of finishLoad comes from this
                       // job.
                       if (!result.ended) updates.finished(result, readComm);
                   });
    m_page->sdoJobsChanged();
}

void CPdoEditDlg::showCommEntry(std::uint8_t subindex, std::uint32_t value) {
    switch (subindex) {
    // Subindices other than these four are ignored; the COB-ID goes through shownCobId before it
    // is shown in eight hex digits.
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
    // Entries count from 1, so entry 1 fills the first mapping row; decodeMapping splits the value
    // into index, subindex and bit length.
    const auto k = static_cast<std::size_t>(entry - 1);
    const canopen::MappingEntry mapping = canopen::decodeMapping(value);
    setFieldText(m_mappingRows[k].index, m_indexTexts[k], formatted("0x%04X", mapping.index));
    setFieldText(m_mappingRows[k].subindex, m_subindexTexts[k], QString::number(mapping.subindex));
    setFieldText(m_mappingRows[k].bitLength, m_bitLengthTexts[k], QString::number(mapping.bitLength));
}

// "配置" opens once the communication part (read now, or the record) and all eight entries are
// known.
void CPdoEditDlg::finishLoad(const canopen::PdoLoadResult& result, bool readComm) {
    // finished was the job's last act, so this join waits at most for the lambda's return, which
    // also drops its hold on the main window's busy count.
    m_worker.join();
    endJob();
    // When the record stands in for the communication part (readComm false), only the mapping read
    // counts; a load whose mapping reads failed keeps "配置" closed either way.
    m_configureAllowed = (!readComm || result.commRead) && result.mappingRead;
    m_page->editorJobEnded();
}

// ---- Configure ----

class PdoConfigureUpdates : public canopen::PdoConfigureSink {
public:
    // The row is fixed at start, so what the device accepted lands in that row's record even if
    // the editor's row changes before the reports arrive.
    PdoConfigureUpdates(CPdoEditDlg* editor, std::uint64_t generation, int row)
        : m_editor(editor), m_generation(generation), m_row(row) {}

    void commEntryWritten(std::uint8_t subindex, std::uint32_t value) override {
        // Each accepted entry is recorded on the editor's side as it comes, so the record already
        // holds it if a later transfer fails.
        post([editor = m_editor, row = m_row, subindex, value] { editor->recordCommEntry(row, subindex, value); });
    }
    void mappingCountWritten(std::uint8_t count) override {
        post([editor = m_editor, row = m_row, count] {
            editor->m_pdoRecords[static_cast<std::size_t>(row)].mappingCount = count;
        });
    }
    void failed(const driver::SdoResult& failure) override {
        post([editor = m_editor, failure] { ui::showSdoFailure(editor, failure); });
    }
    void finished(canopen::ConfigureOutcome outcome) {
        post([editor = m_editor, outcome] { editor->finishConfigure(outcome); });
    }

private:
    template <typename Update>
    void post(Update update) {
        ui::postUpdate(m_editor, m_generation, std::move(update));
    }

    CPdoEditDlg* m_editor;
    std::uint64_t m_generation;
    int m_row;
};

void CPdoEditDlg::OnConfigure() {
    // A click does nothing while any SDO job of the page runs, or when the fields fail to collect;
    // the buttons and the generation change only after every field has passed.
    if (m_page->sdoJobRunning() || !exchange(true)) return;
    const std::optional<canopen::PdoSettings> settings = collectSettings();
    if (!settings) return;
    m_configureAllowed = false;
    m_loadAllowed = false;
    m_ui->configureButton->setText(QStringLiteral("配置中…"));
    const std::uint64_t generation = ++m_generation;
    const int row = m_row;
    m_job = Job::Configure;
    m_worker.start(ui::mainWindowBusy(), [this, generation, row, settings = *settings,
                                          link = ui::mainWindowLink()](canopen::JobControl& control) {
        PdoConfigureUpdates updates(this, generation, row);
        const canopen::ConfigureOutcome outcome = canopen::configurePdo(link, row, settings, control, updates);
        // An ended configuration posts no outcome, so finishConfigure is reached only for an
        // outcome other than Ended.
        if (outcome != canopen::ConfigureOutcome::Ended) updates.finished(outcome);
    });
    m_page->sdoJobsChanged();
}

// Always false, so a check can return refuse(...) directly; the focus and selection put the person
// on the field that the prompt is about.
bool CPdoEditDlg::refuse(QLineEdit* edit, const QString& prompt) {
    ui::messageBox(this, prompt, ui::MessageIcon::Warning);
    edit->setFocus();
    edit->selectAll();
    return false;
}

namespace {

// The whole text's number within [min, max], the codec's way: a text without a number is 0.
std::optional<std::uint32_t> numberWithin(const QString& text, std::int64_t min, std::int64_t max, bool hex = false) {
    // With hex set, "1A0" reads as 416 and passes 0..0xFFFF, while "10000" reads as 65536 and is
    // refused. Every caller's max fits in 32 bits, so the cast keeps the value.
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
bool CPdoEditDlg::takeCommEntries(canopen::PdoSettings& settings) {
    // A blank or space-only field leaves its optional in settings empty; a COB-ID may take any
    // 32-bit value and is turned by cobIdToWrite into the value that is sent.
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

bool CPdoEditDlg::takeMapping(canopen::PdoSettings& settings) {
    // Unlike the communication fields, the count is always checked: an empty field counts as 0
    // here, and anything above kMappingEntries is refused.
    const std::optional<std::uint32_t> count = numberWithin(m_mappingCountText, 0, canopen::kMappingEntries);
    if (!count) return refuse(m_ui->mappingCountEdit, ui::integerRangePrompt(0, canopen::kMappingEntries));
    settings.mappingCount = static_cast<std::uint8_t>(*count);
    // Every ticked row is checked and encoded, including rows beyond the typed count; the first
    // refused field ends the check.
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
std::optional<canopen::PdoSettings> CPdoEditDlg::collectSettings() {
    canopen::PdoSettings settings;
    // The short-circuit keeps the order: the mapping is not checked once a communication field was
    // refused, so each click shows at most one prompt.
    if (!takeCommEntries(settings) || !takeMapping(settings)) return std::nullopt;
    return settings;
}

void CPdoEditDlg::recordCommEntry(int row, std::uint8_t subindex, std::uint32_t value) {
    // The row picks the record; the transmission type is kept in 8 bits and the times in 16,
    // matching the casts into the record's fields.
    driver::PdoCommRecord& record = m_pdoRecords[static_cast<std::size_t>(row)];
    switch (subindex) {
    case canopen::comm_sub::kCobId: record.cobId = value; break;
    case canopen::comm_sub::kTransmissionType: record.transmissionType = static_cast<std::uint8_t>(value); break;
    case canopen::comm_sub::kInhibitTime: record.inhibitTime = static_cast<std::uint16_t>(value); break;
    case canopen::comm_sub::kEventTime: record.eventTime = static_cast<std::uint16_t>(value); break;
    default: break;
    }
}

// The records hold what the device accepted, so the list shows it after a failure too; only a
// success marks the page as holding something to store, and hides the editor.
void CPdoEditDlg::finishConfigure(canopen::ConfigureOutcome outcome) {
    // sdoJobsChanged follows endJob so the page sees no job running. The list is refreshed on both
    // paths, and editorJobEnded comes last, after the message box call has returned.
    m_worker.join();
    endJob();
    m_page->sdoJobsChanged();
    if (outcome == canopen::ConfigureOutcome::Succeeded) {
        ui::messageBox(this, QStringLiteral("配置成功"));
        m_page->markUnsaved();
        m_page->refreshList();
        hide();
    } else {
        m_page->refreshList();
    }
    m_page->editorJobEnded();
}
