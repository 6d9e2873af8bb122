// Takes the picture of the main window for the documentation: the window connected to the
// simulated driver, the device information read, the motor running and the status live.
// Usage: ui_screenshot OUTPUT.png   (offscreen unless QT_QPA_PLATFORM says otherwise)
#include "platform/port_names.h"
#include "sim/simulated_driver.h"
#include "ui/common/message_box.h"
#include "ui/main/demo_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSlider>

#include <clocale>
#include <cstdio>

namespace {

void pressButton(CDemoDlg& dialog, const char* name) {
    if (auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name))) button->click();
}

void runEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    // A message box would wait for a click nobody gives: say it and go on.
    ui::setMessageBoxFunction([](QWidget*, const QString&, const QString& text, ui::MessageIcon) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });

    sim::SimulatedDriver simulator;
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
        pressButton(dialog, "readInfoButton");
        pressButton(dialog, "autoUpdateCheck");
        dialog.findChild<QSlider*>(QStringLiteral("speedSlider"))->setValue(600);
        pressButton(dialog, "runButton");
        runEventsFor(3000);  // the motor ramps up; the status follows it
        if (dialog.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) status = 0;
        else std::fprintf(stderr, "could not write %s\n", argv[1]);
        pressButton(dialog, "stopButton");
    }
    return status;
}
