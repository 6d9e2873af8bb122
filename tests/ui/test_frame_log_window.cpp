// The window's frame log (qova-tk3 --frame-log FILE): every frame of the window's master goes to
// the file; a log the system stops taking is reported once, in a message box on the window's
// thread, and the window goes on without it. A file-size limit stands in for a full disk.
#include "modbus/frame_log.h"
#include "support/file_size_limit.h"
#include "support/main_window_fixture.h"
#include "support/ui_test_main.h"
#include "ui/common/message_box.h"
#include "ui/main/demo_app.h"

#include <QLabel>
#include <QThread>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

struct ShownMessage {
    QString text;
    QThread* thread;
};

// Every message box the window shows, with the thread that showed it, for as long as it lives.
class ShownMessages {
public:
    ShownMessages() {
        m_previous = ui::setMessageBoxFunction([this](QWidget*, const QString&, const QString& text, ui::MessageIcon) {
            m_shown.push_back({text, QThread::currentThread()});
        });
    }
    ~ShownMessages() { ui::setMessageBoxFunction(m_previous); }
    ShownMessages(const ShownMessages&) = delete;
    ShownMessages& operator=(const ShownMessages&) = delete;

    const std::vector<ShownMessage>& shown() const { return m_shown; }

private:
    std::vector<ShownMessage> m_shown;
    ui::MessageBoxFunction m_previous;
};

std::string temporaryLogPath() {
    char name[] = "/tmp/qova-window-frame-log-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    return name;
}

off_t fileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

int lineCount(const std::string& path) {
    std::ifstream file(path);
    int count = 0;
    for (std::string line; std::getline(file, line);) ++count;
    return count;
}

}  // namespace

class FrameLogWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void framesOfTheWindowReachTheLog();
    void aFailedWriteIsShownOnceOnTheWindowsThreadAndLoggingStops();
    void aLogThatTakesNotEvenItsHeaderIsShownOnceTheWindowIsUp();

private:
    std::unique_ptr<uitest::MainWindowFixture> m_fixture;
    std::string m_path;
    std::unique_ptr<FrameLog> m_log;
};

void FrameLogWindowTest::init() {
    m_fixture = std::make_unique<uitest::MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
    m_path = temporaryLogPath();
    std::string error;
    m_log = FrameLog::open(m_path, error);
    QVERIFY2(m_log, error.c_str());
    CDemoApp::logFrames(m_fixture->dialog(), *m_log);
    QVERIFY(m_fixture->openPort());
}

// The window goes before the log it writes to, as in the program.
void FrameLogWindowTest::cleanup() {
    m_fixture.reset();
    m_log.reset();
    std::remove(m_path.c_str());
}

void FrameLogWindowTest::framesOfTheWindowReachTheLog() {
    m_fixture->click("readInfoButton");
    QCOMPARE(m_fixture->label("deviceIdValue")->text(), QStringLiteral("0x5403"));
    QCOMPARE(lineCount(m_path), 3);  // the header, the request, the answer
}

// The failure is met on a worker's thread (as the PDO editor's transactions are); the message box
// waits for the window's thread and comes once, however many transactions follow. The log takes
// nothing more, even once there is room again, and the window keeps talking to the driver.
void FrameLogWindowTest::aFailedWriteIsShownOnceOnTheWindowsThreadAndLoggingStops() {
    ShownMessages messages;
    CDemoDlg& dialog = m_fixture->dialog();
    const off_t logged = fileSize(m_path);
    testsupport::FileSizeLimit limit(static_cast<rlim_t>(logged));
    QVERIFY(limit.active());
    int failures = 0;
    std::thread worker([&dialog, &failures] {
        for (int i = 0; i < 3; ++i) {
            std::uint8_t data[2];
            unsigned capacity = sizeof data;
            if (dialog.m_session.master().readHoldingRegisters(1, 0x00, 1, data, &capacity) != Success) ++failures;
        }
    });
    worker.join();
    QCOMPARE(failures, 0);
    QVERIFY(messages.shown().empty());  // not from the worker's thread

    QCoreApplication::processEvents();
    QCOMPARE(messages.shown().size(), std::size_t{1});
    QCOMPARE(messages.shown()[0].thread, dialog.thread());
    const QString text = messages.shown()[0].text;
    QVERIFY2(text.contains(QString::fromStdString(m_path)), qPrintable(text));
    QVERIFY2(text.contains(QString::fromLocal8Bit(std::generic_category().message(EFBIG).c_str())), qPrintable(text));

    limit.lift();
    m_fixture->click("readInfoButton");
    QCOMPARE(m_fixture->label("deviceIdValue")->text(), QStringLiteral("0x5403"));
    QCoreApplication::processEvents();
    QCOMPARE(messages.shown().size(), std::size_t{1});
    QCOMPARE(fileSize(m_path), logged);
}

// qova-tk3 --frame-log /dev/full: the file opens but takes nothing. The window says so once, on
// its own thread, and works on without a log.
void FrameLogWindowTest::aLogThatTakesNotEvenItsHeaderIsShownOnceTheWindowIsUp() {
    ShownMessages messages;
    std::string error;
    const std::unique_ptr<FrameLog> full = FrameLog::open("/dev/full", error, FrameLog::HeaderFailure::KeepFailed);
    QVERIFY2(full, error.c_str());
    CDemoDlg& dialog = m_fixture->dialog();
    CDemoApp::logFrames(dialog, *full);
    QVERIFY(messages.shown().empty());
    QCoreApplication::processEvents();
    QCOMPARE(messages.shown().size(), std::size_t{1});
    QCOMPARE(messages.shown()[0].thread, dialog.thread());
    const QString text = messages.shown()[0].text;
    QVERIFY2(text.contains(QStringLiteral("/dev/full")), qPrintable(text));
    QVERIFY2(text.contains(QString::fromLocal8Bit(std::generic_category().message(ENOSPC).c_str())), qPrintable(text));

    m_fixture->click("readInfoButton");
    QCOMPARE(m_fixture->label("deviceIdValue")->text(), QStringLiteral("0x5403"));
    QCoreApplication::processEvents();
    QCOMPARE(messages.shown().size(), std::size_t{1});
    dialog.m_session.master().setFrameObserver(nullptr);  // the log goes before the window here
}

QOVA_UI_TEST_MAIN(FrameLogWindowTest)
#include "test_frame_log_window.moc"
