// The main window on network lines: COM2 named socket:// or modbus-tcp:// (the simulated driver
// behind the simulator's own serial server or gateway) opens, polls and shows the driver's
// status; the connection dropping is a pulled adapter to the window; a refused connection is
// "打开串口失败".
#include "platform/port_names.h"
#include "sim/network_listener.h"
#include "support/main_window_fixture.h"
#include "support/ui_test_main.h"
#include "tcp_peer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include <memory>

namespace {

constexpr int kNetworkPortIndex = 1;  // COM2
const QString kTimeoutText = QStringLiteral("通讯超时");

}  // namespace

class NetworkWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pollsThroughTheLine_data();
    void pollsThroughTheLine();
    void aRefusedConnectionIsAnOpenFailure();

private:
    // COM2 is the listener in front of the simulated driver of COM1.
    void listen(platform::LineKind kind);
    void chooseCom2() { m_fixture->child<QComboBox>("portCombo")->setCurrentIndex(kNetworkPortIndex); }

    std::unique_ptr<uitest::MainWindowFixture> m_fixture;
    std::unique_ptr<sim::NetworkListener> m_listener;
};

void NetworkWindowTest::init() { m_fixture = std::make_unique<uitest::MainWindowFixture>(); }

void NetworkWindowTest::cleanup() {
    m_fixture->destroyDialog();
    m_listener.reset();
    m_fixture.reset();
}

void NetworkWindowTest::listen(platform::LineKind kind) {
    m_listener = std::make_unique<sim::NetworkListener>();
    std::string error;
    const platform::LineName name{kind, {}, "127.0.0.1", 0};
    QVERIFY2(m_listener->start(name, m_fixture->sim().slavePath(), {}, error), error.c_str());
    platform::mapPort(kNetworkPortIndex + 1, m_listener->boundName());
}

void NetworkWindowTest::pollsThroughTheLine_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("socket://") << static_cast<int>(platform::LineKind::RawTcp);
    QTest::newRow("modbus-tcp://") << static_cast<int>(platform::LineKind::ModbusTcp);
}

void NetworkWindowTest::pollsThroughTheLine() {
    QFETCH(int, kind);
    listen(static_cast<platform::LineKind>(kind));
    m_fixture->setStatusWord(12, 315);
    CDemoDlg& dialog = m_fixture->dialog();
    dialog.m_session.master().setTimeout(300);
    chooseCom2();
    QVERIFY(m_fixture->openPort());
    QCOMPARE(m_fixture->button("openPortButton")->text(), QStringLiteral("关闭串口"));
    m_fixture->startPolling();
    QTRY_COMPARE(m_fixture->label("temperatureValue")->text(), QStringLiteral("31.5℃"));

    // The server goes away: the window polls on with failure texts, as for a pulled adapter,
    // shows no message box, and still closes its port.
    m_listener->stop();
    QTRY_COMPARE(m_fixture->label("outputPwmValue")->text(), kTimeoutText);
    QVERIFY(m_fixture->messages().messages().empty());
    m_fixture->click("openPortButton");
    QVERIFY(!dialog.m_session.master().isOpen());
    QCOMPARE(m_fixture->button("openPortButton")->text(), QStringLiteral("打开串口"));
}

void NetworkWindowTest::aRefusedConnectionIsAnOpenFailure() {
    const std::string name = "modbus-tcp://127.0.0.1:" + std::to_string(nettest::closedPort());
    platform::mapPort(kNetworkPortIndex + 1, name);
    CDemoDlg& dialog = m_fixture->dialog();
    chooseCom2();
    QVERIFY(!m_fixture->openPort());
    // A local port says only that it failed; a line to a server says which one and why.
    QCOMPARE(m_fixture->messages().texts(),
             QStringList{QString::fromStdString("打开串口失败: " + name + ": Connection refused")});
    QVERIFY(!dialog.m_session.master().isOpen());
}

QOVA_UI_TEST_MAIN(NetworkWindowTest)
#include "window_test.moc"
