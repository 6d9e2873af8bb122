#pragma once
// "导出配置" and "载入配置" of the main window: a driver's whole configuration (the parameter
// groups, the eight PDOs, SYNC) kept in the same JSON file as the command line's `config save`
// and `config load`, read and written as jobs of the driver session with a progress dialog.
//
// An export reads everything and only then replaces the file, atomically. A load checks the
// file first, reads the driver and shows the differences; only a confirmed load writes, in the
// command line's order, and once its first write is sent it runs to its end. It then reads the
// driver back, shows what still differs and offers the store command.
#include "driver/configuration_file.h"
#include "driver/configuration_transfer.h"
#include "ui/tools/config_dialogs.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace ui {

class DriverSession;
class LineAccess;
struct LineJob;

class ConfigTransfer : public QObject {
    Q_OBJECT

public:
    // A child of window, which owns the actions (its line buttons wait with them).
    ConfigTransfer(DriverSession& session, QWidget* window);

    void exportConfiguration();
    void loadConfiguration();

    // The dialogs while they are open (for tests and pictures).
    ConfigProgressDlg* progressDialog() const { return m_progress; }
    ConfigDifferencesDlg* differencesDialog() const { return m_differences; }

private:
    struct Exported;
    struct Examined;
    struct Loaded;

    std::optional<LineJob> exportJob(const QString& path);
    std::optional<LineJob> examineJob(const driver::configuration::ConfigurationFile& file);
    std::optional<LineJob> writeJob(const driver::configuration::ConfigurationFile& file,
                                    const std::optional<driver::configuration::GroupImage>& driverCommB, bool withLink);
    std::optional<LineJob> storeJob();

    void showExported(const QString& path, const Exported& exported);
    void showExamined(const driver::configuration::ConfigurationFile& file, const Examined& examined);
    void showLoaded(const Loaded& loaded);
    void followSpeedLimit(const driver::configuration::Configuration& readBack);

    // What a job's run hands to the progress dialog, part by part.
    driver::configuration::Progress progressOf(const LineAccess& line, const QString& doing);
    ConfigProgressDlg* openProgress(const QString& title);
    void closeProgress();
    void message(const QString& text);

    DriverSession& m_session;
    QWidget* m_window;
    QPointer<ConfigProgressDlg> m_progress;
    QPointer<ConfigDifferencesDlg> m_differences;
};

}  // namespace ui
