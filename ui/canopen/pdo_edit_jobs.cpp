// The PDO editor's actions: opening a row with its load, "载入" and "配置", each a job of the
// driver session whose reports are updates of the job, shown only while the editor still shows
// that job.
#include "ui/canopen/pdo_edit_dlg.h"

#include "ui/common/failure_message.h"
#include "ui/common/message_box.h"
#include "ui_pdo_edit_dlg.h"

#include <QGroupBox>
#include <QPushButton>

namespace canopen = driver::canopen;

// Hands a job's reports to the editor's thread; those of a job the editor has left behind are
// dropped there.
class PdoJobUpdates {
public:
    PdoJobUpdates(CPdoEditDlg* editor, std::uint64_t generation, const ui::LineAccess& line)
        : m_editor(editor), m_generation(generation), m_line(line) {}

    template <typename Update>
    void post(Update update) const {
        m_line.post([editor = m_editor, generation = m_generation, update = std::move(update)]() mutable {
            if (editor->m_generation == generation) update(editor);
        });
    }

private:
    CPdoEditDlg* m_editor;
    std::uint64_t m_generation;
    const ui::LineAccess& m_line;
};

// ---- Load ----

void CPdoEditDlg::openRow(int row) {
    // A configuration left behind (it had not written yet) no longer shows as running.
    if (m_job == Job::Configure) m_ui->configureButton->setText(QStringLiteral("配置"));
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
    if (m_objects.sdoBusy()) return;
    m_reloadComm = 1;
    openRow(m_row);
}

class PdoLoadUpdates : public canopen::PdoLoadSink {
public:
    explicit PdoLoadUpdates(const PdoJobUpdates& updates) : m_updates(updates) {}

    void commEntryRead(std::uint8_t subindex, std::uint32_t value) override {
        m_updates.post([subindex, value](CPdoEditDlg* editor) { editor->showCommEntry(subindex, value); });
    }
    void mappingCountRead(std::uint32_t value) override {
        m_updates.post([value](CPdoEditDlg* editor) { editor->showMappingCount(value); });
    }
    void mappingEntryRead(int entry, std::uint32_t value) override {
        m_updates.post([entry, value](CPdoEditDlg* editor) { editor->showMappingEntry(entry, value); });
    }
    void failed(const driver::SdoResult& failure) override {
        m_updates.post([failure](CPdoEditDlg* editor) { ui::showFailure(editor, failure); });
    }

private:
    const PdoJobUpdates& m_updates;
};

ui::LineJob CPdoEditDlg::loadJob(std::uint64_t generation, int row, bool readComm) {
    return ui::lineJob<canopen::PdoLoadResult>(
        [this, generation, row, readComm](ui::LineAccess& line) {
            const PdoJobUpdates updates(this, generation, line);
            PdoLoadUpdates sink(updates);
            return canopen::readPdo(line.link(), row, readComm ? canopen::kEditorRead : canopen::kEditorMappingRead,
                                     line.control(), sink);
        },
        [this, generation, readComm](const canopen::PdoLoadResult& result) {
            if (generation == m_generation && !result.ended) finishLoad(result, readComm);
        });
}

// "配置" opens once the communication part (read now, or the record) and all eight entries are
// known.
// "配置" opens once the communication part (read now, or the record) and all eight entries are
// known.
void CPdoEditDlg::finishLoad(const canopen::PdoLoadResult& result, bool readComm) {
    endJob();
    m_configureAllowed = (!readComm || result.commRead) && result.mappingRead;
}

// ---- Configure ----

// What the device accepted is gathered on the line thread and handed over with the outcome; a
// failure's message is shown as it comes.
class PdoConfigureUpdates : public canopen::PdoConfigureSink {
public:
    explicit PdoConfigureUpdates(const PdoJobUpdates& updates) : m_updates(updates) {}

    void commEntryWritten(std::uint8_t subindex, std::uint32_t value) override {
        m_written.commEntries.emplace_back(subindex, value);
    }
    void mappingCountWritten(std::uint8_t count) override { m_written.mappingCount = count; }
    void failed(const driver::SdoResult& failure) override {
        m_updates.post([failure](CPdoEditDlg* editor) { ui::showFailure(editor, failure); });
    }
    const ui::PdoWritten& written() const { return m_written; }

private:
    const PdoJobUpdates& m_updates;
    ui::PdoWritten m_written;
};

namespace {

struct PdoConfigured {
    canopen::ConfigureOutcome outcome = canopen::ConfigureOutcome::Ended;
    ui::PdoWritten written;
};

}  // namespace

void CPdoEditDlg::OnConfigure() {
    if (m_objects.sdoBusy()) return;
    m_session.request(this, [this] { return configureJob(); });
}

// Validated when the action begins; the configuration commits before its first download, so
// that once it has changed the device it runs to its end.
std::optional<ui::LineJob> CPdoEditDlg::configureJob() {
    // The fields were emptied or replaced since the click (a configuration was loaded into the
    // driver, another row opened): what the person confirmed is no longer there to send.
    if (!m_configureAllowed) return std::nullopt;
    if (!exchange(true)) return std::nullopt;
    const std::optional<driver::PdoRecord> settings = collectSettings();
    if (!settings) return std::nullopt;
    m_configureAllowed = false;
    m_loadAllowed = false;
    m_ui->configureButton->setText(QStringLiteral("配置中…"));
    m_job = Job::Configure;
    const std::uint64_t generation = ++m_generation;
    const int row = m_row;
    return ui::lineJob<PdoConfigured>(
        [this, generation, row, settings = *settings](ui::LineAccess& line) {
            const PdoJobUpdates updates(this, generation, line);
            PdoConfigureUpdates sink(updates);
            const canopen::ConfigureOutcome outcome =
                canopen::writePdo(line.link(), row, settings, canopen::PdoWriteOrder::AsEdited, line.control(), sink);
            return PdoConfigured{outcome, sink.written()};
        },
        [this, generation, row](const PdoConfigured& configured) {
            if (generation == m_generation && configured.outcome != canopen::ConfigureOutcome::Ended)
                finishConfigure(configured.outcome, row, configured.written);
        });
}

// What the device accepted is kept after a failure too, so that the list shows what the device
// holds; only a success marks the configuration for storing, and hides the editor. The list
// follows once the message was seen.
void CPdoEditDlg::finishConfigure(canopen::ConfigureOutcome outcome, int row, const ui::PdoWritten& written) {
    endJob();
    if (outcome != canopen::ConfigureOutcome::Succeeded) {
        m_objects.acceptPdoConfiguration(row, written);
        return;
    }
    ui::messageBox(this, QStringLiteral("配置成功"));
    m_objects.markUnsaved();
    m_objects.acceptPdoConfiguration(row, written);
    hide();
}
