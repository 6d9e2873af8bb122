#pragma once
// The “编辑PDO” editor: one PDO's communication parameters (COB-ID, transmission type, inhibit
// and event time) and its mapping (up to eight entries and their count), loaded and configured
// through the SDO tunnel as actions of the driver session. Opened from the list, it shows the
// row's record of ui::CanopenObjects, and a configuration hands what the device accepted back to
// it. The communication page shows it over itself and calls openRow; closing it only hides it.
#include "driver/canopen_sequences.h"
#include "driver/field_spec.h"
#include "driver/pdo_records.h"
#include "ui/session/driver_session.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace Ui {
class CPdoEditDlg;
}

class CPdoEditDlg : public QDialog {
    Q_OBJECT

public:
    CPdoEditDlg(ui::DriverSession& session, QWidget* parent);
    ~CPdoEditDlg() override;

    bool exchange(bool collect);

    int m_row = 0;         // the row the editor is open for
    int m_reloadComm = 0;  // the load also reads the communication parameters from the driver

    // Titles the editor for row r, shows its communication values (from its record, or empty
    // when reloading) and asks for its load. Whatever an earlier job of the editor still reports
    // is not shown any more.
    void openRow(int row);

public slots:
    void OnLoad();
    void OnConfigure();

private:
    friend class PdoJobUpdates;
    friend class PdoLoadUpdates;

    struct MappingRow {
        QCheckBox* enabled;
        QLineEdit* index;
        QLineEdit* subindex;
        QLineEdit* bitLength;
    };
    enum class Job { None, Load, Configure };

    void collectControls();
    void updateButtons();
    void clearFields();
    void showRecord(int row);
    ui::LineJob loadJob(std::uint64_t generation, int row, bool readComm);
    std::optional<ui::LineJob> configureJob();
    std::optional<driver::PdoRecord> collectSettings();
    bool takeCommEntries(driver::PdoRecord& settings);
    bool takeMapping(driver::PdoRecord& settings);
    // Shows the range prompt and puts the focus on the field; false, to end the check.
    bool refuse(QLineEdit* edit, const QString& prompt);
    void endJob();
    void forgetShownValues();

    // Updates and outcomes of the jobs, on the window's thread.
    void setFieldText(QLineEdit* edit, QString& bound, const QString& text);
    void showCommEntry(std::uint8_t subindex, std::uint32_t value);
    void showMappingCount(std::uint32_t value);
    void showMappingEntry(int entry, std::uint32_t value);
    void finishLoad(const driver::canopen::PdoLoadResult& result, bool readComm);
    void finishConfigure(driver::canopen::ConfigureOutcome outcome, int row, const ui::PdoWritten& written);

    ui::DriverSession& m_session;
    ui::CanopenObjects& m_objects;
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
    // The job whose reports the editor shows; one opening another row leaves the earlier job's
    // reports behind.
    std::uint64_t m_generation = 0;
};
