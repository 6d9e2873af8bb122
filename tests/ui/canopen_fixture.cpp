#include "canopen_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace uitest {

QString describe(const SdoRequest& r) {
    return QStringLiteral("{0x%1, 0x%2, %3, 0x%4}")
        .arg(r.command, 2, 16, QLatin1Char('0'))
        .arg(r.index, 4, 16, QLatin1Char('0'))
        .arg(r.subindex)
        .arg(r.data, 8, 16, QLatin1Char('0'));
}

CanopenFixture::CanopenFixture(sim::SimOptions options) : m_fixture(std::make_unique<MainWindowFixture>(options)) {}

bool CanopenFixture::start() {
    CDemoDlg& dialog = m_fixture->dialog();
    if (!m_fixture->openPort()) return false;
    m_fixture->child<QTabWidget>("tabWidget")->setCurrentWidget(&dialog.m_commPage);
    m_fixture->sim().clearReceivedFrames();
    return true;
}

QTreeWidget* CanopenFixture::list() { return page().findChild<QTreeWidget*>(QStringLiteral("objectList")); }

namespace {

template <typename T>
T* named(QWidget& window, const char* name) {
    T* child = window.findChild<T*>(QString::fromLatin1(name));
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
    while (!m_fixture->dialog().m_session.idle() || page().sdoJobRunning() || page().m_loading != 0) {
        if (clock.elapsed() > kJobTimeoutMs) return false;
        QTest::qWait(5);
    }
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
    objects->scrollToItem(item);
    const QPoint centre = objects->visualItemRect(item).center();
    QTest::mouseClick(objects->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(objects->viewport(), Qt::LeftButton, {}, centre);
}

bool CanopenFixture::openPdo(int row) {
    doubleClickRow(row);
    return pdoEditor().isVisible() && waitIdle();
}

QString CanopenFixture::rowText(int row, int column) {
    QTreeWidgetItem* item = page().listItem(row);
    return item == nullptr ? QStringLiteral("<no row>") : item->text(column);
}

bool CanopenFixture::rowLoaded(int row) {
    QTreeWidgetItem* item = page().listItem(row);
    return item != nullptr && item->data(0, CCommParamPage::kLoadedRole).toInt() == 1;
}

std::vector<SdoRequest> CanopenFixture::sdoRequests() const {
    std::vector<SdoRequest> requests;
    for (const auto& frame : m_fixture->sim().receivedFrames()) {
        if (frame.size() < 21 || frame[1] != 0x10 || frame[2] != 0x02 || frame[3] != 0x00) continue;
        auto word = [&](unsigned n) { return static_cast<std::uint16_t>(frame[7 + 2 * n] << 8 | frame[8 + 2 * n]); };
        requests.push_back({static_cast<std::uint8_t>(word(0)), word(1), static_cast<std::uint8_t>(word(2)),
                            std::uint32_t{word(4)} << 16 | word(5)});
    }
    return requests;
}

std::uint32_t CanopenFixture::object(std::uint16_t index, std::uint8_t subindex) const {
    return m_fixture->sim().objectValue(index, subindex).value_or(0xDEADBEEF);
}

}  // namespace uitest
