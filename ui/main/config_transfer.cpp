/*
 * Runs the main window's export and load of a driver configuration as jobs of the driver session.
 * Each job builder (exportJob, examineJob, writeJob) first opens the one progress dialog in
 * m_progress. Its run then works on the line thread and reports progress through progressOf. Its
 * completion runs on the window's thread, and each show function closes the dialog first. A load
 * takes three steps: loadConfiguration parses the file, examineJob and showExamined compare it
 * with the driver, and only an accepted differences dialog queues writeJob. showLoaded then
 * reports the result and can queue storeJob.
 */
#include "ui/main/config_transfer.h"

#include "driver/configuration_diff.h"
#include "driver/configuration_storage.h"
#include "driver/field_codec.h"
#include "driver/field_value_text.h"
#include "platform/line_choices.h"
#include "platform/str_format.h"
#include "ui/common/failure_message.h"
#include "ui/common/display_text.h"
#include "ui/common/file_dialog.h"
#include "ui/common/message_box.h"
#include "ui/session/driver_session.h"
#include "ui/session/line_job.h"
#include "ui/session/shared_groups.h"
#include "ui/tools/config_dialogs.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace ui {
namespace {

namespace cfg = driver::configuration;
using platform::strprintf;

// Both file dialogs use this filter; only the export adds the ".json" suffix, through withSuffix.
QString fileFilter() { return QStringLiteral("配置文件 (*.json)"); }

// encodeName gives the path in the file system's own encoding, so stat, the storage functions and
// the file dialog all name the same file.
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// True for any entry that stat can reach, whatever its kind; it is used only to word the message
// after a failed export.
bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// The driver at the action's address: a transaction that timed out or came back damaged is sent
// again as the command line sends it (three times), and a stop request of the session ends the
// run before its next transaction (or before its first, when 取消 came before the job began).
driver::RetryingLink linkFor(const LineAccess& line, bool stoppable = true) {
    // writeJob and storeJob pass stoppable = false once they have committed, so a stop request can
    // no longer cut their writes. The lambda holds line by reference, so the link must not outlive
    // the job's run.
    driver::RetryPolicy policy;
    if (stoppable) policy.stopRequested = [&line] { return line.stopRequested(); };
    return driver::RetryingLink(line.master(), line.address(), std::move(policy));
}

// readIdentity sets exactly one of the two fields.
struct IdentityRead {
    std::optional<cfg::DeviceIdentity> identity;
    std::optional<cfg::Failure> failure;
};

// The device-information block, as a configuration file names its driver.
IdentityRead readIdentity(driver::RetryingLink& link) {
    cfg::GroupImage image{};
    const ModbusResult result = link.readGroup(driver::kDeviceInfo, image.data());
    // The failure is named "device information", as openProgress names the first step.
    if (result != Success) return {std::nullopt, cfg::Failure::of("device information", result)};
    return {cfg::deviceIdentity(image), std::nullopt};
}

// Gives "item: reason", the item first and then the driver's text for the result.
QString failureText(const cfg::Failure& failure) {
    return toDisplayText(failure.item) + QStringLiteral(": ") + toDisplayText(driver::failureText(failure));
}

// An empty list gives an empty string, so a caller that needs a word for "none" must supply it
// itself, as the "已写入" line does.
QString names(const std::vector<QString>& items) {
    QString text;
    for (const QString& item : items) text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + item;
    return text;
}

// The parts the driver does not have, one line each.
QString leftOutText(const std::vector<cfg::LeftOut>& parts, const QString& what) {
    // Each part's line begins with a newline, so a caller can append the text directly after its
    // own; a caller that starts with it trims it.
    QString text;
    for (const cfg::LeftOut& part : parts)
        text += QStringLiteral("\n驱动器没有 %1（%2），%3").arg(toDisplayText(part.item), toDisplayText(part.reason), what);
    return text;
}

// The link settings of a communication block B as the connection panel names them.
QString linkSettingsText(const cfg::GroupImage& commB) {
    using namespace driver::comm_b;
    const auto address = driver::fieldInteger(kRs485Address, commB.data());
    const auto baud = driver::fieldInteger(kRs485Baud, commB.data());
    const auto parity = driver::fieldInteger(kRs485Parity, commB.data());
    // The parity value indexes kParityChoices; a negative value or one past the list is shown as
    // its plain number, not as a label.
    const QString parityText =
        parity >= 0 && parity < static_cast<long long>(platform::kParityChoices.size())
            ? toDisplayText(platform::kParityChoices[static_cast<std::size_t>(parity)].label)
            : QStringLiteral("%1").arg(parity);
    return QStringLiteral("从站地址 %1，波特率 %2，校验 %3，CAN节点号 %4")
        .arg(address)
        .arg(baud)
        .arg(parityText)
        .arg(cfg::nodeIdOf(commB));
}

// What a load that did not write everything leaves behind: which parts were written and which
// were not. Every write sends absolute values, so loading the same file again finishes it.
QString unfinishedText(const cfg::WriteOutcome& write) {
    std::vector<QString> written;
    std::vector<QString> notWritten;
    std::vector<QString> absent;
    // Every part is sorted by its state: written, left out because the driver lacks it, or not
    // written (not reached, or failed with its reason).
    for (const cfg::PartOutcome& part : write.parts) {
        const QString name = toDisplayText(part.item);
        switch (part.state) {
        case cfg::PartState::Written: written.push_back(name); break;
        case cfg::PartState::LeftOut: absent.push_back(name); break;
        case cfg::PartState::NotReached: notWritten.push_back(name); break;
        case cfg::PartState::Failed:
            // A part that failed but left a PDO switched off shows the COB-ID it was left with, as
            // eight hex digits. That PDO stays switched off until a later write.
            if (part.leftSwitchedOff)
                notWritten.push_back(name + QStringLiteral("（已关闭，COB-ID %1，直到再次写入）")
                                                .arg(toDisplayText(strprintf("0x%08X", *part.leftSwitchedOff))));
            else if (part.failure && part.failure->aborted)
                notWritten.push_back(name + QStringLiteral("（驱动器拒绝：%1）").arg(toDisplayText(driver::failureText(*part.failure))));
            else
                notWritten.push_back(name + QStringLiteral("（可能已部分写入）"));
            break;
        }
    }
    QString text;
    // ended is set when the run stopped early. stopped() means a stop request ended it before that
    // item; any other ended failure broke it at that item. With no ended, the run went through,
    // but some parts failed, which is the case someRefused detects.
    if (write.ended)
        text = write.ended->stopped()
                   ? QStringLiteral("载入在 %1 之前被中止。").arg(toDisplayText(write.ended->item))
                   : QStringLiteral("载入在 %1 处中断（%2）。").arg(toDisplayText(write.ended->item),
                                                                  toDisplayText(driver::failureText(*write.ended)));
    else
        text = QStringLiteral("驱动器拒绝了部分对象。");
    text += QStringLiteral("\n已写入：") + (written.empty() ? QStringLiteral("无") : names(written));
    text += QStringLiteral("\n未写入：") + names(notWritten);
    if (!absent.empty()) text += QStringLiteral("\n驱动器没有：") + names(absent);
    // The hint to load again is left out when the run ended on an aborted transaction.
    if (write.ended && !write.ended->aborted) text += QStringLiteral("\n再次载入同一文件即可全部写入。");
    return text;
}

// What a read-back holds of the set-point's range: the motion block's maximum feedback frequency
// and the signal block, each when it was read; complete when block A was read and, for its mode,
// the limit too.
SpeedLimitRead speedLimitIn(const cfg::Configuration& read) {
    SpeedLimitRead limit;
    if (const cfg::ConfigurationGroup* motion = read.find(driver::kMotionParams))
        limit.maxFeedbackFrequency =
            static_cast<std::int32_t>(driver::fieldInteger(driver::motion::kMaxFeedbackFrequency, motion->image.data()));
    if (const cfg::ConfigurationGroup* signal = read.find(driver::kSignalParams)) {
        SignalImage image{};
        // copy_n takes SignalImage's size from the start of the group image, so the group image
        // must be at least that long.
        std::copy_n(signal->image.begin(), image.size(), image.begin());
        limit.signalImage = image;
    }
    const cfg::ConfigurationGroup* blockA = read.find(driver::kSystemParamsA);
    if (blockA == nullptr) return limit;
    // Duty cycle and torque limit need nothing more. Self-measured speed needs the motion block's
    // frequency, and external-sensor speed needs the signal block. Any other mode leaves complete
    // as SpeedLimitRead starts it.
    switch (speedControlMode(systemBlockA(blockA->image.data()))) {
    case DutyCycleMode:
    case TorqueLimitMode: limit.complete = true; break;
    case SelfMeasuredSpeedMode: limit.complete = limit.maxFeedbackFrequency.has_value(); break;
    case ExternalSensorSpeedMode: limit.complete = limit.signalImage.has_value(); break;
    default: break;
    }
    return limit;
}

// A Failed part that did not end the run shows up only here, so showLoaded adds the unfinished
// text even after a load that completed.
bool someRefused(const cfg::WriteOutcome& write) {
    for (const cfg::PartOutcome& part : write.parts)
        if (part.state == cfg::PartState::Failed) return true;
    return false;
}

}  // namespace

struct ConfigTransfer::Exported {
    // This is set only when the device information was read. Then failure comes from the
    // configuration read, or is empty when everything was read.
    std::optional<cfg::DeviceIdentity> identity;
    cfg::ReadOutcome read;
    std::optional<cfg::Failure> failure;
};

struct ConfigTransfer::Examined {
    std::optional<cfg::DeviceIdentity> identity;
    bool otherKind = false;  // another model or firmware: nothing more was read
    std::optional<cfg::GroupImage> commB;
    // The driver answered that it has no comm-b; then commB stays empty and intendedFor gets no
    // driver link settings.
    bool commBAbsent = false;
    cfg::ReadOutcome read;
    std::optional<cfg::Failure> failure;
};

struct ConfigTransfer::Loaded {
    // False when commit refused, because a stop came before the job began, so nothing was sent.
    bool started = false;  // committed: the writes began
    cfg::Configuration intended;
    cfg::WriteOutcome write;
    // Present only when the write had no ended. linkResult is present only after a read-back
    // without failure, with the link chosen and comm-b in the file.
    std::optional<cfg::ReadOutcome> readBack;
    bool withLink = false;
    std::optional<ModbusResult> linkResult;
};

ConfigTransfer::ConfigTransfer(DriverSession& session, QWidget* window)
    : QObject(window), m_session(session), m_window(window) {}

void ConfigTransfer::message(const QString& text) { messageBox(m_window, text); }

cfg::Progress ConfigTransfer::progressOf(const LineAccess& line, const QString& doing) {
    // Called on the line thread: the item is turned into a QString there and the dialog update is
    // posted to the window's thread. There m_progress may already be null, once the dialog has
    // been closed.
    return [this, &line, doing](const std::string& item, std::size_t done, std::size_t total) {
        const QString name = QString::fromStdString(item);
        line.post([this, doing, name, done, total] {
            if (m_progress) m_progress->showStep(doing, name, done, total);
        });
    };
}

ConfigProgressDlg* ConfigTransfer::openProgress(const QString& title) {
    // Any earlier dialog is closed first, so at most one progress dialog exists.
    closeProgress();
    m_progress = new ConfigProgressDlg(m_window);
    m_progress->setWindowTitle(title);
    m_progress->showStep(QStringLiteral("正在读取"), QStringLiteral("device information"), 0, 1);
    connect(m_progress, &ConfigProgressDlg::cancelRequested, this, [this] {
        // A read ends after its current transaction; a load that has begun writing runs on.
        if (!m_progress || !m_progress->cancelButton()->isVisible()) return;
        // Only a stop that the session accepts disables the button, so a second click sends
        // nothing more.
        if (m_session.requestStop(m_window)) {
            m_progress->cancelButton()->setEnabled(false);
            m_progress->stepLabel()->setText(QStringLiteral("正在取消……"));
        }
    });
    m_progress->show();
    return m_progress;
}

void ConfigTransfer::closeProgress() {
    if (m_progress) {
        m_progress->hide();
        // deleteLater rather than delete, because this can run while the dialog is still
        // delivering a signal; the QPointer clears itself when the dialog goes.
        m_progress->deleteLater();
    }
    m_progress = nullptr;
}

// ---- 导出配置 ----

void ConfigTransfer::exportConfiguration() {
    // message returns void, so `return message(...)` both reports and leaves.
    if (!m_session.master().isOpen()) return message(QStringLiteral("串口未打开"));
    const QString path =
        withSuffix(askFileName(m_window, FileDialogKind::Save, QStringLiteral("导出配置"), fileFilter()), QStringLiteral(".json"));
    if (path.isEmpty()) return;
    // A file that cannot be written is known before anything is read from the driver.
    if (const std::string error = cfg::saveTargetError(localPath(path)); !error.empty())
        return message(QStringLiteral("导出配置失败：") + toDisplayText(error));
    // The session calls the factory when it starts the job, so the progress dialog opens only for
    // a job that actually runs.
    m_session.request(m_window, [this, path] { return exportJob(path); });
}

std::optional<LineJob> ConfigTransfer::exportJob(const QString& path) {
    openProgress(QStringLiteral("导出配置"));
    return lineJob<Exported>(
        [this](LineAccess& line) {
            Exported exported;
            driver::RetryingLink link = linkFor(line);
            IdentityRead identity = readIdentity(link);
            if (!identity.identity) {
                exported.failure = identity.failure;
                return exported;
            }
            exported.identity = std::move(identity.identity);
            // With nullptr as the intended configuration, the read covers every part the driver
            // has.
            exported.read = cfg::readConfiguration(link, nullptr, progressOf(line, QStringLiteral("正在读取")));
            // The read's failure is copied up, so showExported tests a single field for both kinds
            // of failure.
            exported.failure = exported.read.failure;
            return exported;
        },
        [this, path](const Exported& exported) { showExported(path, exported); });
}

void ConfigTransfer::showExported(const QString& path, const Exported& exported) {
    closeProgress();
    const std::string target = localPath(path);
    if (exported.failure) {
        // Nothing was written: a file that was there is as it was.
        const QString file = exists(target) ? path + QStringLiteral(" 保持原样") : QStringLiteral("未写入文件");
        if (exported.failure->stopped()) return message(QStringLiteral("导出已取消，") + file + QStringLiteral("。"));
        return message(QStringLiteral("导出配置失败：%1\n%2。").arg(failureText(*exported.failure), file));
    }
    // identity is set here, since every path that leaves it empty also sets failure.
    const cfg::ConfigurationFile file{*exported.identity, exported.read.configuration};
    std::string error;
    // The text is built in full before replaceFile runs; on failure error holds the reason.
    if (!cfg::replaceFile(target, cfg::configurationText(file), error))
        return message(QStringLiteral("导出配置失败：") + toDisplayText(error));
    message(QStringLiteral("配置已导出到 %1").arg(path) + leftOutText(exported.read.leftOut, QStringLiteral("未导出")));
}

// ---- 载入配置 ----

void ConfigTransfer::loadConfiguration() {
    if (!m_session.master().isOpen()) return message(QStringLiteral("串口未打开"));
    const QString path = askFileName(m_window, FileDialogKind::Open, QStringLiteral("载入配置"), fileFilter());
    if (path.isEmpty()) return;
    // The whole file is checked before anything is sent, as the command line checks it.
    const QString refused = QStringLiteral("配置文件被拒绝，未向驱动器发送任何数据：\n");
    const std::string name = localPath(path);
    // Parsed converts to false on failure and then carries error; the file's name is added only to
    // parse errors.
    const driver::Parsed<std::string> text = cfg::readConfigurationText(name);
    if (!text) return message(refused + toDisplayText(text.error));
    const driver::Parsed<cfg::ConfigurationFile> file = cfg::parseConfiguration(*text);
    if (!file) return message(refused + toDisplayText(name + ": " + file.error));
    // The parsed file is copied into the factory, since the stack value is gone before the job
    // starts.
    m_session.request(m_window, [this, file = *file.value] { return examineJob(file); });
}

std::optional<LineJob> ConfigTransfer::examineJob(const cfg::ConfigurationFile& file) {
    openProgress(QStringLiteral("载入配置"));
    return lineJob<Examined>(
        [this, file](LineAccess& line) {
            Examined examined;
            driver::RetryingLink link = linkFor(line);
            IdentityRead identity = readIdentity(link);
            if (!identity.identity) {
                examined.failure = identity.failure;
                return examined;
            }
            examined.identity = std::move(identity.identity);
            // Model and firmware must both match exactly; on any mismatch nothing more is read and
            // the completion reports both identities.
            if (examined.identity->model != file.device.model || examined.identity->firmware != file.device.firmware) {
                examined.otherKind = true;
                return examined;
            }
            // The driver's own link settings and node id, which a load keeps unless asked.
            cfg::GroupImage commB{};
            // comm-b is read on its own before the full read, because intendedFor needs the
            // driver's link settings and node id.
            const ModbusResult result = link.readGroup(driver::kCommParamsB, commB.data());
            if (result == Success) {
                examined.commB = commB;
            } else if (cfg::isAbsent(result)) {
                examined.commBAbsent = true;
            } else {
                examined.failure = cfg::Failure::of("comm-b", result);
                return examined;
            }
            // Built with withLink true, the same flag as one of the two comparisons in
            // showExamined.
            const cfg::Configuration intended = cfg::intendedFor(file.configuration, examined.commB, true);
            examined.read = cfg::readConfiguration(link, &intended, progressOf(line, QStringLiteral("正在读取")));
            examined.failure = examined.read.failure;
            return examined;
        },
        [this, file](const Examined& examined) { showExamined(file, examined); });
}

void ConfigTransfer::showExamined(const cfg::ConfigurationFile& file, const Examined& examined) {
    closeProgress();
    if (examined.failure) {
        if (examined.failure->stopped()) return message(QStringLiteral("载入已取消，未写入任何数据。"));
        return message(QStringLiteral("载入配置失败：%1\n未写入任何数据。").arg(failureText(*examined.failure)));
    }
    if (examined.otherKind) {
        const cfg::DeviceIdentity& driverIdentity = *examined.identity;
        return message(QStringLiteral("配置文件被拒绝，未写入任何数据：\n文件来自 %1 固件 %2，驱动器是 %3 固件 %4")
                           .arg(toDisplayText(file.device.model), toDisplayText(file.device.firmware),
                                toDisplayText(driverIdentity.model), toDisplayText(driverIdentity.firmware)));
    }
    const cfg::Configuration& driverConfiguration = examined.read.configuration;
    // The two lists differ only in whether the file's link settings replace the driver's own; the
    // dialog lets the user pick between them.
    auto differencesWith = [&](bool withLink) {
        return cfg::differences(cfg::intendedFor(file.configuration, examined.commB, withLink), driverConfiguration,
                                withLink, driver::fieldValueText);
    };
    std::vector<cfg::Difference> withoutLink = differencesWith(false);
    std::vector<cfg::Difference> withLink = differencesWith(true);
    QString note = leftOutText(examined.read.leftOut, QStringLiteral("不写入")).trimmed();
    if (examined.commBAbsent)
        note += QStringLiteral("\n驱动器没有 comm-b：其节点号未知，PDO 的 COB-ID 按文件写入").trimmed();
    if (withoutLink.empty() && withLink.empty())
        return message(QStringLiteral("驱动器的配置与文件相同，未写入任何数据。") +
                       (note.isEmpty() ? QString() : QStringLiteral("\n") + note));

    auto* dialog = new ConfigDifferencesDlg(m_window, ConfigDifferencesDlg::Mode::Confirm, std::move(withoutLink),
                                            std::move(withLink), note);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A file without comm-b has no link settings to write, so the dialog's with-link choice is
    // refused.
    if (file.configuration.find(driver::kCommParamsB) == nullptr)
        dialog->refuseLink(QStringLiteral("文件中没有 comm-b：没有可写入的RS-485地址、波特率、校验和CAN节点号"));
    m_differences = dialog;
    // A copy, because the examined result is gone once this function returns and the accept
    // handler runs later.
    const std::optional<cfg::GroupImage> driverCommB = examined.commB;
    connect(dialog, &QDialog::accepted, this, [this, dialog, file, driverCommB] {
        // The choice is read when the user confirms. A rejected dialog queues nothing.
        const bool withLinkChosen = dialog->withLink();
        m_session.request(m_window, [this, file, driverCommB, withLinkChosen] {
            return writeJob(file, driverCommB, withLinkChosen);
        });
    });
    dialog->open();
}

std::optional<LineJob> ConfigTransfer::writeJob(const cfg::ConfigurationFile& file,
                                                const std::optional<cfg::GroupImage>& driverCommB, bool withLink) {
    const cfg::Configuration intended = cfg::intendedFor(file.configuration, driverCommB, withLink);
    // The link fields go last: the groups are written with the driver's own first.
    cfg::Configuration firstPass = intended;
    if (withLink && driverCommB)
        for (cfg::ConfigurationGroup& entry : firstPass.groups)
            if (entry.group == &driver::kCommParamsB) cfg::copyLinkFields(*driverCommB, entry.image);
    openProgress(QStringLiteral("载入配置"));
    return lineJob<Loaded>(
        [this, intended, firstPass, withLink](LineAccess& line) {
            Loaded loaded;
            loaded.intended = intended;
            loaded.withLink = withLink;
            // From the first write on, the load runs to its end: a configuration half written is
            // worse than one written late.
            if (!line.control().commit()) return loaded;
            loaded.started = true;
            line.post([this] {
                if (m_progress) m_progress->setCancellable(false);
            });
            driver::RetryingLink link = linkFor(line, false);
            loaded.write = cfg::writeConfiguration(link, firstPass, progressOf(line, QStringLiteral("正在写入")));
            // A run that ended early gets no read-back; unfinishedText explains it.
            if (loaded.write.ended) return loaded;
            // The read-back is of firstPass, taken before the link write, so it still reaches the
            // driver on its old settings.
            loaded.readBack = cfg::readConfiguration(link, &firstPass, progressOf(line, QStringLiteral("正在读回")));
            if (loaded.readBack->failure) return loaded;
            const cfg::ConfigurationGroup* commB = intended.find(driver::kCommParamsB);
            if (withLink && commB) {
                // This step is not one of writeConfiguration's parts, so its progress line is sent
                // by hand.
                progressOf(line, QStringLiteral("正在写入"))("comm-b (通讯设置)", 0, 1);
                loaded.linkResult = link.writeGroup(driver::kCommParamsB, commB->image.data());
            }
            return loaded;
        },
        [this](const Loaded& loaded) { showLoaded(loaded); });
}

void ConfigTransfer::showLoaded(const Loaded& loaded) {
    closeProgress();
    if (!loaded.started) return message(QStringLiteral("载入已取消，未写入任何数据。"));
    // Whatever was written, the pages no longer show the driver's values.
    emit m_session.configurationReplaced();
    // A partial read-back still updates the range when it reached block A.
    if (loaded.readBack) followSpeedLimit(loaded.readBack->configuration);
    if (loaded.write.ended) return message(unfinishedText(loaded.write));
    // readBack is present here, since write.ended was empty.
    if (loaded.readBack->failure)
        return message(QStringLiteral("已全部写入；读回比较失败：%1").arg(failureText(*loaded.readBack->failure)));

    QString note;
    if (someRefused(loaded.write)) note = unfinishedText(loaded.write);
    note += leftOutText(loaded.readBack->leftOut, QStringLiteral("未写入"));
    // A stop request of the session can end the link write (kStoppedResult): the note names it
    // with the result's own text, as it always has, not failureText's "stopped".
    if (loaded.linkResult) {
        // commB is non-null here, because linkResult is set only when the intended configuration
        // had comm-b.
        const cfg::ConfigurationGroup* commB = loaded.intended.find(driver::kCommParamsB);
        note += *loaded.linkResult == Success
                    ? QStringLiteral("\n通讯设置已写入。驱动器此后的通讯设置：%1（可能需要存储并重启后生效）")
                          .arg(linkSettingsText(commB->image))
                    : QStringLiteral("\n通讯设置写入失败：%1")
                          .arg(toDisplayText(CModbusMaster::resultText(static_cast<unsigned>(*loaded.linkResult))));
    }
    std::vector<cfg::Difference> remaining =
        cfg::differences(loaded.intended, loaded.readBack->configuration, false, driver::fieldValueText);
    auto* dialog = new ConfigDifferencesDlg(m_window, ConfigDifferencesDlg::Mode::Result, std::move(remaining), {},
                                            note.trimmed());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_differences = dialog;
    // Accepting the result dialog queues the store command; closing it leaves the values unstored.
    connect(dialog, &QDialog::accepted, this, [this] { m_session.request(m_window, [this] { return storeJob(); }); });
    dialog->open();
}

// The set-point's range follows block A's mode and the limit of that mode: a load may have changed
// both, and the read-back after the writes holds what the driver has now. A read-back that ended
// before block A leaves the range as it is.
void ConfigTransfer::followSpeedLimit(const cfg::Configuration& readBack) {
    const cfg::ConfigurationGroup* blockA = readBack.find(driver::kSystemParamsA);
    if (blockA == nullptr) return;
    // The shared block A is replaced first, then the range is computed from the same read-back.
    m_session.shared().systemA = systemBlockA(blockA->image.data());
    m_session.applySpeedLimit(speedLimitIn(readBack));
}

// The store command, as "存储" of the communication page sends it.
std::optional<LineJob> ConfigTransfer::storeJob() {
    return lineJob<std::optional<driver::SdoResult>>(
        [](LineAccess& line) -> std::optional<driver::SdoResult> {
            // A stop before the job began gives nullopt, and the completion then stays silent.
            if (!line.control().commit()) return std::nullopt;
            driver::RetryingLink link = linkFor(line, false);
            return cfg::storeParameters(link);
        },
        [this](const std::optional<driver::SdoResult>& stored) {
            if (!stored) return;
            // A failed store is shown through showFailure, and the saved mark is left as it was.
            if (!stored->ok()) return showFailure(m_window, *stored);
            message(QStringLiteral("保存成功"));
            // The CANopen state is marked as saved only after the driver reports that the store
            // succeeded.
            m_session.canopen().markSaved();
        });
}

}  // namespace ui
