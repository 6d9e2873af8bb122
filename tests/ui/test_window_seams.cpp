// What every window shares with the main window: handlers that hear a person's change however it is
// made and never the window's own redisplay, labels that are their fields' buddies, Qt's own texts
// in Chinese, and a window that keeps its size while the values it shows change.
#include "driver/register_fields.h"
#include "support/field_typing.h"
#include "support/label_buddies.h"
#include "support/main_window_fixture.h"
#include "support/ui_test_main.h"
#include "ui/main/demo_app.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using uitest::MainWindowFixture;

namespace {

// The ways a person ticks a check box.
enum class Tick { Mouse, Keyboard, Accessibility };

void tick(QAbstractButton* box, Tick way) {
    switch (way) {
    case Tick::Mouse: {
        // On the indicator: a wide check box takes no click far right of its text.
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
        break;
    }
    case Tick::Keyboard:
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        break;
    case Tick::Accessibility: {
        // As a screen reader or voice control does it: the Toggle action of the box.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible != nullptr && accessible->actionInterface() != nullptr);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        break;
    }
    }
}

const QString kTimeoutText = QStringLiteral("通讯超时");

// The windows with fields, by the title a person knows them by: the main window's own fields,
// its six pages, the two tool windows and the two editors.
const char* const kWindowsWithFields[] = {"主窗口",     "系统参数",   "运动参数",     "信号参数",
                                          "通讯参数",   "GPIO调试",   "安全保护",     "读写寄存器",
                                          "访问对象字典", "编辑PDO",   "编辑SYNC"};

// Shows the window (a page: its tab) and returns it.
QWidget* showWindow(CDemoDlg& dialog, QTabWidget* tabs, const QString& title) {
    if (title == QStringLiteral("主窗口")) return &dialog;
    for (int index = 0; index < tabs->count(); ++index) {
        if (tabs->tabText(index) != title) continue;
        tabs->setCurrentIndex(index);
        return tabs->widget(index);
    }
    QWidget* window = nullptr;
    if (title == QStringLiteral("读写寄存器")) window = &dialog.m_registerDlg;
    if (title == QStringLiteral("访问对象字典")) window = &dialog.m_objDictDlg;
    if (title == QStringLiteral("编辑PDO")) window = &dialog.m_commPage.m_pdoEditDlg;
    if (title == QStringLiteral("编辑SYNC")) window = &dialog.m_commPage.m_syncEditDlg;
    if (window != nullptr) window->show();
    return window;
}

// The fields a person can put the focus in: edits, lists, check boxes and toggles of the window
// itself (not of a window or page inside it).
std::vector<QWidget*> fieldsOf(QWidget* window, const QWidget* leftOut) {
    std::vector<QWidget*> fields;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // The GPIO page's pins are toggle buttons: fields of that page, not commands.
        auto* toggle = qobject_cast<QPushButton*>(widget);
        const bool field = qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr ||
                           qobject_cast<QCheckBox*>(widget) != nullptr || (toggle != nullptr && toggle->isCheckable());
        if (!field || !widget->isVisible() || !widget->isEnabled() || widget->focusPolicy() == Qt::NoFocus) continue;
        if (widget->window() != window->window() || (leftOut != nullptr && leftOut->isAncestorOf(widget))) continue;
        if (qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr) continue;  // a combo box's own edit
        fields.push_back(widget);
    }
    return fields;
}

}  // namespace

Q_DECLARE_METATYPE(Tick)

class WindowSeamsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void autoUpdateFollowsEveryWayOfTicking_data();
    void autoUpdateFollowsEveryWayOfTicking();
    void addressFollowsEveryWayOfTicking_data();
    void addressFollowsEveryWayOfTicking();
    void redisplayRunsNoHandler();
    void mainWindowLabelsAreTheirFieldsBuddies();
    void labelCheckFindsWhatIsWrong();
    void qtTextsAreChinese();
    void windowKeepsItsSizeWhileValuesChange();
    void enterInAFieldPressesNoButton_data();
    void enterInAFieldPressesNoButton();

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void WindowSeamsTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
}

void WindowSeamsTest::cleanup() { m_fixture.reset(); }

void WindowSeamsTest::autoUpdateFollowsEveryWayOfTicking_data() {
    QTest::addColumn<Tick>("way");
    QTest::newRow("mouse") << Tick::Mouse;
    QTest::newRow("keyboard") << Tick::Keyboard;
    QTest::newRow("accessibility") << Tick::Accessibility;
}

// Ticked, the box starts the poll; cleared the same way, it stops it.
void WindowSeamsTest::autoUpdateFollowsEveryWayOfTicking() {
    QFETCH(Tick, way);
    m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    m_fixture->sim().clearReceivedFrames();
    QAbstractButton* box = m_fixture->button("autoUpdateCheck");

    tick(box, way);
    QVERIFY(box->isChecked());
    QTRY_VERIFY(m_fixture->label("outputPwmValue")->text().endsWith(QLatin1Char('%')));

    tick(box, way);
    QVERIFY(!box->isChecked());
    QTest::qWait(2 * CDemoDlg::kTimerPeriodMs);  // a poll already under way ends
    m_fixture->sim().clearReceivedFrames();
    QTest::qWait(4 * CDemoDlg::kTimerPeriodMs);
    QVERIFY(m_fixture->framesReceived().empty());
    QVERIFY(m_fixture->messages().messages().empty());
}

void WindowSeamsTest::addressFollowsEveryWayOfTicking_data() { autoUpdateFollowsEveryWayOfTicking_data(); }

void WindowSeamsTest::addressFollowsEveryWayOfTicking() {
    QFETCH(Tick, way);
    CDemoDlg& dialog = m_fixture->dialog();
    tick(m_fixture->button("addressBit3"), way);
    QCOMPARE(static_cast<int>(dialog.m_session.slaveAddress()), 5);
    tick(m_fixture->button("addressBit1"), way);
    QCOMPARE(static_cast<int>(dialog.m_session.slaveAddress()), 6);
    tick(m_fixture->button("addressBit3"), way);
    QCOMPARE(static_cast<int>(dialog.m_session.slaveAddress()), 2);
}

// The window's own redisplay puts the members back into the boxes without running their
// handlers: a box ticked behind the handlers' back is cleared again, and the address, which only
// a handler computes, stays as it was.
void WindowSeamsTest::redisplayRunsNoHandler() {
    CDemoDlg& dialog = m_fixture->dialog();
    QAbstractButton* bit = m_fixture->button("addressBit3");
    QAbstractButton* autoUpdate = m_fixture->button("autoUpdateCheck");
    for (QAbstractButton* box : {bit, autoUpdate}) {
        const QSignalBlocker unseen(box);
        box->setChecked(true);
    }
    QSignalSpy bitToggled(bit, &QAbstractButton::toggled);
    QSignalSpy autoUpdateToggled(autoUpdate, &QAbstractButton::toggled);

    QVERIFY(dialog.exchange(false));
    QVERIFY(!bit->isChecked());
    QVERIFY(!autoUpdate->isChecked());
    QCOMPARE(bitToggled.count(), 0);
    QCOMPARE(autoUpdateToggled.count(), 0);
    QCOMPARE(dialog.m_session.slaveAddress(), 0);  // never computed: no handler ran
}

void WindowSeamsTest::mainWindowLabelsAreTheirFieldsBuddies() {
    CDemoDlg& dialog = m_fixture->dialog();
    uitest::checkLabelBuddies(&dialog, {{"portLabel", "portCombo"},
                                        {"baudLabel", "baudCombo"},
                                        {"parityLabel", "parityCombo"},
                                        {"addressLabel", "addressBoxes"},
                                        {"speedLabel", "speedSlider"},
                                        {"lockPwmLabel", "lockPwmSlider"},
                                        {"sendLabel", "sendEdit"},
                                        {"receiveLabel", "receiveEdit"}});
    // The pages in the tab control are their own windows' business.
    QCOMPARE(uitest::unlabelledFields(&dialog, {m_fixture->child<QTabWidget>("tabWidget")}), QStringList{});
    // The focus the address label gives goes to the first of its boxes.
    m_fixture->child<QWidget>("addressBoxes")->setFocus();
    QCOMPARE(QApplication::focusWidget(), m_fixture->child<QWidget>("addressBit1"));
}

// The check itself: it passes a well-made form and names each fault of a badly made one.
void WindowSeamsTest::labelCheckFindsWhatIsWrong() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto add = [&window, layout](QWidget* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        layout->addWidget(widget);
        return widget;
    };
    auto* goodLabel = static_cast<QLabel*>(add(new QLabel(QStringLiteral("额定电流(&R):"), &window), "goodLabel"));
    auto* goodEdit = add(new QLineEdit(&window), "goodEdit");
    goodLabel->setBuddy(goodEdit);
    add(new QLabel(QStringLiteral("工作电流:"), &window), "loneLabel");
    add(new QLineEdit(&window), "loneEdit");
    auto* blindLabel = static_cast<QLabel*>(add(new QLabel(QStringLiteral("型号:"), &window), "blindLabel"));
    QWidget* blind = add(new QWidget(&window), "blindField");  // takes no focus
    blindLabel->setBuddy(blind);
    auto* farLabel = static_cast<QLabel*>(add(new QLabel(QStringLiteral("阈值:"), &window), "farLabel"));
    auto* box = new QWidget(&window);
    layout->addWidget(box);
    auto* farEdit = new QLineEdit(box);  // not beside its label: no reader finds the label
    farEdit->setObjectName(QStringLiteral("farEdit"));
    farLabel->setBuddy(farEdit);

    QCOMPARE(uitest::labelBuddyProblems(&window, {{"goodLabel", "goodEdit"}}), QStringList{});
    QCOMPARE(QApplication::focusWidget(), goodEdit);  // Alt+R was tried
    QCOMPARE(uitest::labelBuddyProblems(&window, {{"loneLabel", "loneEdit"}}),
             QStringList{"the buddy of loneLabel is none, not loneEdit"});
    QCOMPARE(uitest::labelBuddyProblems(&window, {{"blindLabel", "blindField"}}),
             QStringList{"blindField takes no focus from its label blindLabel"});
    QCOMPARE(uitest::labelBuddyProblems(&window, {{"farLabel", "farEdit"}}),
             (QStringList{"farEdit is read out as \"\", not as its label \"阈值:\"",
                          "farEdit is not labelled by farLabel for assistive technology"}));
    QCOMPARE(uitest::unlabelledFields(&window), QStringList{"loneEdit"});
}

// Qt's own texts (the edit fields' context menus, the standard buttons) speak Chinese once the
// start-up has installed Qt's translation.
void WindowSeamsTest::qtTextsAreChinese() {
    QVERIFY(CDemoApp::installQtTranslation(*QCoreApplication::instance()));
    QLineEdit edit(QStringLiteral("01 03 00 00"));
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    QCOMPARE(texts, (QStringList{"撤消(&U)", "重做(&R)", "剪切(&T)", "复制(&C)", "粘贴(&P)", "删除", "全选"}));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(translator);
}

// Rows whose value turns Chinese ("高", "无", "通讯超时", "次/秒") keep their height, so the window
// neither grows at the first poll, at the first time-out nor when the set-point unit changes.
void WindowSeamsTest::windowKeepsItsSizeWhileValuesChange() {
    CDemoDlg& dialog = m_fixture->dialog();
    dialog.m_session.master().setTimeout(200);
    auto settledSize = [&dialog] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        dialog.layout()->activate();
        return dialog.size();
    };
    const QSize atStart = settledSize();

    QVERIFY(m_fixture->openPort());
    m_fixture->startPolling();
    QTRY_COMPARE(m_fixture->label("errorStateValue")->text(), QStringLiteral("无"));
    QVERIFY(m_fixture->label("sq1LevelValue")->text() != QStringLiteral("-"));
    QCOMPARE(settledSize(), atStart);

    m_fixture->sim().setSilent(true);
    QTRY_COMPARE(m_fixture->label("outputPwmValue")->text(), kTimeoutText);
    QCOMPARE(settledSize(), atStart);

    dialog.m_session.shared().systemA[driver::system_a::kSpeedControlMode.word] = 2;  // the set-point in 次/秒
    dialog.updateSliderLabels();
    QVERIFY(m_fixture->label("speedValueLabel")->text().contains(QStringLiteral("次/秒")));
    QCOMPARE(settledSize(), atStart);
}

void WindowSeamsTest::enterInAFieldPressesNoButton_data() {
    QTest::addColumn<QString>("title");
    for (const char* title : kWindowsWithFields) QTest::newRow(title) << QString::fromUtf8(title);
}

// Enter in a field ends what was typed there and nothing else: no button of the program is
// pressed by it, so nothing is read or written and no typed value is thrown away.
void WindowSeamsTest::enterInAFieldPressesNoButton() {
    QFETCH(QString, title);
    CDemoDlg& dialog = m_fixture->dialog();
    QVERIFY(m_fixture->openPort());
    auto* tabs = m_fixture->child<QTabWidget>("tabWidget");
    QWidget* window = showWindow(dialog, tabs, title);
    QVERIFY(window != nullptr);
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    for (QPushButton* button : buttons) clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    m_fixture->sim().clearReceivedFrames();

    const std::vector<QWidget*> fields = fieldsOf(window, window == &dialog ? tabs : nullptr);
    QVERIFY(!fields.empty());
    QStringList pressed;
    for (QWidget* field : fields) {
        if (auto* edit = qobject_cast<QLineEdit*>(field); edit != nullptr && !edit->isReadOnly()) {
            QVERIFY(uitest::typeInto(edit, QStringLiteral("1")));
        } else {
            QVERIFY(uitest::activate(field->window()));
            field->setFocus(Qt::TabFocusReason);
        }
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(field, key);
        for (std::size_t i = 0; i < clicks.size(); ++i) {
            if (clicks[i]->isEmpty()) continue;
            pressed << field->objectName() + QStringLiteral(" pressed ") + buttons[static_cast<int>(i)]->objectName();
            clicks[i]->clear();
        }
    }
    QVERIFY2(pressed.isEmpty(), qPrintable(pressed.join(QStringLiteral("; "))));
    QVERIFY(m_fixture->framesReceived().empty());
    QCOMPARE(m_fixture->messages().texts(), QStringList{});
}

QOVA_UI_TEST_MAIN(WindowSeamsTest)
#include "test_window_seams.moc"
