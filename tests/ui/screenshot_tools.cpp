// Takes the pictures of the two tool windows for the documentation, each after a successful
// exchange with the simulated driver: “读写寄存器” after writing a float and reading it back,
// “访问对象字典” after downloading two bytes to an object and uploading them again.
// Usage: ui_screenshot_tools REGISTER.png OBJECT-DICTIONARY.png
//        (offscreen unless QT_QPA_PLATFORM says otherwise)
#include "platform/port_names.h"
#include "sim/simulated_driver.h"
#include "ui/common/message_box.h"
#include "ui/main/demo_dlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>

#include <clocale>
#include <cstdio>

namespace {

template <typename T>
T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) std::fprintf(stderr, "no %s\n", name);
    return found;
}

// Clicks the button and serves events until its action has ended (at most 30 s): the window
// goes on as a person who waits for each answer does.
void click(QWidget& window, const char* name, const ui::DriverSession& session) {
    if (auto* button = child<QAbstractButton>(window, name)) button->click();
    QElapsedTimer clock;
    clock.start();
    while (!session.idle() && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void choose(QWidget& window, const char* name, int index) {
    if (auto* combo = child<QComboBox>(window, name)) combo->setCurrentIndex(index);
}

// What a person types into a field and ends with Enter: the field's own handler reads it.
void typeAndLeave(QWidget& window, const char* name, const QString& text) {
    if (auto* edit = child<QLineEdit>(window, name)) {
        edit->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
    }
}

bool save(QWidget& window, const char* path) {
    QApplication::processEvents();
    if (window.grab().save(QString::fromLocal8Bit(path), "PNG")) return true;
    std::fprintf(stderr, "could not write %s\n", path);
    return false;
}

void fillRegisterWindow(CRegisterDlg& window, const ui::DriverSession& session) {
    choose(window, "writeTypeCombo", 2);
    typeAndLeave(window, "writeAddressEdit", QStringLiteral("106"));
    typeAndLeave(window, "writeDecimalEdit", QStringLiteral("-123.25"));
    click(window, "writeButton", session);
    choose(window, "readTypeCombo", 2);
    typeAndLeave(window, "readAddressEdit", QStringLiteral("106"));
    click(window, "readButton", session);
}

void fillObjectDictionaryWindow(CObjDictDlg& window, const ui::DriverSession& session) {
    choose(window, "commandCombo", 2);
    typeAndLeave(window, "indexEdit", QStringLiteral("1400"));
    typeAndLeave(window, "subindexEdit", QStringLiteral("3"));
    typeAndLeave(window, "decimalEdit", QStringLiteral("1000"));
    click(window, "operateButton", session);
    choose(window, "commandCombo", 0);
    click(window, "operateButton", session);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REGISTER.png OBJECT-DICTIONARY.png\n", argv[0]);
        return 2;
    }
    // A message box would wait for a click nobody gives: say it and go on.
    bool failed = false;
    ui::setMessageBoxFunction([&failed](QWidget*, const QString&, const QString& text, ui::MessageIcon) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        failed = true;
    });

    sim::SimulatedDriver simulator;
    if (!simulator.startOnPseudoTerminal()) {
        std::fprintf(stderr, "the simulated driver could not start\n");
        return 1;
    }
    platform::mapPort(1, simulator.slavePath());

    bool saved = false;
    {
        CDemoDlg dialog;
        dialog.show();
        click(dialog, "openPortButton", dialog.m_session);
        child<QAction>(dialog, "registerToolAction")->trigger();
        fillRegisterWindow(dialog.m_registerDlg, dialog.m_session);
        child<QAction>(dialog, "objDictToolAction")->trigger();
        fillObjectDictionaryWindow(dialog.m_objDictDlg, dialog.m_session);
        saved = save(dialog.m_registerDlg, argv[1]) && save(dialog.m_objDictDlg, argv[2]);
    }
    return saved && !failed ? 0 : 1;
}
