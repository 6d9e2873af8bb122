#pragma once
// The “编辑PDO” editor: one PDO's communication parameters (COB-ID, transmission type, inhibit
// and event time) and its mapping (up to eight entries and their count), loaded and configured
// through the SDO tunnel on a worker thread owned by the editor. It also holds the records behind
// the communication page's PDO rows. The page owns it, shows it over itself and calls openRow;
// closing it only hides it.
#include "driver/canopen_sequences.h"
#include "driver/field_spec.h"
#include "driver/pdo_records.h"
#include "ui/canopen/sdo_worker.h"
#include "ui/common/update_queue.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class CCommParamPage;
class QCheckBox;
class QLineEdit;

namespace Ui {
class CPdoEditDlg;
}

class CPdoEditDlg : public QDialog {
    Q_OBJECT

public:
    explicit CPdoEditDlg(CCommParamPage* page);
    ~CPdoEditDlg() override;

    bool exchange(bool collect);

    // The records behind the page's list, rows RPDO1..RPDO4, TPDO1..TPDO4; written on the
    // window's thread only.
    driver::canopen::PdoRecords m_pdoRecords{};
    int m_row = 0;         // the row the editor is open for
    int m_reloadComm = 0;  // the load also reads the communication parameters from the driver

    // Titles the editor for row r, shows its communication values (from its record, or empty
    // when reloading) and starts the load worker. A running worker must have been stopped.
    void openRow(int row);
    // Ends a running worker after its current transfer and waits for it; false when a
    // configuration has begun to change the device (it then runs to its end).
    bool stopWorker();
    bool workerRunning() const { return m_worker.running(); }
    // The program is asked to close. A load, or a configuration that has not written yet, ends
    // after its current transfer, silently. True when a configuration has begun to change the
    // device: it runs on to its end, so that no PDO is left half configured.
    bool finishBeforeClosing();
    // The program closes: the worker ends after its current transfer, silently, and nothing it
    // posted is shown any more.
    void abandonWorker();
    void updateButtons(bool sdoJobRunning);
    std::uint64_t jobGeneration() const { return m_generation; }
    // Where the workers' reports wait for the editor's thread.
    ui::UpdateQueue* updateQueue() const { return m_updates; }

public slots:
    void OnLoad();
    void OnConfigure();

private:
    friend class PdoLoadUpdates;
    friend class PdoConfigureUpdates;

    struct MappingRow {
        QCheckBox* enabled;
        QLineEdit* index;
        QLineEdit* subindex;
        QLineEdit* bitLength;
    };
    enum class Job { None, Load, Configure };

    void collectControls();
    void clearFields();
    void showRecord(int row);
    void startLoad();
    std::optional<driver::canopen::PdoSettings> collectSettings();
    bool takeCommEntries(driver::canopen::PdoSettings& settings);
    bool takeMapping(driver::canopen::PdoSettings& settings);
    // Shows the range prompt and puts the focus on the field; false, to end the check.
    bool refuse(QLineEdit* edit, const QString& prompt);
    void endJob();

    // Updates of the workers, on the window's thread.
    void setFieldText(QLineEdit* edit, QString& bound, const QString& text);
    void showCommEntry(std::uint8_t subindex, std::uint32_t value);
    void showMappingCount(std::uint32_t value);
    void showMappingEntry(int entry, std::uint32_t value);
    void finishLoad(const driver::canopen::PdoLoadResult& result, bool readComm);
    void recordCommEntry(int row, std::uint8_t subindex, std::uint32_t value);
    void finishConfigure(driver::canopen::ConfigureOutcome outcome);

    CCommParamPage* m_page;
    std::unique_ptr<Ui::CPdoEditDlg> m_ui;
    std::array<MappingRow, driver::canopen::kMappingEntries> m_mappingRows{};

    // Bound to the controls.
    QString m_cobIdText;
    QString m_transmissionTypeText;
    QString m_inhibitTimeText;
    QString m_eventTimeText;
    QString m_mappingCountText;
    std::array<QString, driver::canopen::kMappingEntries> m_indexTexts;
    std::array<QString, driver::canopen::kMappingEntries> m_subindexTexts;
    std::array<QString, driver::canopen::kMappingEntries> m_bitLengthTexts;
    std::array<int, driver::canopen::kMappingEntries> m_mappingEnabled{};

    // What the buttons may do when no SDO job runs.
    bool m_loadAllowed = false;
    bool m_configureAllowed = false;
    Job m_job = Job::None;
    std::uint64_t m_generation = 0;
    ui::UpdateQueue* m_updates;  // a child of the editor
    ui::SdoWorker m_worker;  // last: stopped and joined first
};
