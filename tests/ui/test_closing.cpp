// Closing the program while the CANopen and tool windows work on the line: a write sequence that
// has begun to change the device runs to its end first, its outcome shown, with a note saying
// what is finishing, unless the person asks a second time; reads end after their current transfer
// and do not hold the window; destroying the window ends a job that waits on a silent object. A
// gate on the line stops the job at the point each test needs.
#include "canopen_fixture.h"
#include "support/line_gate.h"
#include "support/ui_test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <optional>

using uitest::CanopenFixture;
using uitest::LineGate;

namespace {

enum class Closing { ExitMenu, CloseBox, Escape };

void requestClose(CDemoDlg& dialog, Closing way) {
    switch (way) {
    case Closing::ExitMenu:
        dialog.findChild<QAction*>(QStringLiteral("exitAction"))->trigger();
        QCoreApplication::processEvents();  // the menu posts its close request
        break;
    case Closing::CloseBox: dialog.close(); break;
    case Closing::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
    }
}

const QString kConfigured = QStringLiteral("配置成功");

using Prepare = std::function<bool(CanopenFixture&)>;
using Step = std::function<void(CanopenFixture&)>;

// Work of a window on the line, held by a gate at its first request of a kind.
struct Work {
    Prepare prepare;  // before the gate watches the line; false when it could not
    Step start;       // presses the window's button
    uitest::RequestMatch held;
};

// A write sequence, held after its first write.
struct WriteSequence {
    Work work;
    QString note;
    QStringList messages;  // its outcome, shown before the window closes
    Step written;          // the device holds what it wrote
};

template <typename T>
T* child(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

bool isRegisterWrite(const std::vector<std::uint8_t>& request) { return request.size() > 1 && request[1] == 0x06; }

bool isRegisterRead(const std::vector<std::uint8_t>& request) {
    return request.size() > 3 && request[1] == 0x03 && request[2] == 0x01 && request[3] == 0x04;
}

bool ready(CanopenFixture&) { return true; }

Step press(std::function<QAbstractButton*(CanopenFixture&)> button) {
    return [button](CanopenFixture& c) { button(c)->click(); };
}

// RPDO1 opened from the loaded list, with mapping entry 1 ticked and a count of 1.
bool openConfiguredRow(CanopenFixture& c) {
    if (!c.openPdo(0)) return false;
    c.pdoEditor().findChild<QCheckBox*>(QStringLiteral("mappingEnabled1Check"))->click();
    c.pdoEdit("mappingCountEdit")->setText(QStringLiteral("1"));
    c.sim().clearReceivedFrames();
    return true;
}

const Step kPdoConfigure = press([](CanopenFixture& c) { return c.pdoButton("configureButton"); });

void startSyncConfiguration(CanopenFixture& c) {
    c.doubleClickRow(8);
    c.syncEdit("windowLengthEdit")->setText(QStringLiteral("2"));
    c.syncButton("configureButton")->click();
}

void startStore(CanopenFixture& c) {
    c.objects().markUnsaved();
    c.pageButton("storeButton")->click();
}

CRegisterDlg& registerWindow(CanopenFixture& c) {
    CDemoDlg& dialog = c.fixture().dialog();
    child<QAction>(dialog, "registerToolAction")->trigger();
    return dialog.m_registerDlg;
}

void startRegisterWrite(CanopenFixture& c) {
    CRegisterDlg& window = registerWindow(c);
    child<QLineEdit>(window, "writeAddressEdit")->setText(QStringLiteral("0100"));
    child<QLineEdit>(window, "writeValueEdit")->setText(QStringLiteral("1234"));
    child<QAbstractButton>(window, "writeButton")->click();
}

void startRegisterRead(CanopenFixture& c) {
    CRegisterDlg& window = registerWindow(c);
    child<QLineEdit>(window, "readAddressEdit")->setText(QStringLiteral("0104"));
    child<QAbstractButton>(window, "readButton")->click();
}

// An upload (command 0) or a two-byte download (command 2) of 0x1400 subindex 3.
Step objectDictionaryOperation(int command) {
    return [command](CanopenFixture& c) {
        CDemoDlg& dialog = c.fixture().dialog();
        child<QAction>(dialog, "objDictToolAction")->trigger();
        CObjDictDlg& window = dialog.m_objDictDlg;
        child<QComboBox>(window, "commandCombo")->setCurrentIndex(command);
        child<QLineEdit>(window, "indexEdit")->setText(QStringLiteral("1400"));
        child<QLineEdit>(window, "subindexEdit")->setText(QStringLiteral("3"));
        child<QLineEdit>(window, "dataEdit")->setText(QStringLiteral("0102"));
        child<QAbstractButton>(window, "operateButton")->click();
    };
}

// A job waiting for an answer that never comes, on an object the driver stays silent about.
struct SilentWait {
    std::uint16_t index;
    std::uint8_t subindex;
    Prepare prepare;
    Step start;
    std::function<bool(CanopenFixture&)> waiting;
};

}  // namespace

Q_DECLARE_METATYPE(Closing)
Q_DECLARE_METATYPE(Work)
Q_DECLARE_METATYPE(WriteSequence)
Q_DECLARE_METATYPE(SilentWait)

class ClosingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aWriteThatHasBegunEndsBeforeTheWindow_data();
    void aWriteThatHasBegunEndsBeforeTheWindow();
    void aSecondRequestClosesAtOnce_data();
    void aSecondRequestClosesAtOnce();
    void readsDoNotHoldTheWindow_data();
    void readsDoNotHoldTheWindow();
    void aJobWaitingOnASilentObjectEndsWithTheWindow_data();
    void aJobWaitingOnASilentObjectEndsWithTheWindow();

private:
    CDemoDlg& dialog() { return m_canopen->fixture().dialog(); }
    QDialog* finishingNote() { return dialog().findChild<QDialog*>(QStringLiteral("finishingNote")); }

    std::unique_ptr<CanopenFixture> m_canopen;
};

void ClosingTest::init() {
    m_canopen = std::make_unique<CanopenFixture>();
    QVERIFY(m_canopen->start());
    QVERIFY(m_canopen->loadList());
    m_canopen->clearMessages();
}

void ClosingTest::cleanup() { m_canopen.reset(); }

void ClosingTest::aWriteThatHasBegunEndsBeforeTheWindow_data() {
    QTest::addColumn<WriteSequence>("write");
    QTest::addColumn<Closing>("way");
    const WriteSequence pdo{{openConfiguredRow, kPdoConfigure, uitest::isSdoDownload},
                            QStringLiteral("正在完成PDO配置…"),
                            {kConfigured},
                            [](CanopenFixture& c) {
                                QCOMPARE(c.object(0x1600, 1), 0x60400010u);
                                QCOMPARE(c.object(0x1600, 0), 1u);
                            }};
    QTest::newRow("PDO 配置, 退出") << pdo << Closing::ExitMenu;
    QTest::newRow("PDO 配置, close box") << pdo << Closing::CloseBox;
    QTest::newRow("PDO 配置, Esc") << pdo << Closing::Escape;
    QTest::newRow("SYNC 配置") << WriteSequence{{ready, startSyncConfiguration, uitest::isSdoDownload},
                                               QStringLiteral("正在完成SYNC配置…"),
                                               {QStringLiteral("操作成功")},
                                               [](CanopenFixture& c) { QCOMPARE(c.object(0x1007, 0), 2000u); }}
                               << Closing::CloseBox;
    QTest::newRow("存储") << WriteSequence{{ready, startStore, uitest::isSdoDownload},
                                          QStringLiteral("正在完成参数写入…"),
                                          {QStringLiteral("保存成功")},
                                          [](CanopenFixture& c) { QCOMPARE(c.sim().storeCount(), 1u); }}
                          << Closing::CloseBox;
    QTest::newRow("读写寄存器 写入") << WriteSequence{{ready, startRegisterWrite, isRegisterWrite},
                                                    QStringLiteral("正在完成寄存器写入…"),
                                                    {},
                                                    [](CanopenFixture& c) {
                                                        QCOMPARE(c.sim().holdingRegister(0x0100), 0x1234);
                                                    }}
                                     << Closing::CloseBox;
    QTest::newRow("访问对象字典 写入") << WriteSequence{{ready, objectDictionaryOperation(2), uitest::isSdoDownload},
                                                      QStringLiteral("正在完成对象字典写入…"),
                                                      {},
                                                      [](CanopenFixture& c) { QCOMPARE(c.object(0x1400, 3), 0x0102u); }}
                                       << Closing::CloseBox;
}

// Held after its first write, the sequence has begun to change the device: the window stays open
// with the note saying what is finishing until the sequence has ended and its outcome was shown,
// then closes.
void ClosingTest::aWriteThatHasBegunEndsBeforeTheWindow() {
    QFETCH(WriteSequence, write);
    QFETCH(Closing, way);
    QVERIFY(write.work.prepare(*m_canopen));
    LineGate gate(dialog(), write.work.held);
    write.work.start(*m_canopen);
    QVERIFY(gate.waitHeld(uitest::kJobTimeoutMs));

    requestClose(dialog(), way);
    QVERIFY2(dialog().isVisible(), "the window waits for the write");
    QDialog* note = finishingNote();
    QVERIFY(note != nullptr);
    QVERIFY(note->isVisible());
    QCOMPARE(note->findChild<QLabel*>(QStringLiteral("finishingText"))->text(), write.note);

    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog().isVisible(), uitest::kJobTimeoutMs);
    QVERIFY(!note->isVisible());
    QCOMPARE(m_canopen->messages(), write.messages);
    write.written(*m_canopen);
}

void ClosingTest::aSecondRequestClosesAtOnce_data() {
    QTest::addColumn<bool>("onTheNote");
    QTest::newRow("the note's Esc") << true;
    QTest::newRow("the window closed again") << false;
}

// Asked twice, the program does not wait: the configuration ends after its current transfer and
// sends nothing more.
void ClosingTest::aSecondRequestClosesAtOnce() {
    QFETCH(bool, onTheNote);
    QVERIFY(openConfiguredRow(*m_canopen));
    LineGate gate(dialog(), uitest::isSdoDownload);
    kPdoConfigure(*m_canopen);
    QVERIFY(gate.waitHeld(uitest::kJobTimeoutMs));
    requestClose(dialog(), Closing::ExitMenu);
    QDialog* note = finishingNote();
    QVERIFY(note != nullptr && note->isVisible());

    if (onTheNote)
        QTest::keyClick(note, Qt::Key_Escape);
    else
        requestClose(dialog(), Closing::CloseBox);
    QVERIFY(!dialog().isVisible());
    QVERIFY(!note->isVisible());
    const std::size_t sent = m_canopen->sdoRequests().size();
    gate.release();
    m_canopen->fixture().destroyDialog();
    QCOMPARE(m_canopen->sdoRequests().size(), sent);
    QVERIFY(m_canopen->messages().isEmpty());
}

void ClosingTest::readsDoNotHoldTheWindow_data() {
    QTest::addColumn<Work>("read");
    QTest::newRow("list load") << Work{ready, press([](CanopenFixture& c) { return c.pageButton("loadListButton"); }),
                                       uitest::isSdoUpload};
    QTest::newRow("PDO load") << Work{ready, [](CanopenFixture& c) { c.doubleClickRow(4); }, uitest::isSdoUpload};
    QTest::newRow("configuration before its first download")
        << Work{openConfiguredRow, kPdoConfigure, uitest::isSdoUpload};
    QTest::newRow("SYNC 读取") << Work{[](CanopenFixture& c) {
                                         c.doubleClickRow(8);
                                         return c.syncEditor().isVisible();
                                     },
                                     press([](CanopenFixture& c) { return c.syncButton("readButton"); }),
                                     uitest::isSdoUpload};
    QTest::newRow("访问对象字典 读取") << Work{ready, objectDictionaryOperation(0), uitest::isSdoUpload};
    QTest::newRow("读写寄存器 读取") << Work{ready, startRegisterRead, isRegisterRead};
}

// A read, and a configuration that has not written yet, end after their current transfer: the
// window closes at once, without the note, and nothing is written afterwards.
void ClosingTest::readsDoNotHoldTheWindow() {
    QFETCH(Work, read);
    QVERIFY(read.prepare(*m_canopen));
    LineGate gate(dialog(), read.held);
    read.start(*m_canopen);
    QVERIFY(gate.waitHeld(uitest::kJobTimeoutMs));
    requestClose(dialog(), Closing::ExitMenu);
    QVERIFY(!dialog().isVisible());
    QVERIFY(finishingNote() == nullptr || !finishingNote()->isVisible());
    gate.release();
    m_canopen->fixture().destroyDialog();
    for (const uitest::SdoRequest& request : m_canopen->sdoRequests())
        QVERIFY2(request.command == 0x40, qPrintable(uitest::describe(request)));
    QVERIFY(m_canopen->messages().isEmpty());
}

void ClosingTest::aJobWaitingOnASilentObjectEndsWithTheWindow_data() {
    QTest::addColumn<SilentWait>("wait");
    QTest::newRow("list load") << SilentWait{0x1801, 1, ready,
                                             press([](CanopenFixture& c) { return c.pageButton("loadListButton"); }),
                                             [](CanopenFixture& c) { return c.page().listItem(5) != nullptr; }};
    // The mapping clear of TPDO2 waits.
    QTest::newRow("PDO configuration") << SilentWait{
        0x1A01, 0,
        [](CanopenFixture& c) {
            if (!c.openPdo(5)) return false;
            c.sim().clearReceivedFrames();
            return true;
        },
        kPdoConfigure,
        [](CanopenFixture& c) { return !c.sdoRequests().empty() && c.sdoRequests().back().index == 0x1A01; }};
}

// The job waits for an answer that never comes; destroying the window ends it within that
// transfer, shows no message and touches nothing destroyed (AddressSanitizer sees it if it does).
void ClosingTest::aJobWaitingOnASilentObjectEndsWithTheWindow() {
    QFETCH(SilentWait, wait);
    QVERIFY(wait.prepare(*m_canopen));
    m_canopen->sim().setObjectFault(wait.index, wait.subindex, std::nullopt);
    wait.start(*m_canopen);
    QTRY_VERIFY_WITH_TIMEOUT(wait.waiting(*m_canopen), uitest::kJobTimeoutMs);
    m_canopen->fixture().destroyDialog();
    QVERIFY(m_canopen->messages().isEmpty());
    QVERIFY(m_canopen->fixture().simulatorRunning());
}

QOVA_UI_TEST_MAIN(ClosingTest)
#include "test_closing.moc"
