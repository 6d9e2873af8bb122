// "导出配置" and "载入配置" of the main window against two simulated drivers: COM1 is the configured
// one, COM2 the spare. The file dialogs answer with paths of a temporary folder.
#include "cli/command.h"
#include "cli/command_line.h"
#include "driver/configuration.h"
#include "driver/field_codec.h"
#include "driver/register_fields.h"
#include "driver/register_map.h"
#include "driver/sdo_service.h"
#include "platform/port_names.h"
#include "support/file_answer.h"
#include "support/main_window_fixture.h"
#include "support/sdo_frames.h"
#include "support/ui_test_main.h"
#include "ui/common/file_dialog.h"
#include "ui/main/config_transfer.h"
#include "ui/tools/config_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSlider>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

using uitest::Frame;
using uitest::FileAnswer;
using uitest::MainWindowFixture;

namespace {

namespace cfg = driver::configuration;

// SDO command byte of an upload (read) request in CANopen; writesIn treats every other SDO request
// as a change to the driver.
constexpr std::uint8_t kUploadCommand = 0x40;

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty content.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY only returns from this helper on failure, so callers keep running after a failed write
// and fail on their own next check.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What changes a driver's configuration: a register write outside the SDO tunnel, or an SDO
// request other than an upload.
QStringList writesIn(const std::vector<Frame>& frames) {
    QStringList writes;
    for (const Frame& frame : frames) {
        // Only Modbus write-single-register (0x06) and write-multiple-registers (0x10) frames
        // count; reads and short frames are skipped.
        if (frame.size() < 4 || (frame[1] != 0x06 && frame[1] != 0x10)) continue;
        // The start register is big-endian in bytes 2 and 3; frames starting at 0x0200 are left
        // out here because the SDO requests they carry are judged below.
        const unsigned start = (unsigned{frame[2]} << 8) | frame[3];
        if (start != 0x0200) writes << uitest::hexText(frame);
    }
    // Tunnelled SDO requests are decoded from the same frames, and downloads or any non-upload
    // command are listed in readable form.
    for (const uitest::SdoRequest& request : uitest::sdoRequestsIn(frames))
        if (request.command != kUploadCommand) writes << uitest::describe(request);
    return writes;
}

// Every register of every configuration group, but the link fields of communication block B.
QStringList registerDifferences(const sim::SimulatedDriver& first, const sim::SimulatedDriver& second) {
    QStringList differing;
    for (const driver::RegisterGroup* group : cfg::configurationGroups()) {
        // Marks which words of the group belong to link fields, so those words are not compared.
        std::vector<bool> link(group->count, false);
        for (const driver::FieldSpec& field : group->fields)
            if (cfg::isLinkField(*group, field))
                for (unsigned w = 0; w < (driver::isPair(field.kind) ? 2u : 1u); ++w) link[field.word + w] = true;
        for (unsigned word = 0; word < group->count; ++word) {
            const auto address = static_cast<std::uint16_t>(group->start + word);
            // Each difference is named as group.wN by word offset, e.g. "system-a.w3", so a
            // failing QCOMPARE shows where the drivers differ.
            if (!link[word] && first.holdingRegister(address) != second.holdingRegister(address))
                differing << QStringLiteral("%1.w%2").arg(QString::fromStdString(std::string(group->name))).arg(word);
        }
    }
    return differing;
}

// Every PDO and SYNC object a configuration holds.
QStringList objectDifferences(const sim::SimulatedDriver& first, const sim::SimulatedDriver& second) {
    struct Object {
        std::uint16_t index;
        std::uint8_t subindex;
    };
    // CANopen SYNC objects 0x1005, 0x1006 and 0x1007, subindex 0.
    std::vector<Object> objects = {{0x1005, 0}, {0x1006, 0}, {0x1007, 0}};
    // For each of the four PDO numbers, the RPDO (0x1400) and TPDO (0x1800) communication objects
    // at subindices 1, 2, 3 and 5, and their mapping objects 0x200 higher at subindices 0 to 8;
    // with SYNC that makes 3 + 4 × 2 × 13 = 107 objects compared.
    for (std::uint16_t pdo = 0; pdo < 4; ++pdo)
        for (const std::uint16_t base : {0x1400, 0x1800}) {
            for (const std::uint8_t sub : {1, 2, 3, 5}) objects.push_back({static_cast<std::uint16_t>(base + pdo), sub});
            for (std::uint8_t sub = 0; sub <= 8; ++sub) objects.push_back({static_cast<std::uint16_t>(base + 0x200 + pdo), sub});
        }
    QStringList differing;
    for (const Object& object : objects)
        if (first.objectValue(object.index, object.subindex) != second.objectValue(object.index, object.subindex))
            differing << QStringLiteral("0x%1:%2").arg(object.index, 4, 16, QLatin1Char('0')).arg(object.subindex);
    return differing;
}

}  // namespace

// Each test starts from a fresh window on COM1's simulator, a second simulated driver mapped to
// COM2, an empty temporary folder and a file-dialog answer; the helpers open a port, export
// through the menu action or trigger a load, and wait for the transfer's dialogs.
class ConfigTransferTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exportEqualsTheCommandLinesSave();
    void exportCancelledWritesNoFile();
    void exportCancelledAtOnceWritesNoFile();
    void exportThatFailsLeavesTheFileAsItWas();
    void loadMakesTheSpareEqualButKeepsItsLink();
    void loadWithTheLinkWritesItLastAndSaysWhereTheDriverIs();
    void loadOfAnIdenticalConfigurationWritesNothing();
    void cancelBeforeConfirmingSendsNoWrite();
    void cancelWhileReadingSendsNoWrite();
    void refusedFileSendsNothing_data();
    void refusedFileSendsNothing();
    void fileOfAnotherFirmwareWritesNothing();
    void driverSilentDuringLoadSaysWhatWasWritten();
    void theLinkBoxIsOfferedOnlyForAFileWithCommB_data();
    void theLinkBoxIsOfferedOnlyForAFileWithCommB();
    void theSpeedSliderFollowsTheLoadedLimit_data();
    void theSpeedSliderFollowsTheLoadedLimit();

private:
    // Changes the configured driver so that it differs from the spare: registers of two groups,
    // a PDO's transmission type and event time, the SYNC period, and its RS-485 address.
    void configureSource();
    // Opens COM<port> in the window (closing the port first when it is open).
    void openPort(int port);
    // Opens COM<port>, exports through the menu action to the folder and returns the path the file
    // should have, with ".json" appended when the name lacks it.
    QString exportFrom(int port, const QString& name);
    // Looks the window's ConfigTransfer child up on each call rather than caching it.
    ui::ConfigTransfer& transfer() { return *m_fixture->dialog().findChild<ui::ConfigTransfer*>(); }
    // Sets the path the file dialog will answer, triggers the load action and lets events run; the
    // load may still be in progress when this returns.
    void triggerLoad(const QString& path);
    // Waits up to 5 s for the transfer to show its differences dialog; returns null on timeout.
    ui::ConfigDifferencesDlg* waitForDifferences();
    // The load's result, its 存储 dialog, which replaces the confirmation once the load has ended.
    // It may take the deleted confirmation's address, so it is told by its button.
    ui::ConfigDifferencesDlg* waitForLoadResult();

    // The main window and the simulated driver behind COM1.
    std::unique_ptr<MainWindowFixture> m_fixture;
    // The spare driver, reached through COM2.
    std::unique_ptr<sim::SimulatedDriver> m_spare;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Answers the file dialogs with its path and records the filter they were opened with.
    std::unique_ptr<FileAnswer> m_files;
};

void ConfigTransferTest::init() {
    // QVERIFY returns from init on failure, and QtTest then skips the test function.
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
    m_spare = std::make_unique<sim::SimulatedDriver>();
    QVERIFY(m_spare->startOnPseudoTerminal());
    // Points the window's COM2 at the spare driver's pseudo-terminal, so choosing the second port
    // in the combo reaches it.
    platform::mapPort(2, m_spare->slavePath());
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_files = std::make_unique<FileAnswer>();
}

void ConfigTransferTest::cleanup() {
    // The window goes before the spare driver, so any line it holds open on COM2 is closed before
    // that driver stops.
    m_files.reset();
    m_fixture.reset();
    m_spare.reset();
    m_folder.reset();
}

void ConfigTransferTest::configureSource() {
    sim::SimulatedDriver& source = m_fixture->sim();
    using namespace driver;
    // 45 is read back as 4.5 s and 77 as 7.7 s, which the load test's difference rows check.
    source.setHoldingRegister(static_cast<std::uint16_t>(kSystemParamsA.start + system_a::kStallDelay.word), 45);
    source.setHoldingRegister(static_cast<std::uint16_t>(kMotionParams.start + motion::kOverloadTime.word), 77);
    // Address 9 makes comm-b's link differ from the spare's, so the link check box has something
    // to add.
    source.setHoldingRegister(static_cast<std::uint16_t>(kCommParamsB.start + comm_b::kRs485Address.word), 9);
    // The objects through the driver's own tunnel, before the window opens the line.
    CModbusMaster master;
    // The window has not opened COM1 yet, so this master can use the line and must close it before
    // openPort is called.
    QVERIFY(master.openPort(1, 9600, 2));
    // TPDO1's transmission type becomes 254, its event time 250 and the SYNC period 50000; the
    // last arguments 1, 2 and 4 match the widths of these objects.
    QVERIFY(driver::sdoDownload(master, 1, 0x1800, 2, 254, 1).ok());
    QVERIFY(driver::sdoDownload(master, 1, 0x1800, 5, 250, 2).ok());
    QVERIFY(driver::sdoDownload(master, 1, 0x1006, 0, 50000, 4).ok());
    master.closePort();
    // Both checks make sure the tests that load this configuration into the spare have differences
    // to write.
    QVERIFY(!registerDifferences(source, *m_spare).isEmpty());
    QVERIFY(!objectDifferences(source, *m_spare).isEmpty());
}

void ConfigTransferTest::openPort(int port) {
    CDemoDlg& dialog = m_fixture->dialog();
    // The same button closes an open port, so the combo can be changed with the line free.
    if (dialog.m_session.master().isOpen()) m_fixture->click("openPortButton");
    // Combo index 0 is COM1, so port N is index N−1.
    m_fixture->child<QComboBox>("portCombo")->setCurrentIndex(port - 1);
    QVERIFY(m_fixture->openPort());
}

QString ConfigTransferTest::exportFrom(int port, const QString& name) {
    openPort(port);
    m_files->path = m_folder->filePath(name);
    m_fixture->child<QAction>("exportConfigAction")->trigger();
    m_fixture->settle();
    // The answered path had no extension when name lacks ".json"; the export adds it, and the
    // returned path follows that.
    const QString path = m_folder->filePath(name.endsWith(".json") ? name : name + ".json");
    // A different message only warns; the test then fails on the file it reads, which shows more
    // than a message mismatch would.
    if (m_fixture->messages().texts() != QStringList{QStringLiteral("配置已导出到 ") + path})
        qWarning("%s", qPrintable(m_fixture->messages().texts().join('\n')));
    // Clearing the messages leaves each test's checks with only what the next action reports.
    m_fixture->messages().clear();
    return path;
}

void ConfigTransferTest::triggerLoad(const QString& path) {
    m_files->path = path;
    m_fixture->child<QAction>("loadConfigAction")->trigger();
    m_fixture->settle();
}

ui::ConfigDifferencesDlg* ConfigTransferTest::waitForDifferences() {
    // Waits at most 5 s; the dialog is fetched again after the wait.
    if (!QTest::qWaitFor([this] { return transfer().differencesDialog() != nullptr; }, 5000)) return nullptr;
    return transfer().differencesDialog();
}

ui::ConfigDifferencesDlg* ConfigTransferTest::waitForLoadResult() {
    const auto result = [this]() -> ui::ConfigDifferencesDlg* {
        ui::ConfigDifferencesDlg* dialog = transfer().differencesDialog();
        // Only a dialog whose accept button reads 存储 counts, since the confirmation dialog shows
        // first under the same accessor.
        return dialog && dialog->acceptButton()->text() == QStringLiteral("存储") ? dialog : nullptr;
    };
    // Allows up to 30 s for all the writes and the read-back of a load.
    if (!QTest::qWaitFor([&] { return result() != nullptr; }, 30000)) return nullptr;
    return result();
}

void ConfigTransferTest::exportEqualsTheCommandLinesSave() {
    configureSource();
    const QString path = exportFrom(1, QStringLiteral("pump"));  // .json is added
    // The dialog was offered only JSON configuration files.
    QCOMPARE(m_files->lastFilter, QStringLiteral("配置文件 (*.json)"));
    const QByteArray exported = fileBytes(path);
    // The file holds the stall delay scaled to seconds, 45 → 4.5, and TPDO1 among the objects.
    QVERIFY(exported.contains("\"stall-delay\": 4.5"));
    QVERIFY(exported.contains("TPDO1"));

    // The command line's save of the same driver, on the same line.
    m_fixture->click("openPortButton");
    CModbusMaster master;
    QVERIFY(master.openPort(1, 9600, 2));
    const std::string cliPath = m_folder->filePath(QStringLiteral("cli.json")).toStdString();
    // The device given is only for the parser; the command runs over the master passed in the
    // context.
    const char* argv[] = {"qova-tk3-cli", "--device", "/dev/null", "config", "save", cliPath.c_str()};
    cli::CommandLine commandLine;
    const cli::ParsedCommandLine parsed = commandLine.parse(6, argv);
    QVERIFY(!parsed.exitNow);
    cli::CommandContext context{master, parsed.connection.address, parsed.json};
    QCOMPARE(parsed.invocation.run(context), 0);
    master.closePort();
    // Byte-for-byte equality: the window's export and the command line's save write the same file
    // for the same driver.
    QCOMPARE(exported, fileBytes(QString::fromStdString(cliPath)));
}

void ConfigTransferTest::exportCancelledWritesNoFile() {
    openPort(1);
    // A 20 ms answer delay keeps the export slow enough for the cancel to land while it is still
    // reading.
    m_fixture->sim().setDelayMs(20);
    m_files->path = m_folder->filePath(QStringLiteral("cancelled.json"));
    m_fixture->child<QAction>("exportConfigAction")->trigger();
    QVERIFY(QTest::qWaitFor([this] { return transfer().progressDialog() && transfer().progressDialog()->isVisible(); }));
    ui::ConfigProgressDlg* progress = transfer().progressDialog();
    // Ten groups, eight PDOs and SYNC, each named as it is read.
    QVERIFY(QTest::qWaitFor([progress] { return progress->stepLabel()->text().startsWith(QStringLiteral("正在读取：system-b\n")); }));
    QCOMPARE(progress->stepLabel()->text(), QStringLiteral("正在读取：system-b\n第 2 步，共 19 步"));
    QVERIFY(progress->cancelButton()->isVisible());
    progress->cancelButton()->click();
    m_fixture->settle();
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("导出已取消，未写入文件。")});
    QVERIFY(!QFile::exists(m_files->path));
    // Neither the target file nor its ".part" companion may remain after cancelling.
    QVERIFY(!QFile::exists(m_files->path + ".part"));
}

// 取消 clicked before the job has begun on the line thread still stops it. The driver answers
// late, so the export cannot have ended before the click however slow the window's thread is.
void ConfigTransferTest::exportCancelledAtOnceWritesNoFile() {
    openPort(1);
    m_fixture->sim().setDelayMs(50);
    m_files->path = m_folder->filePath(QStringLiteral("at-once.json"));
    m_fixture->child<QAction>("exportConfigAction")->trigger();
    // Checked at once, without waiting or settling, so the cancel click below comes before the job
    // has begun.
    QVERIFY(transfer().progressDialog() != nullptr);
    transfer().progressDialog()->cancelButton()->click();
    m_fixture->settle();
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("导出已取消，未写入文件。")});
    QVERIFY(!QFile::exists(m_files->path));
}

void ConfigTransferTest::exportThatFailsLeavesTheFileAsItWas() {
    openPort(1);
    // A 100 ms timeout makes the silent object fail fast instead of stalling the test.
    m_fixture->dialog().m_session.master().setTimeout(100);
    const QString path = m_folder->filePath(QStringLiteral("kept.json"));
    // An existing file at the target, whose content must survive the failed export.
    writeFile(path, "an older file\n");
    // TPDO1's communication object does not answer at all.
    m_fixture->sim().setObjectFault(0x1800, 1, std::nullopt);
    m_files->path = path;
    m_fixture->child<QAction>("exportConfigAction")->trigger();
    m_fixture->settle();
    QCOMPARE(m_fixture->messages().texts(),
             QStringList{QStringLiteral("导出配置失败：TPDO1: 通讯超时\n%1 保持原样。").arg(path)});
    QCOMPARE(fileBytes(path), QByteArray("an older file\n"));
}

void ConfigTransferTest::loadMakesTheSpareEqualButKeepsItsLink() {
    configureSource();
    const QString path = exportFrom(1, QStringLiteral("pump.json"));
    const std::uint16_t spareAddress =
        m_spare->holdingRegister(static_cast<std::uint16_t>(driver::kCommParamsB.start + driver::comm_b::kRs485Address.word));
    openPort(2);
    // The system page was read: its 配置 may send what it shows.
    m_fixture->click("sysReadButton");
    QVERIFY(m_fixture->button("sysConfigureButton")->isEnabled());

    triggerLoad(path);
    ui::ConfigDifferencesDlg* differences = waitForDifferences();
    QVERIFY(differences != nullptr);
    QVERIFY(differences->isVisible());
    QTableWidget* table = differences->table();
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("项目"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("驱动器"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("文件"));
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text() + " | " + table->item(row, 1)->text() + " | " + table->item(row, 2)->text();
    // Returns the row only when exactly one row starts with the name, so a duplicate or missing
    // row fails the check with an empty string.
    auto rowOf = [&rows](const QString& name) {
        const QStringList found = rows.filter(name + QStringLiteral(" | "));
        return found.size() == 1 ? found.first() : QString();
    };
    // The file column shows the raw value and its scaled form, e.g. 45 and 4.5 s.
    QVERIFY2(rowOf(QStringLiteral("system-a.stall-delay")).endsWith(QStringLiteral(" | 45 (4.5 s)")), qPrintable(rows.join('\n')));
    QVERIFY2(rowOf(QStringLiteral("motion.overload-time")).endsWith(QStringLiteral(" | 77 (7.7 s)")), qPrintable(rows.join('\n')));
    QVERIFY2(rowOf(QStringLiteral("TPDO1.transmission-type")).endsWith(QStringLiteral(" | 254")), qPrintable(rows.join('\n')));
    // With the link box unchecked, comm-b's RS-485 address is not listed, although it differs.
    QVERIFY(rows.filter(QStringLiteral("rs485-address")).isEmpty());
    QCOMPARE(differences->findChild<QLabel*>("configDifferenceCount")->text(),
             QStringLiteral("驱动器与文件有 %1 处不同；确认后写入：").arg(rows.size()));
    // The check box shows the link settings the file would bring as well.
    differences->linkCheck()->click();
    // Checking the box adds exactly one row, since the RS-485 address is the only link field
    // configureSource changed.
    QCOMPARE(table->rowCount(), rows.size() + 1);
    QStringList withLink;
    for (int row = 0; row < table->rowCount(); ++row) withLink << table->item(row, 0)->text();
    QVERIFY2(withLink.contains(QStringLiteral("comm-b.rs485-address")), qPrintable(withLink.join('\n')));
    differences->linkCheck()->click();
    QCOMPARE(table->rowCount(), rows.size());

    // Confirms without the link; the result dialog replaces this one once the writes and the
    // read-back are done.
    differences->acceptButton()->click();
    ui::ConfigDifferencesDlg* result = waitForLoadResult();
    QVERIFY2(result != nullptr, qPrintable(m_fixture->messages().texts().join('\n')));
    m_fixture->settle();
    // A successful load reports only in the result dialog, not in the message list.
    QVERIFY(m_fixture->messages().texts().isEmpty());
    // Zero rows means every value read back from the spare equals the file.
    QCOMPARE(result->findChild<QLabel*>("configDifferenceCount")->text(), QStringLiteral("已写入，读回的值与文件一致。"));
    QCOMPARE(result->table()->rowCount(), 0);

    // Every non-link register and every PDO and SYNC object now match the source driver.
    QCOMPARE(registerDifferences(m_fixture->sim(), *m_spare), QStringList{});
    QCOMPARE(objectDifferences(m_fixture->sim(), *m_spare), QStringList{});
    // The link was not taken from the file, so the spare keeps the address read before the load.
    QCOMPARE(m_spare->holdingRegister(static_cast<std::uint16_t>(driver::kCommParamsB.start + driver::comm_b::kRs485Address.word)),
             spareAddress);
    // What the page showed is no longer the driver's: 配置 waits for a read again.
    QVERIFY(!m_fixture->button("sysConfigureButton")->isEnabled());
    m_fixture->click("sysReadButton");
    QVERIFY(m_fixture->button("sysConfigureButton")->isEnabled());

    // 存储 sends the store command, as the communication page's does.
    QCOMPARE(m_spare->storeCount(), 0u);
    // The result dialog's 存储 sends the store command to the spare; before the click none was sent.
    result->acceptButton()->click();
    m_fixture->settle();
    QCOMPARE(m_spare->storeCount(), 1u);
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("保存成功")});
}

void ConfigTransferTest::loadWithTheLinkWritesItLastAndSaysWhereTheDriverIs() {
    configureSource();
    const QString path = exportFrom(1, QStringLiteral("pump.json"));
    openPort(2);
    // Only the frames of this load are kept, so the comm-b writes can be counted.
    m_spare->clearReceivedFrames();
    triggerLoad(path);
    ui::ConfigDifferencesDlg* differences = waitForDifferences();
    QVERIFY(differences != nullptr);
    // Checks the link box, so the file's RS-485 address, speed, parity and CAN node id are written
    // as well.
    differences->linkCheck()->click();
    differences->acceptButton()->click();
    ui::ConfigDifferencesDlg* result = waitForLoadResult();
    QVERIFY2(result != nullptr, qPrintable(m_fixture->messages().texts().join('\n')));
    m_fixture->settle();
    // The note gives the link the driver has after the load, the file's address 9 among it, since
    // the window's connection may no longer reach it.
    QCOMPARE(result->findChild<QLabel*>("configDifferenceNote")->text(),
             QStringLiteral("通讯设置已写入。驱动器此后的通讯设置：从站地址 9，波特率 9600，校验 偶+1停止位，CAN节点号 1"
                            "（可能需要存储并重启后生效）"));
    QCOMPARE(m_spare->holdingRegister(static_cast<std::uint16_t>(driver::kCommParamsB.start + driver::comm_b::kRs485Address.word)),
             9);
    // Block B went twice: first with the spare's own link, and last, alone, with the file's.
    std::vector<Frame> commBWrites;
    for (const Frame& frame : m_spare->receivedFrames())
        if (frame.size() > 4 && frame[1] == 0x10 && ((unsigned{frame[2]} << 8) | frame[3]) == driver::kCommParamsB.start)
            commBWrites.push_back(frame);
    QCOMPARE(commBWrites.size(), std::size_t{2});
    // The link write is the last frame the spare received, so nothing is sent after the driver may
    // have moved to a new address.
    QCOMPARE(commBWrites.back(), m_spare->receivedFrames().back());
    // In a 0x10 frame the data starts at byte 7, two bytes a word, big-endian; this is the low
    // byte of the RS-485 address word, which in the first write is still the spare's, not 9.
    QVERIFY(commBWrites.front()[7 + 2 * driver::comm_b::kRs485Address.word + 1] != 9);
}

void ConfigTransferTest::loadOfAnIdenticalConfigurationWritesNothing() {
    // Exported from COM1 and loaded back into COM1 itself, so the driver already equals the file.
    const QString path = exportFrom(1, QStringLiteral("same.json"));
    m_fixture->sim().clearReceivedFrames();
    triggerLoad(path);
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("驱动器的配置与文件相同，未写入任何数据。")});
    QVERIFY(transfer().differencesDialog() == nullptr);
    // Reads are allowed while the driver is compared with the file; no write may be sent.
    QCOMPARE(writesIn(m_fixture->sim().receivedFrames()), QStringList{});
}

void ConfigTransferTest::cancelBeforeConfirmingSendsNoWrite() {
    configureSource();
    const QString path = exportFrom(1, QStringLiteral("pump.json"));
    openPort(2);
    m_spare->clearReceivedFrames();
    triggerLoad(path);
    ui::ConfigDifferencesDlg* differences = waitForDifferences();
    QVERIFY(differences != nullptr);
    // The differences were found by reading the spare, so frames were received before the close.
    QVERIFY(!m_spare->receivedFrames().empty());
    differences->closeButton()->click();
    m_fixture->settle();
    QVERIFY(m_fixture->messages().texts().isEmpty());
    QCOMPARE(writesIn(m_spare->receivedFrames()), QStringList{});
    // The spare still differs from the source, so the close left it unchanged.
    QVERIFY(!registerDifferences(m_fixture->sim(), *m_spare).isEmpty());
}

void ConfigTransferTest::cancelWhileReadingSendsNoWrite() {
    configureSource();
    const QString path = exportFrom(1, QStringLiteral("pump.json"));
    openPort(2);
    // The 20 ms delay keeps the reading running while the cancel is clicked.
    m_spare->setDelayMs(20);
    m_spare->clearReceivedFrames();
    m_files->path = path;
    m_fixture->child<QAction>("loadConfigAction")->trigger();
    QVERIFY(QTest::qWaitFor([this] { return transfer().progressDialog() && transfer().progressDialog()->isVisible(); }));
    transfer().progressDialog()->cancelButton()->click();
    m_fixture->settle();
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("载入已取消，未写入任何数据。")});
    QVERIFY(transfer().differencesDialog() == nullptr);
    QCOMPARE(writesIn(m_spare->receivedFrames()), QStringList{});
}

void ConfigTransferTest::refusedFileSendsNothing_data() {
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("reason");
    // Each row replaces the first occurrence of from with to in an exported file and names part of
    // the reason expected; "{," breaks the JSON text itself.
    QTest::newRow("not JSON") << QByteArray("{") << QByteArray("{,") << QStringLiteral("not a JSON text");
    QTest::newRow("another format") << QByteArray("qova-tk3-configuration") << QByteArray("other")
                                    << QStringLiteral("not a QOVA-TK3 configuration");
    QTest::newRow("unknown key") << QByteArray("\"sync\"") << QByteArray("\"sycn\"")
                                 << QStringLiteral("the file: unknown key 'sycn'");
    QTest::newRow("value outside its field") << QByteArray("\"stall-delay\": 4.5") << QByteArray("\"stall-delay\": 6553.6")
                                             << QStringLiteral("groups.system-a.values.stall-delay: 6553.6 is outside");
    QTest::newRow("too many decimals") << QByteArray("\"stall-delay\": 4.5") << QByteArray("\"stall-delay\": 0.15")
                                       << QStringLiteral("groups.system-a.values.stall-delay: 0.15 has more than 1 decimals");
    QTest::newRow("not a number") << QByteArray("\"stall-delay\": 4.5") << QByteArray("\"stall-delay\": \"4\"")
                                  << QStringLiteral("groups.system-a.values.stall-delay: \"4\" is not a number");
    QTest::newRow("unknown field") << QByteArray("\"stall-delay\": 4.5") << QByteArray("\"stall-delays\": 0")
                                   << QStringLiteral("no field 'stall-delays' in group system-a");
    QTest::newRow("key twice") << QByteArray("\"stall-delay\": 4.5") << QByteArray("\"stall-delay\": 0, \"stall-delay\": 1")
                               << QStringLiteral("'stall-delay' is given twice");
}

void ConfigTransferTest::refusedFileSendsNothing() {
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, reason);
    configureSource();
    const QString path = exportFrom(1, QStringLiteral("edited.json"));
    QByteArray text = fileBytes(path);
    QVERIFY2(text.contains(from), from.constData());
    // Replaces only the first occurrence of from, at the index found.
    writeFile(path, text.replace(text.indexOf(from), from.size(), to));
    m_fixture->sim().clearReceivedFrames();
    // Loads back into COM1, which exportFrom left open.
    triggerLoad(path);
    const QStringList texts = m_fixture->messages().texts();
    QCOMPARE(texts.size(), 1);
    // The message starts with the refusal, then the file's path and the reason.
    QVERIFY2(texts.first().startsWith(QStringLiteral("配置文件被拒绝，未向驱动器发送任何数据：\n") + path + ": "),
             qPrintable(texts.first()));
    QVERIFY2(texts.first().contains(reason), qPrintable(texts.first()));
    // Stricter than writesIn: a refused file sends no frame at all, not even a read.
    QVERIFY(m_fixture->sim().receivedFrames().empty());
}

void ConfigTransferTest::fileOfAnotherFirmwareWritesNothing() {
    const QString path = exportFrom(1, QStringLiteral("old.json"));
    QByteArray text = fileBytes(path);
    const QByteArray firmware = "\"firmware\": \"";
    // Finds the value of the "firmware" key in the exported text.
    const int at = text.indexOf(firmware);
    QVERIFY(at >= 0);
    const int end = text.indexOf('"', at + firmware.size());
    const QByteArray driverFirmware = text.mid(at + firmware.size(), end - at - firmware.size());
    // Replaces only the version between the quotes with 0.99, leaving the rest of the file intact.
    writeFile(path, text.replace(at + firmware.size(), end - at - firmware.size(), "0.99"));
    m_fixture->sim().clearReceivedFrames();
    triggerLoad(path);
    // The firmware check compares the driver's own version with the file's; reading the driver is
    // allowed, writing is not.
    QCOMPARE(m_fixture->messages().texts(),
             QStringList{QStringLiteral("配置文件被拒绝，未写入任何数据：\n文件来自 QOVA-TK3 固件 0.99，驱动器是 QOVA-TK3 固件 %1")
                             .arg(QString::fromUtf8(driverFirmware))});
    QCOMPARE(writesIn(m_fixture->sim().receivedFrames()), QStringList{});
}

void ConfigTransferTest::driverSilentDuringLoadSaysWhatWasWritten() {
    configureSource();
    const QString path = exportFrom(1, QStringLiteral("pump.json"));
    openPort(2);
    // A 100 ms timeout makes the faulty group fail fast.
    m_fixture->dialog().m_session.master().setTimeout(100);
    triggerLoad(path);
    ui::ConfigDifferencesDlg* differences = waitForDifferences();
    QVERIFY(differences != nullptr);
    // The fifth group's registers answer nothing any more.
    m_spare->setRegisterFault(driver::kPidParamsA.start, driver::kPidParamsA.count, std::nullopt);
    differences->acceptButton()->click();
    // While pid-a is tried again, the progress names it; the writes have begun, so 取消 is gone.
    QVERIFY(QTest::qWaitFor([this] {
        const ui::ConfigProgressDlg* progress = transfer().progressDialog();
        // pid-a is step 5 of 19, after the four groups written before it.
        return progress && progress->stepLabel()->text() == QStringLiteral("正在写入：pid-a\n第 5 步，共 19 步");
    }));
    // Once writes have begun, cancelling is no longer offered.
    QVERIFY(!transfer().progressDialog()->cancelButton()->isVisible());
    m_fixture->settle();
    QCOMPARE(m_fixture->messages().texts().size(), 1);
    const QString text = m_fixture->messages().texts().first();
    // The message lists the groups written before the failure, the failing one as possibly partly
    // written, and the groups not yet written, in writing order.
    QVERIFY2(text.startsWith(QStringLiteral("载入在 pid-a 处中断（通讯超时）。\n"
                                            "已写入：system-a, system-b, signal, motion\n"
                                            "未写入：pid-a（可能已部分写入）, pid-b, preset-speed, safety, comm-a, comm-b, RPDO1")),
             qPrintable(text));
    // The last not-written item is SYNC, then the advice to load the file again.
    QVERIFY2(text.endsWith(QStringLiteral("SYNC\n再次载入同一文件即可全部写入。")), qPrintable(text));
    QVERIFY(transfer().differencesDialog() == nullptr);
    // Part of the configuration was written, so the system page's values are stale and 配置 waits
    // for a read.
    QVERIFY(!m_fixture->button("sysConfigureButton")->isEnabled());
}

// The box that takes the RS-485 address, speed, parity and CAN node id from the file is offered
// only when the file has them (its comm-b group); otherwise it is disabled and says why.
void ConfigTransferTest::theLinkBoxIsOfferedOnlyForAFileWithCommB_data() {
    QTest::addColumn<bool>("withCommB");
    QTest::newRow("file with comm-b") << true;
    QTest::newRow("file without comm-b") << false;
}

void ConfigTransferTest::theLinkBoxIsOfferedOnlyForAFileWithCommB() {
    QFETCH(bool, withCommB);
    configureSource();
    const QString path = exportFrom(1, QStringLiteral("pump.json"));
    // Without comm-b, the exported file is rewritten with that group removed and every other part
    // kept.
    if (!withCommB) {
        QJsonObject file = QJsonDocument::fromJson(fileBytes(path)).object();
        QJsonObject groups = file.value(QStringLiteral("groups")).toObject();
        QVERIFY(groups.contains(QStringLiteral("comm-b")));
        groups.remove(QStringLiteral("comm-b"));
        file.insert(QStringLiteral("groups"), groups);
        writeFile(path, QJsonDocument(file).toJson());
    }
    openPort(2);
    triggerLoad(path);
    ui::ConfigDifferencesDlg* differences = waitForDifferences();
    // The file without comm-b must still be accepted and compared.
    QVERIFY2(differences != nullptr, qPrintable(m_fixture->messages().texts().join('\n')));
    QCheckBox* box = differences->linkCheck();
    QCOMPARE(box->isEnabled(), withCommB);
    // The tooltip names comm-b only when the box is disabled, to say why.
    QCOMPARE(box->toolTip().contains(QStringLiteral("comm-b")), !withCommB);
    QVERIFY(!differences->withLink());
    // Clicking a disabled check box does nothing, so withLink stays false for the file without
    // comm-b.
    box->click();
    QCOMPARE(differences->withLink(), withCommB);
}

// The set-point's range follows the speed-control mode and that mode's limit; a load that brings
// both from the file leaves the range of the driver's new values, not the one read before.
void ConfigTransferTest::theSpeedSliderFollowsTheLoadedLimit_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("limit");
    QTest::newRow("self-measured speed: the maximum feedback frequency") << 2 << 1500;
    QTest::newRow("external sensor: the maximum speed") << 3 << 2700;
}

void ConfigTransferTest::theSpeedSliderFollowsTheLoadedLimit() {
    QFETCH(int, mode);
    QFETCH(int, limit);
    sim::SimulatedDriver& source = m_fixture->sim();
    // The field through the codec into the group's image, and the image's words into registers.
    auto setField = [&source](const driver::RegisterGroup& group, const driver::FieldSpec& field, int value) {
        std::array<std::uint16_t, driver::kMaxGroupWords> registers{};
        std::array<std::uint16_t, driver::kMaxGroupWords> image{};
        for (unsigned w = 0; w < group.count; ++w)
            registers[w] = source.holdingRegister(static_cast<std::uint16_t>(group.start + w));
        driver::imageFromRegisters(group, registers.data(), image.data());
        // Fails the test if the codec refuses the value for this field.
        QVERIFY(driver::fieldFromInteger(field, value, image.data()));
        driver::registersFromImage(group, image.data(), registers.data());
        for (unsigned w = 0; w < group.count; ++w)
            source.setHoldingRegister(static_cast<std::uint16_t>(group.start + w), registers[w]);
    };
    setField(driver::kSystemParamsA, driver::system_a::kSpeedControlMode, mode);
    // Both limits are set in both rows; the mode chooses which one the slider uses after the load.
    setField(driver::kMotionParams, driver::motion::kMaxFeedbackFrequency, 1500);
    setField(driver::kSignalParams, driver::signal_params::kMaxSpeed, 2700);
    const QString path = exportFrom(1, QStringLiteral("speed.json"));
    openPort(2);
    QSlider* slider = m_fixture->slider("speedSlider");
    // On the spare, before the load, the slider's maximum is 999.
    QCOMPARE(slider->maximum(), 999);
    triggerLoad(path);
    ui::ConfigDifferencesDlg* differences = waitForDifferences();
    QVERIFY(differences != nullptr);
    differences->acceptButton()->click();
    // Waits for the whole load, so the slider's range is set from the values read back.
    QVERIFY2(waitForLoadResult() != nullptr, qPrintable(m_fixture->messages().texts().join('\n')));
    m_fixture->settle();
    // The range is symmetric around zero: mode 2 gives ±1500 and mode 3 gives ±2700.
    QCOMPARE(slider->minimum(), -limit);
    QCOMPARE(slider->maximum(), limit);
}

// Builds the test program's main for this test class.
QOVA_UI_TEST_MAIN(ConfigTransferTest)
#include "test_config_transfer.moc"
