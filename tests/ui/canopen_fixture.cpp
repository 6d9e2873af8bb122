/*
 * Drives the main window's communication page over the simulated driver for the CANopen UI tests.
 * start() opens the port, brings the page's tab forward and clears the frames received so far, so
 * sdoRequests() holds only what the test caused. Widgets are found by object name under the page
 * or one of the two editors, and a missing one aborts the run. Every action clicks and then polls
 * waitIdle until the session, the shared SDO slot and the page's load counter have all settled.
 */
#include "canopen_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace uitest {

CanopenFixture::CanopenFixture(sim::SimOptions options) : m_fixture(std::make_unique<MainWindowFixture>(options)) {}

bool CanopenFixture::start() {
    CDemoDlg& dialog = m_fixture->dialog();
    if (!m_fixture->openPort()) return false;
    m_fixture->child<QTabWidget>("tabWidget")->setCurrentWidget(&dialog.m_commPage);
    // Frames sent while the port was opening are dropped here, so later checks see only the
    // traffic the test itself caused.
    m_fixture->sim().clearReceivedFrames();
    return true;
}

QTreeWidget* CanopenFixture::list() { return page().findChild<QTreeWidget*>(QStringLiteral("objectList")); }

namespace {

template <typename T>
T* named(QWidget& window, const char* name) {
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    // qFatal ends the run with the missing name, instead of handing back a null that would crash
    // later at a distance.
    if (child == nullptr) qFatal("no %s", name);
    return child;
}

}  // namespace

QAbstractButton* CanopenFixture::pageButton(const char* name) { return named<QAbstractButton>(page(), name); }
QLineEdit* CanopenFixture::pageEdit(const char* name) { return named<QLineEdit>(page(), name); }
QAbstractButton* CanopenFixture::pdoButton(const char* name) { return named<QAbstractButton>(pdoEditor(), name); }
QLineEdit* CanopenFixture::pdoEdit(const char* name) { return named<QLineEdit>(pdoEditor(), name); }
QAbstractButton* CanopenFixture::syncButton(const char* name) { return named<QAbstractButton>(syncEditor(), name); }
QLineEdit* CanopenFixture::syncEdit(const char* name) { return named<QLineEdit>(syncEditor(), name); }

bool CanopenFixture::waitIdle() {
    QElapsedTimer clock;
    clock.start();
    // All three must settle: the session, the SDO job slot and the page's load counter. qWait
    // processes events between checks so those jobs can move on, and the wait gives up after
    // kJobTimeoutMs (30000 ms).
    while (!m_fixture->dialog().m_session.idle() || objects().sdoBusy() || page().m_loading != 0) {
        if (clock.elapsed() > kJobTimeoutMs) return false;
        QTest::qWait(5);
    }
    // Delivers what was posted just as the last condition cleared, so the caller sees its results.
    QCoreApplication::processEvents();
    return true;
}

bool CanopenFixture::press(QAbstractButton* button) {
    button->click();
    return waitIdle();
}

bool CanopenFixture::loadList() { return press(pageButton("loadListButton")); }

void CanopenFixture::doubleClickRow(int row) {
    QTreeWidget* objects = list();
    QTreeWidgetItem* item = page().listItem(row);
    if (item == nullptr) qFatal("no row %d", row);
    // Scrolling first puts the row's centre inside the viewport. The single click selects the row
    // before the double-click, as a person's first click would.
    objects->scrollToItem(item);
    const QPoint centre = objects->visualItemRect(item).center();
    QTest::mouseClick(objects->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(objects->viewport(), Qt::LeftButton, {}, centre);
}

bool CanopenFixture::openPdo(int row) {
    doubleClickRow(row);
    // If the double-click did not show the editor, && skips the wait and the call returns false at
    // once.
    return pdoEditor().isVisible() && waitIdle();
}

void CanopenFixture::expectRefusedBeforeTraffic(QLineEdit* field, const QString& text, QAbstractButton* configure,
                                                const QString& prompt) {
    field->setText(text);
    // Frames are cleared after the text is set, so only traffic caused by the button press would
    // count. The message list must then hold exactly the prompt.
    sim().clearReceivedFrames();
    configure->click();
    QCOMPARE(messages(), QStringList{prompt});
    QVERIFY2(m_fixture->framesReceived().empty(), "refused before the first transfer");
    QVERIFY(field->hasFocus());
}

bool CanopenFixture::lookBehindEachBox(const std::function<bool()>& action,
                                       const std::function<void(const RecordedMessage&)>& look) {
    const ui::DriverSession& session = m_fixture->dialog().m_session;
    m_fixture->messages().setWhileShown([&](const RecordedMessage& message) {
        // The box stays up until the line is idle. A failing QVERIFY records the failure and
        // returns from this callback without calling look.
        QVERIFY(QTest::qWaitFor([&] { return session.lineIdle(); }, kJobTimeoutMs));
        QCoreApplication::processEvents();
        look(message);
    });
    const bool done = action();
    // Cleared once action returns, so message boxes shown later in the test are not held.
    m_fixture->messages().setWhileShown({});
    return done;
}

QString CanopenFixture::rowText(int row, int column) {
    QTreeWidgetItem* item = page().listItem(row);
    // A readable placeholder makes a failed comparison show "<no row>" rather than dereference a
    // null item.
    return item == nullptr ? QStringLiteral("<no row>") : item->text(column);
}

bool CanopenFixture::rowLoaded(int row) {
    QTreeWidgetItem* item = page().listItem(row);
    // A row counts as loaded only when column 0 carries 1 under kLoadedRole; a missing row is not
    // loaded.
    return item != nullptr && item->data(0, CCommParamPage::kLoadedRole).toInt() == 1;
}

std::uint32_t CanopenFixture::object(std::uint16_t index, std::uint8_t subindex) const {
    return m_fixture->sim().objectValue(index, subindex).value_or(0xDEADBEEF);
}

}  // namespace uitest
