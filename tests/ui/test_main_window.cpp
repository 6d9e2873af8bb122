// The main window as a whole: its start-up state, the tab control, the menu, the About boxes,
// the tool windows and closing it.
#include "driver/register_fields.h"
#include "driver/register_map.h"
#include "driver/status_format.h"
#include "platform/port_names.h"
#include "platform/line_choices.h"
#include "support/file_answer.h"
#include "support/main_window_fixture.h"
#include "support/ui_test_main.h"
#include "ui/common/file_dialog.h"
#include "ui/main/about_dlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <memory>

using uitest::MainWindowFixture;

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithTitleFirstTabAndDisabledMotorButtons();
    void startsWithDefaultConnectionSettings();
    void connectionListsOfferTheSettingsTheToolScans();
    void statusAndDeviceCaptionsAreTheSharedLabels();
    void portListShowsEachDeviceAsTooltip();
    void everyValueFieldStartsAsDash();
    void pagesCarryWhatTheWindowReliesOn();
    void tabsAreInOrderAndSwitchPages();
    void everyPageFitsItsTab();
    void configurationItemsNeedAnOpenPort();
    void helpAboutShowsVersionMessage();
    void contextMenuOffersAboutBox();
    void aboutBoxIsModalAndCloses();
    void toolWindowsAreShownCentredAndKept_data();
    void toolWindowsAreShownCentredAndKept();
    void exitClosesTheModalRun();
    void escapeClosesTheModalRun();
    void closingWithPortOpenAndPollingEndsCleanly();

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void MainWindowTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
}

void MainWindowTest::cleanup() { m_fixture.reset(); }

void MainWindowTest::startsWithTitleFirstTabAndDisabledMotorButtons() {
    CDemoDlg& dialog = m_fixture->dialog();
    // The title holds the program name and version that the Help About message repeats as its
    // first line in helpAboutShowsVersionMessage.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("QOVA-TK3示例程序 1.03"));
    auto* tab = m_fixture->child<QTabWidget>("tabWidget");
    QCOMPARE(tab->currentIndex(), 0);
    // Only the first page is visible at start; the loop requires each of the other five pages to
    // be hidden.
    QVERIFY(dialog.m_sysParamPage.isVisible());
    for (QWidget* page : std::initializer_list<QWidget*>{&dialog.m_motionPage, &dialog.m_signalPage, &dialog.m_commPage,
                                                         &dialog.m_gpioPage, &dialog.m_safetyPage})
        QVERIFY(!page->isVisible());
    // The four motor buttons start disabled and QVERIFY2 names the failing button; the open-port
    // button is the one enabled for the user to begin with.
    for (const char* name : {"runButton", "stopButton", "lockButton", "releaseButton"})
        QVERIFY2(!m_fixture->button(name)->isEnabled(), name);
    QVERIFY(m_fixture->button("openPortButton")->isEnabled());

    QSlider* speed = m_fixture->slider("speedSlider");
    QSlider* lock = m_fixture->slider("lockPwmSlider");
    // The speed slider is signed, -999 to 999, centred on 0; the lock PWM slider runs 0 to 999 and
    // starts at 255.
    QCOMPARE(speed->minimum(), -999);
    QCOMPARE(speed->maximum(), 999);
    QCOMPARE(speed->value(), 0);
    QCOMPARE(lock->minimum(), 0);
    QCOMPARE(lock->maximum(), 999);
    QCOMPARE(lock->value(), 255);
    // Each value label shows the raw value and that value as tenths of a percent: 255 gives 25.5%
    // and 0 gives 0.0%; the leading space and the line break belong to the expected text.
    QCOMPARE(m_fixture->label("speedValueLabel")->text(), QStringLiteral(" 0\n(0.0%)"));
    QCOMPARE(m_fixture->label("lockPwmValueLabel")->text(), QStringLiteral(" 255\n(25.5%)"));
    // Both tool windows are members of the dialog from the start but stay hidden until their menu
    // commands run.
    QVERIFY(!dialog.m_registerDlg.isVisible());
    QVERIFY(!dialog.m_objDictDlg.isVisible());
}

void MainWindowTest::startsWithDefaultConnectionSettings() {
    CDemoDlg& dialog = m_fixture->dialog();
    QCOMPARE(m_fixture->child<QComboBox>("portCombo")->currentText(), QStringLiteral("COM1"));
    // The port list has exactly 30 entries, COM1 to COM30, with COM1 selected.
    QCOMPARE(m_fixture->child<QComboBox>("portCombo")->count(), 30);
    QCOMPARE(m_fixture->child<QComboBox>("portCombo")->itemText(29), QStringLiteral("COM30"));
    QCOMPARE(m_fixture->child<QComboBox>("baudCombo")->currentText(), QStringLiteral("9600"));
    QCOMPARE(m_fixture->child<QComboBox>("parityCombo")->currentText(), QStringLiteral("偶+1停止位"));
    // Address bits 1 to 7 are all unchecked, which agrees with the session's slave address of 0
    // checked below.
    for (int bit = 1; bit <= 7; ++bit)
        QVERIFY(!m_fixture->button(qPrintable(QStringLiteral("addressBit%1").arg(bit)))->isChecked());
    QVERIFY(!m_fixture->button("autoUpdateCheck")->isChecked());
    QCOMPARE(m_fixture->button("openPortButton")->text(), QStringLiteral("打开串口"));
    QVERIFY(!dialog.m_session.master().isOpen());
    QCOMPARE(dialog.m_session.slaveAddress(), 0);
    QVERIFY(dialog.m_session.idle());
    // With polling off and no transaction yet, the ticks send nothing.
    QTest::qWait(3 * CDemoDlg::kTimerPeriodMs);
    // The simulator's received-frame list must still be empty after those ticks.
    QVERIFY(m_fixture->framesReceived().empty());
    QCOMPARE(m_fixture->edit("sendEdit")->text(), QString());
}

// The lists come from platform/line_choices.h, which qova-tk3-cli scan goes through; they show
// what the window has always shown.
void MainWindowTest::connectionListsOfferTheSettingsTheToolScans() {
    // Collects every item text of the named combo box in list order, so whole lists can be
    // compared at once.
    const auto items = [this](const char* combo) {
        QStringList texts;
        auto* box = m_fixture->child<QComboBox>(combo);
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        return texts;
    };
    // The literal lists pin the exact texts and order the window shows; the checks after them tie
    // the same combos to the platform tables.
    QCOMPARE(items("baudCombo"), (QStringList{"9600", "14400", "19200", "38400", "57600", "115200"}));
    QCOMPARE(items("parityCombo"), (QStringList{"无+2停止位", "奇+1停止位", "偶+1停止位", "无+1停止位"}));
    // The baud count must equal the table's count, so an entry present in only one of the table
    // and the combo fails here.
    QCOMPARE(items("baudCombo").size(), static_cast<qsizetype>(platform::kListedBaudRates.size()));
    // Each parity label is held as UTF-8 in the table and converted with its explicit size, then
    // compared index by index with the combo items.
    for (std::size_t i = 0; i < platform::kParityChoices.size(); ++i)
        QCOMPARE(items("parityCombo")[static_cast<qsizetype>(i)],
                 QString::fromUtf8(platform::kParityChoices[i].label.data(),
                                   static_cast<qsizetype>(platform::kParityChoices[i].label.size())));
}

void MainWindowTest::statusAndDeviceCaptionsAreTheSharedLabels() {
    m_fixture->dialog();
    // The object names are listed in StatusField order: entry i must be the caption of field i,
    // since the loop casts the index to the enum.
    const char* statusCaptions[] = {"outputPwmLabel", "outputCurrentLabel", "in1VoltageLabel", "in2VoltageLabel",
                                    "in3VoltageLabel", "differentialVoltageLabel", "sq1LevelLabel", "sq2LevelLabel",
                                    "in3LevelLabel", "commutationFrequencyLabel", "in1PulseLabel", "in2PulseLabel",
                                    "motorSpeedLabel", "inputVoltageLabel", "temperatureLabel", "errorStateLabel"};
    // Each caption's text must equal the driver's label for its field, so the window and the
    // driver share one source for these captions.
    for (std::size_t field = 0; field < driver::kStatusFieldCount; ++field) {
        const auto label = driver::statusFieldLabel(static_cast<driver::StatusField>(field));
        QCOMPARE(m_fixture->label(statusCaptions[field])->text(), QString::fromUtf8(label.data(), label.size()));
    }
    // Same rule for the device information captions, listed in DeviceInfoField order.
    const char* infoCaptions[] = {"deviceIdLabel", "versionLabel", "modelLabel", "pwmResolutionLabel",
                                  "pwmFrequencyLabel", "maxCurrentLabel", "currentResolutionLabel"};
    for (std::size_t field = 0; field < driver::kDeviceInfoFieldCount; ++field) {
        const auto label = driver::deviceInfoFieldLabel(static_cast<driver::DeviceInfoField>(field));
        QCOMPARE(m_fixture->label(infoCaptions[field])->text(), QString::fromUtf8(label.data(), label.size()));
    }
}

void MainWindowTest::portListShowsEachDeviceAsTooltip() {
    m_fixture->dialog();
    auto* ports = m_fixture->child<QComboBox>("portCombo");
    // Item 0, COM1, carries the fixture simulator's slave path as its tooltip, which is how
    // opening the first port reaches the simulator in these tests.
    QCOMPARE(ports->itemData(0, Qt::ToolTipRole).toString(), QString::fromStdString(m_fixture->sim().slavePath()));
    // The other items keep their ordinary devices: COM2 shows /dev/ttyS1 and COM30 shows what
    // devicePathForPort gives for 30.
    QCOMPARE(ports->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS1"));
    QCOMPARE(ports->itemData(29, Qt::ToolTipRole).toString(), QString::fromStdString(platform::devicePathForPort(30)));
}

void MainWindowTest::everyValueFieldStartsAsDash() {
    m_fixture->dialog();
    // Every value label of the device information and status groups, 7 plus 16 names; each must
    // show a single dash before anything has been read.
    const char* fields[] = {"deviceIdValue", "modelValue", "versionValue", "pwmResolutionValue", "pwmFrequencyValue",
                            "maxCurrentValue", "currentResolutionValue", "inputVoltageValue", "outputPwmValue",
                            "outputCurrentValue", "commutationFrequencyValue", "in1VoltageValue", "in2VoltageValue",
                            "in3VoltageValue", "differentialVoltageValue", "in1PulseValue", "in2PulseValue",
                            "in3LevelValue", "sq1LevelValue", "sq2LevelValue", "motorSpeedValue", "temperatureValue",
                            "errorStateValue"};
    for (const char* name : fields) QCOMPARE(m_fixture->label(name)->text(), QStringLiteral("-"));
}

void MainWindowTest::pagesCarryWhatTheWindowReliesOn() {
    // The groups the pages share live in the window's driver session.
    const ui::SharedGroups& shared = m_fixture->dialog().m_session.shared();
    // The signal image has exactly as many words as the signal parameter group.
    QCOMPARE(shared.signalImage.size(), std::size_t{driver::kSignalParams.count});
    const unsigned maxSpeed = driver::signal_params::kMaxSpeed.word;
    // The maximum speed is a 32-bit value over two words starting at its word index; it starts at
    // 3000, and the loop requires every word outside that pair to be zero.
    QCOMPARE(driver::u32FromWords(shared.signalImage.data() + maxSpeed), 3000u);
    for (std::size_t word = 0; word < shared.signalImage.size(); ++word)
        if (word != maxSpeed && word != maxSpeed + 1) QCOMPARE(shared.signalImage[word], 0);
    // The maximum feedback frequency starts at 0 and system group A starts all zero.
    QCOMPARE(shared.maxFeedbackFrequency, 0);
    QCOMPARE(shared.systemA.size(), std::size_t{driver::kSystemParamsA.count});
    for (std::uint16_t word : shared.systemA) QCOMPARE(word, 0);
}

void MainWindowTest::tabsAreInOrderAndSwitchPages() {
    CDemoDlg& dialog = m_fixture->dialog();
    auto* tab = m_fixture->child<QTabWidget>("tabWidget");
    const QStringList titles = {"系统参数", "运动参数", "信号参数", "通讯参数", "GPIO调试", "安全保护"};
    const std::vector<QWidget*> pages = {&dialog.m_sysParamPage, &dialog.m_motionPage, &dialog.m_signalPage,
                                         &dialog.m_commPage,     &dialog.m_gpioPage,   &dialog.m_safetyPage};
    // Count, titles and page widgets are checked index by index, so a page moved to another tab
    // fails even if the titles still match.
    QCOMPARE(tab->count(), titles.size());
    for (int index = 0; index < tab->count(); ++index) {
        QCOMPARE(tab->tabText(index), titles[index]);
        QCOMPARE(tab->widget(index), pages[static_cast<std::size_t>(index)]);
    }
    // A click on a tab, as the user does it, in an order unlike the tab order.
    for (int index : {3, 0, 5, 1, 4, 2}) {
        // The click goes to the tab bar at the centre of the tab's rectangle, as a mouse would,
        // instead of through setCurrentIndex.
        QTabBar* bar = tab->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QCOMPARE(tab->currentIndex(), index);
        // After each click exactly one page, the clicked one, is visible.
        for (std::size_t page = 0; page < pages.size(); ++page)
            QCOMPARE(pages[page]->isVisible(), static_cast<int>(page) == index);
    }
}

// At the default font the window is laid out so that the tallest page fits the tab control: no
// page is squeezed below its own minimum, and no field on it below its own.
void MainWindowTest::everyPageFitsItsTab() {
    m_fixture->dialog();
    auto* tabs = m_fixture->child<QTabWidget>("tabWidget");
    QStringList squeezed;
    for (int index = 0; index < tabs->count(); ++index) {
        // Each page is made current and its pending layout requests are delivered before its size
        // is read, so the sizes compared are the laid-out ones.
        tabs->setCurrentIndex(index);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* page = tabs->widget(index);
        // The page needs the larger of its minimum size hint and its explicit minimum, taken
        // separately in each direction.
        const QSize needed = page->minimumSizeHint().expandedTo(page->minimumSize());
        // Failures are collected as text rather than failing at once, so one run reports every
        // squeezed page and field.
        if (needed.width() > page->width() || needed.height() > page->height())
            squeezed << QStringLiteral("%1 is %2x%3, needs %4x%5")
                            .arg(tabs->tabText(index))
                            .arg(page->width())
                            .arg(page->height())
                            .arg(needed.width())
                            .arg(needed.height());
        // Only line edits, combo boxes, buttons and labels are checked; hidden widgets and widgets
        // in another top-level window are skipped.
        for (QWidget* field : page->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QLineEdit*>(field) != nullptr || qobject_cast<QComboBox*>(field) != nullptr ||
                                 qobject_cast<QAbstractButton*>(field) != nullptr || qobject_cast<QLabel*>(field) != nullptr;
            if (!control || !field->isVisible() || field->window() != page->window()) continue;
            // A width or height the page fixes on purpose (the GPIO pins under their header) is
            // not squeezed.
            const QSize minimum = field->minimumSizeHint();
            // A field whose minimum and maximum width are equal has a fixed width and is not
            // counted as narrow even below its hint; the same holds for height.
            const bool narrow = field->width() < minimum.width() && field->minimumWidth() != field->maximumWidth();
            const bool low = field->height() < minimum.height() && field->minimumHeight() != field->maximumHeight();
            if (narrow || low)
                squeezed << QStringLiteral("%1/%2 is %3x%4, needs %5x%6")
                                .arg(tabs->tabText(index), field->objectName())
                                .arg(field->width())
                                .arg(field->height())
                                .arg(minimum.width())
                                .arg(minimum.height());
        }
    }
    // The failure text joins every entry with "; ", each naming the page title, or title and field
    // name, with the current and needed sizes.
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(QStringLiteral("; "))));
}

// Both work on the driver (tests/ui/test_config_transfer.cpp); without an open port they say so
// and do nothing else: no file is asked for and nothing is sent.
void MainWindowTest::configurationItemsNeedAnOpenPort() {
    CDemoDlg& dialog = m_fixture->dialog();
    auto* load = m_fixture->child<QAction>("loadConfigAction");
    auto* save = m_fixture->child<QAction>("exportConfigAction");
    QCOMPARE(load->text(), QStringLiteral("载入配置(&L)"));
    QCOMPARE(save->text(), QStringLiteral("导出配置(&E)"));
    {
        // The FileAnswer counts file dialogs asked for while it lives; zero after both triggers
        // means neither action asked for a file, and the block ends its life before the message
        // checks.
        const uitest::FileAnswer cancelled;
        load->trigger();
        save->trigger();
        QCOMPARE(cancelled.asked, 0);
    }
    // Each action recorded the same not-open message, one each in trigger order; the first carries
    // the program's caption.
    QCOMPARE(m_fixture->messages().texts(), (QStringList{"串口未打开", "串口未打开"}));
    QCOMPARE(m_fixture->messages().messages()[0].caption, QStringLiteral("QovaDrive"));
    // The window stays open and no frame reached the simulator.
    QVERIFY(dialog.isVisible());
    QVERIFY(m_fixture->framesReceived().empty());
}

void MainWindowTest::helpAboutShowsVersionMessage() {
    m_fixture->dialog();
    auto* about = m_fixture->child<QAction>("aboutAction");
    QCOMPARE(about->text(), QStringLiteral("关于(&A)"));
    about->trigger();
    // Exactly one message is recorded; split on line breaks it must have two lines, the first
    // equal to the window title.
    QCOMPARE(m_fixture->messages().messages().size(), std::size_t{1});
    const QStringList lines = m_fixture->messages().messages()[0].text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("QOVA-TK3示例程序 1.03"));
    QVERIFY(lines[1].contains(QStringLiteral("QOVA")));
}

// There is no system menu on Linux: a right click on the window background opens a small menu
// with the About box entry.
void MainWindowTest::contextMenuOffersAboutBox() {
    m_fixture->dialog();
    auto* group = m_fixture->child<QGroupBox>("statusGroup");
    QStringList offered;
    // The menu runs in a blocking call inside sendEvent, so the check runs from a timer: after 100
    // ms it reads the active popup's entries, skipping separators, and closes the menu so
    // sendEvent returns. With no popup the lambda does nothing and the comparison below fails on
    // an empty list.
    QTimer::singleShot(100, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) offered << action->text();
        menu->close();
    });
    // The event is placed at 5,5 inside the status group, with its global position mapped from
    // that same point.
    const QPoint inside(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, group->mapToGlobal(inside));
    QApplication::sendEvent(group, &event);
    // The menu must offer exactly one entry, the About box.
    QCOMPARE(offered, QStringList{QStringLiteral("关于 QovaDrive(&A)...")});
}

void MainWindowTest::aboutBoxIsModalAndCloses() {
    CDemoDlg& dialog = m_fixture->dialog();
    QString title;
    QStringList texts;
    bool wasModal = false;
    // The box runs modally inside trigger, so a 100 ms timer inspects it: modality, title and
    // every non-empty label text, then clicks its OK button to end the modal run.
    QTimer::singleShot(100, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (about == nullptr) return;
        wasModal = about->isModal();
        title = about->windowTitle();
        for (QLabel* label : about->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts << label->text();
        about->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
    });
    QAction* entry = nullptr;
    // The About entry is looked up among the dialog's own actions by its text; if several match,
    // the last one is used.
    for (QAction* action : dialog.actions())
        if (action->text() == QStringLiteral("关于 QovaDrive(&A)...")) entry = action;
    QVERIFY(entry != nullptr);
    entry->trigger();  // returns when the box is closed
    QVERIFY(wasModal);
    QCOMPARE(title, QStringLiteral("关于 QovaDrive"));
    QVERIFY(texts.contains(QStringLiteral("QovaDrive 1.0 版")));
    // After the OK click no modal widget remains.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void MainWindowTest::toolWindowsAreShownCentredAndKept_data() {
    // Each row names a tool command's action and the window title the tool must carry.
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("title");
    QTest::newRow("register tool") << "registerToolAction" << "读写寄存器";
    QTest::newRow("object dictionary") << "objDictToolAction" << "访问对象字典";
}

void MainWindowTest::toolWindowsAreShownCentredAndKept() {
    QFETCH(QString, actionName);
    QFETCH(QString, title);
    CDemoDlg& dialog = m_fixture->dialog();
    auto* command = dialog.findChild<QAction*>(actionName);
    // The row's action name picks which of the dialog's two tool members is checked.
    QWidget* tool = actionName == "registerToolAction" ? static_cast<QWidget*>(&dialog.m_registerDlg)
                                                       : static_cast<QWidget*>(&dialog.m_objDictDlg);
    QCOMPARE(tool->windowTitle(), title);
    // Returns the top-left that centres a window's frame over the main frame, using integer
    // halves: a main frame at left 40 and 800 wide with a 400-wide tool gives 40 + 200 = 240.
    auto centredOver = [&dialog](QWidget* window) {
        const QRect main = dialog.frameGeometry();
        const QRect own = window->frameGeometry();
        return QPoint(main.left() + (main.width() - own.width()) / 2, main.top() + (main.height() - own.height()) / 2);
    };

    // The main window is moved before each command, so a tool placed from a position taken only
    // once would fail the second check.
    dialog.move(40, 30);
    command->trigger();
    QVERIFY(tool->isVisible());
    QVERIFY(tool->isWindow());
    QCOMPARE(tool->frameGeometry().topLeft(), centredOver(tool));

    // Something of the window's own, to see that the next command does not recreate or reset it.
    auto* marker = new QLabel(QStringLiteral("kept"), tool);
    // The marker is a child added after the first show; finding the same pointer after the second
    // command shows the tool was kept, not rebuilt.
    marker->setObjectName(QStringLiteral("marker"));
    // The size is taken before closing, to check that the second show does not reset it.
    const QSize size = tool->size();
    tool->close();
    QVERIFY(!tool->isVisible());

    // The new main position makes the second centred place differ from the first, so a tool left
    // where it was fails.
    dialog.move(260, 180);
    command->trigger();
    QVERIFY(tool->isVisible());
    QCOMPARE(tool->findChild<QLabel*>(QStringLiteral("marker")), marker);
    QCOMPARE(tool->size(), size);
    QCOMPARE(tool->frameGeometry().topLeft(), centredOver(tool));
    // Modeless: the main window still polls and takes clicks.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void MainWindowTest::exitClosesTheModalRun() {
    CDemoDlg& dialog = m_fixture->dialog();
    auto* exit = m_fixture->child<QAction>("exitAction");
    QCOMPARE(exit->text(), QStringLiteral("退出(&Q)"));
    // The exit action is triggered 200 ms into the modal run started by exec below.
    QTimer::singleShot(200, exit, &QAction::trigger);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &dialog, &QDialog::accept);  // only if exit did nothing
    // The 5 s watchdog accepts the dialog if exit failed, making exec return Accepted and fail the
    // comparison; a watchdog still active afterwards shows exit ended the run first.
    watchdog.start(5000);
    QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Rejected));
    QVERIFY(watchdog.isActive());
    // Exit closes without any message box.
    QVERIFY(m_fixture->messages().messages().empty());
}

void MainWindowTest::escapeClosesTheModalRun() {
    CDemoDlg& dialog = m_fixture->dialog();
    // Esc is sent as a key click 200 ms into the modal run; it must make exec return Rejected
    // before the watchdog fires.
    QTimer::singleShot(200, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &dialog, &QDialog::accept);  // only if Esc did nothing
    watchdog.start(5000);
    QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Rejected));
    QVERIFY(watchdog.isActive());
}

// Closing with the port open and the poll running: the modal run ends, the window's threads are
// joined when it is destroyed and the port is free again for the next program.
void MainWindowTest::closingWithPortOpenAndPollingEndsCleanly() {
    CDemoDlg& dialog = m_fixture->dialog();
    // Opening the port, starting the poll and waiting for at least three frames shows the poll is
    // really running before the close.
    QVERIFY(m_fixture->openPort());
    m_fixture->startPolling();
    QTRY_VERIFY(m_fixture->framesReceived().size() >= 3);
    // The close is queued 150 ms into the modal run, while polling is still going on.
    QTimer::singleShot(150, &dialog, &QWidget::close);
    dialog.exec();
    QVERIFY(!dialog.isVisible());
    // The dialog is destroyed through the fixture before the new master below opens the same port.
    m_fixture->destroyDialog();

    // A separate master opens port 1 at 9600 and reads the realtime status of slave 1; a result of
    // 0 and a still-running simulator show the port and simulator outlived the closed window.
    CModbusMaster next;
    QVERIFY(next.openPort(1, 9600, 2));
    std::vector<std::uint16_t> status(driver::kRealtimeStatus.count);
    QCOMPARE(next.readRealtimeStatus(1, status.data()), 0);
    QVERIFY(m_fixture->simulatorRunning());
}

// Expands to the test program's entry point for this class.
QOVA_UI_TEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
