// Takes the pictures of the communication page and its editors for the documentation: the page
// with its settings read and its object list loaded from the simulated driver, the PDO editor
// open on TPDO1 after its load, and the SYNC editor.
// Usage: ui_screenshot_canopen DIRECTORY   (writes comm-page.png, pdo-edit-dlg.png, sync-edit-dlg.png)
#include "platform/port_names.h"
#include "sim/simulated_driver.h"
#include "ui/common/message_box.h"
#include "ui/main/demo_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <clocale>
#include <cstdio>

namespace {

void runEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Waits (at most 30 s) until no action of any window runs or waits.
bool waitIdle(CDemoDlg& dialog) {
    QElapsedTimer clock;
    clock.start();
    while (!dialog.m_session.idle()) {
        if (clock.elapsed() > 30000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    runEventsFor(100);
    return true;
}

void activateRow(CCommParamPage& page, int row) {
    auto* list = page.findChild<QTreeWidget*>(QStringLiteral("objectList"));
    QTreeWidgetItem* item = page.listItem(row);
    list->setCurrentItem(item);
    emit list->itemActivated(item, 0);
}

bool save(QWidget& window, const QDir& directory, const char* name) {
    const QString path = directory.filePath(QString::fromLatin1(name));
    if (window.grab().save(path, "PNG")) return true;
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
}

bool takePictures(CDemoDlg& dialog, const QDir& directory) {
    CCommParamPage& page = dialog.m_commPage;
    dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentWidget(&page);
    dialog.findChild<QAbstractButton*>(QStringLiteral("openPortButton"))->click();
    if (!waitIdle(dialog)) return false;
    page.findChild<QAbstractButton*>(QStringLiteral("readCommButton"))->click();
    page.findChild<QAbstractButton*>(QStringLiteral("loadListButton"))->click();
    if (!waitIdle(dialog)) return false;
    // The window as tall as the whole list needs, as a person would size it.
    auto* list = page.findChild<QTreeWidget*>(QStringLiteral("objectList"));
    for (int step = 0; step < 40 && list->verticalScrollBar()->isVisible(); ++step) {
        dialog.resize(dialog.width(), dialog.height() + 4);
        runEventsFor(30);
    }
    list->setCurrentItem(page.listItem(4));
    if (!save(page, directory, "comm-page.png")) return false;

    activateRow(page, 4);
    if (!waitIdle(dialog)) return false;
    for (const char* box : {"mappingEnabled1Check", "mappingEnabled2Check"})
        page.m_pdoEditDlg.findChild<QCheckBox*>(QString::fromLatin1(box))->setChecked(true);
    runEventsFor(100);
    if (!save(page.m_pdoEditDlg, directory, "pdo-edit-dlg.png")) return false;

    activateRow(page, 8);
    runEventsFor(100);
    return save(page.m_syncEditDlg, directory, "sync-edit-dlg.png");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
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

    const QDir directory(QString::fromLocal8Bit(argv[1]));
    CDemoDlg dialog;
    dialog.show();
    runEventsFor(200);
    return takePictures(dialog, directory) ? 0 : 1;
}
