// Takes the pictures of the documentation: the main window connected to the simulated driver,
// with the device information read, the motor running and the status live; or one tab page,
// filled from the simulated driver by its "读取" buttons; or (plot) the “实时曲线” window after a
// step test against the simulated driver; or a dialog of 导出配置 / 载入配置.
// Usage: ui_screenshot OUTPUT.png [PAGE]   (offscreen unless QT_QPA_PLATFORM says otherwise)
// PAGE is main (the default), plot, one of the names in kPages, config-progress (an export half
// read) or config-differences (a load's differences, before it writes).
#include "platform/port_names.h"
#include "sim/register_image.h"
#include "sim/simulated_driver.h"
#include "driver/register_fields.h"
#include "driver/register_map.h"
#include "ui/common/file_dialog.h"
#include "ui/common/message_box.h"
#include "ui/main/config_transfer.h"
#include "ui/main/demo_dlg.h"
#include "ui/tools/config_dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

struct PageName {
    const char* argument;
    const char* tabTitle;
};

// The argument that names a page, and the title of its tab.
constexpr PageName kPages[] = {
    {"sys-param", "系统参数"},  {"motion-param", "运动参数"}, {"signal-param", "信号参数"},
    {"comm-param", "通讯参数"}, {"gpio", "GPIO调试"},         {"safety", "安全保护"},
};

void pressButton(CDemoDlg& dialog, const char* name) {
    if (auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name))) button->click();
}

void runEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

const PageName* findPage(const char* argument) {
    for (const PageName& page : kPages)
        if (std::strcmp(page.argument, argument) == 0) return &page;
    return nullptr;
}

void printUsage(const char* program) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [main|plot", program);
    for (const PageName& page : kPages) std::fprintf(stderr, "|%s", page.argument);
    std::fprintf(stderr, "|config-progress|config-differences]\n");
}

template <typename Condition>
bool runEventsUntil(Condition condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The port opens on the session's line thread, and a button pressed before it is open only says
// "串口未打开"; on a busy machine that takes a while.
void waitUntilOpenAndIdle(CDemoDlg& dialog) {
    runEventsUntil([&dialog] { return dialog.m_session.master().isOpen() && dialog.m_session.idle(); }, 10000);
}

// Once the port is open, the file dialogs answer with a file of a temporary folder.
void answerFileDialogs(CDemoDlg& dialog, const QString& path) {
    waitUntilOpenAndIdle(dialog);
    ui::setFileDialogFunction([path](QWidget*, ui::FileDialogKind, const QString&, const QString&) { return path; });
}

// An export of the driver, half read: its answers come late, so the progress shows a PDO.
QPixmap configProgressPicture(CDemoDlg& dialog, sim::SimulatedDriver& simulator, const QString& path) {
    auto* transfer = dialog.findChild<ui::ConfigTransfer*>();
    answerFileDialogs(dialog, path);
    simulator.setDelayMs(40);
    dialog.findChild<QAction*>(QStringLiteral("exportConfigAction"))->trigger();
    runEventsUntil([transfer] {
        return transfer->progressDialog() && transfer->progressDialog()->stepLabel()->text().contains(QStringLiteral("TPDO2"));
    }, 20000);
    QPixmap picture = transfer->progressDialog() ? transfer->progressDialog()->grab() : QPixmap();
    if (transfer->progressDialog()) transfer->progressDialog()->cancelButton()->click();
    runEventsUntil([&dialog] { return dialog.m_session.idle(); }, 5000);
    return picture;
}

// A file saved from the driver, then the driver changed, and the file loaded again: the
// differences before anything is written.
QPixmap configDifferencesPicture(CDemoDlg& dialog, sim::SimulatedDriver& simulator, const QString& path) {
    auto* transfer = dialog.findChild<ui::ConfigTransfer*>();
    answerFileDialogs(dialog, path);
    dialog.findChild<QAction*>(QStringLiteral("exportConfigAction"))->trigger();
    runEventsUntil([&dialog] { return dialog.m_session.idle(); }, 10000);
    using namespace driver;
    simulator.setHoldingRegister(static_cast<std::uint16_t>(kSystemParamsA.start + system_a::kStallDelay.word), 30);
    simulator.setHoldingRegister(static_cast<std::uint16_t>(kMotionParams.start + motion::kOverloadTime.word), 120);
    simulator.setHoldingRegister(static_cast<std::uint16_t>(kPidParamsA.start + 1), 0x4000);
    dialog.findChild<QAction*>(QStringLiteral("loadConfigAction"))->trigger();
    runEventsUntil([transfer] { return transfer->differencesDialog() != nullptr; }, 10000);
    if (!transfer->differencesDialog()) return {};
    runEventsFor(100);
    QPixmap picture = transfer->differencesDialog()->grab();
    transfer->differencesDialog()->reject();
    return picture;
}

QPixmap mainWindowPicture(CDemoDlg& dialog) {
    waitUntilOpenAndIdle(dialog);
    pressButton(dialog, "readInfoButton");
    runEventsUntil([&dialog] { return dialog.m_session.idle(); }, 10000);
    pressButton(dialog, "autoUpdateCheck");
    dialog.findChild<QSlider*>(QStringLiteral("speedSlider"))->setValue(600);
    pressButton(dialog, "runButton");
    runEventsFor(3000);  // the motor ramps up; the status follows it
    QPixmap picture = dialog.grab();
    pressButton(dialog, "stopButton");
    return picture;
}

// The tab control with the page selected, after every "读取" of the page was pressed.
QPixmap pagePicture(CDemoDlg& dialog, const PageName& page) {
    waitUntilOpenAndIdle(dialog);
    auto* tabs = dialog.findChild<QTabWidget*>();
    for (int index = 0; index < tabs->count(); ++index)
        if (tabs->tabText(index) == QString::fromUtf8(page.tabTitle)) tabs->setCurrentIndex(index);
    QWidget* shown = tabs->currentWidget();
    for (QAbstractButton* button : shown->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("读取")) button->click();
    runEventsUntil([&dialog] { return dialog.m_session.idle(); }, 10000);
    runEventsFor(200);
    return tabs->grab();
}

// The plot window after a step test of the speed loop to 600 r/min (the driver's speed-control
// mode 3, its own speed measurement under its PID) for two seconds, against a driver that paces
// its answers at the line's speed: the speed's rise, overshoot and settling.
QPixmap plotPicture(CDemoDlg& dialog, sim::SimulatedDriver& simulator) {
    waitUntilOpenAndIdle(dialog);
    constexpr std::uint16_t kSpeedLoopMode = 3;
    simulator.setHoldingRegister(sim::fieldRegister(driver::kSystemParamsA, driver::system_a::kSpeedControlMode),
                                 kSpeedLoopMode);
    pressButton(dialog, "autoUpdateCheck");
    runEventsFor(1000);
    CPlotDlg& plot = dialog.m_plotDlg;
    dialog.OnPlotTool();
    plot.findChild<QSpinBox*>(QStringLiteral("setPointSpin"))->setValue(600);
    plot.findChild<QDoubleSpinBox*>(QStringLiteral("stepSecondsSpin"))->setValue(2);
    plot.findChild<QAbstractButton*>(QStringLiteral("stepTestButton"))->click();
    QElapsedTimer clock;
    clock.start();
    while ((plot.capturing() || !dialog.m_session.idle()) && clock.elapsed() < 20000) runEventsFor(50);
    runEventsFor(200);
    return plot.grab();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const bool mainWindow = argc == 2 || (argc == 3 && std::strcmp(argv[2], "main") == 0);
    const bool plotWindow = argc == 3 && std::strcmp(argv[2], "plot") == 0;
    const PageName* page = argc == 3 ? findPage(argv[2]) : nullptr;
    const bool configProgress = argc == 3 && std::strcmp(argv[2], "config-progress") == 0;
    const bool configDifferences = argc == 3 && std::strcmp(argv[2], "config-differences") == 0;
    if (!mainWindow && !plotWindow && page == nullptr && !configProgress && !configDifferences) {
        printUsage(argv[0]);
        return 2;
    }
    // A message box would wait for a click nobody gives: say it and go on.
    ui::setMessageBoxFunction([](QWidget*, const QString&, const QString& text, ui::MessageIcon) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });

    sim::SimOptions options;
    options.pace = plotWindow;  // a step test's capture runs at what the line allows
    options.paceRequests = plotWindow;
    sim::SimulatedDriver simulator(options);
    if (!simulator.startOnPseudoTerminal()) {
        std::fprintf(stderr, "the simulated driver could not start\n");
        return 1;
    }
    platform::mapPort(1, simulator.slavePath());

    int status = 1;
    {
        CDemoDlg dialog;
        dialog.show();
        pressButton(dialog, "openPortButton");
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("pump.json"));
        const QPixmap picture = mainWindow          ? mainWindowPicture(dialog)
                                : plotWindow        ? plotPicture(dialog, simulator)
                                : configProgress    ? configProgressPicture(dialog, simulator, file)
                                : configDifferences ? configDifferencesPicture(dialog, simulator, file)
                                                    : pagePicture(dialog, *page);
        if (picture.save(QString::fromLocal8Bit(argv[1]), "PNG"))
            status = 0;
        else
            std::fprintf(stderr, "could not write %s\n", argv[1]);
    }
    return status;
}
