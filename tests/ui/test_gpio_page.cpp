// The "GPIO调试" page against the simulated driver: its six toggle buttons and their captions,
// the words a read shows and a write sends (block A before B when reading, B before A when
// writing), words other than 0 and 1, and the failures of either block.
#include "driver/register_fields.h"
#include "driver/register_map.h"
#include "support/main_window_fixture.h"
#include "support/ui_test_main.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

using uitest::Frame;
using uitest::MainWindowFixture;
using BlockWords = std::array<std::uint16_t, 4>;
using PinStates = std::array<bool, 6>;  // in the order of kPins

Q_DECLARE_METATYPE(BlockWords)
Q_DECLARE_METATYPE(PinStates)

namespace {

// The index of the tab that init selects; init then checks that the page is visible, so the clicks
// and key presses that follow act on a page that is shown.
constexpr int kGpioTab = 4;

// One toggle button: its object name, the register group and field it stands for, and the caption
// verifyShows expects when the button is checked and when it is not.
struct Pin {
    const char* button;
    const driver::RegisterGroup* group;
    const driver::FieldSpec* field;
    const char* onCaption;
    const char* offCaption;
};

// The order here is the order of PinStates: three directions, then three levels. From the data
// rows, block A holds AI1 direction, AI2 direction, AI1 level and AI2 level in words 0 to 3. AI3
// direction is word 0 of block B and AI3 level is word 2, so B words 1 and 3 belong to no button.
const Pin kPins[] = {
    {"ai1DirectionButton", &driver::kGpioA, &driver::gpio_a::kAi1Direction, "OUT", "IN"},
    {"ai2DirectionButton", &driver::kGpioA, &driver::gpio_a::kAi2Direction, "OUT", "IN"},
    {"ai3DirectionButton", &driver::kGpioB, &driver::gpio_b::kAi3Direction, "OUT", "IN"},
    {"ai1LevelButton", &driver::kGpioA, &driver::gpio_a::kAi1Level, "HIGH", "LOW"},
    {"ai2LevelButton", &driver::kGpioA, &driver::gpio_a::kAi2Level, "HIGH", "LOW"},
    {"ai3LevelButton", &driver::kGpioB, &driver::gpio_b::kAi3Level, "HIGH", "LOW"},
};

// The read request the page is expected to send for a whole group, from its start address over its
// count of words.
Frame readFrame(const driver::RegisterGroup& group) { return uitest::readFrame(group.start, group.count); }

Frame writeFrame(const driver::RegisterGroup& group, const BlockWords& words) {
    return uitest::writeFrame(group.start, {words.begin(), words.end()});
}

// The simulator's answer to a faulty range: an exception code, or silence for 0.
std::optional<std::uint8_t> faultAnswer(int fault) {
    // Zero maps to no exception code, which the simulator answers with silence. The page then
    // reports "通讯超时", as the silence rows expect.
    if (fault == 0) return std::nullopt;
    return static_cast<std::uint8_t>(fault);
}

}  // namespace

class GpioPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formHasItsTextsCaptionsAndBuddies();
    void toggleRelabelsWithoutSending_data();
    void toggleRelabelsWithoutSending();
    void readShowsWords_data();
    void readShowsWords();
    void writeSendsBlockBThenA_data();
    void writeSendsBlockBThenA();
    void unchangedWriteSendsWordsAsRead();
    void failedBlockBOnRead_data();
    void failedBlockBOnRead();
    void failedBlockBOnWrite_data();
    void failedBlockBOnWrite();
    void failedBlockAOnReadChangesNothing();
    void failedBlockAOnWriteIsReportedOnce_data();
    void failedBlockAOnWriteIsReportedOnce();

private:
    // The page is a member of the fixture's dialog, so each test reaches a new page through the
    // fixture that init built.
    CGpioPage& page() { return m_fixture->dialog().m_gpioPage; }
    // Looks a button up by object name. Every name in kPins and every name the tests pass must
    // match a child of the page.
    QPushButton* button(const char* name) { return page().findChild<QPushButton*>(QString::fromLatin1(name)); }
    void setBlock(const driver::RegisterGroup& group, const BlockWords& words);
    BlockWords simulatorBlock(const driver::RegisterGroup& group) const;
    PinStates shownStates();
    void press(const PinStates& states);
    void verifyShows(const PinStates& states);
    void clearRecords();

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void GpioPageTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->simulatorRunning());
    m_fixture->dialog();
    m_fixture->child<QTabWidget>("tabWidget")->setCurrentIndex(kGpioTab);
    QVERIFY(page().isVisible());
}

void GpioPageTest::cleanup() { m_fixture.reset(); }

// Seeds the simulator's holding registers, not the page: four words from the group's start
// address.
void GpioPageTest::setBlock(const driver::RegisterGroup& group, const BlockWords& words) {
    for (std::size_t word = 0; word < words.size(); ++word)
        m_fixture->setRegister(static_cast<std::uint16_t>(group.start + word), words[word]);
}

// Reads back what the simulator holds, so a test can check what a write left in the registers and
// not just the frames it sent.
BlockWords GpioPageTest::simulatorBlock(const driver::RegisterGroup& group) const {
    BlockWords words{};
    for (std::size_t word = 0; word < words.size(); ++word)
        words[word] = m_fixture->sim().holdingRegister(static_cast<std::uint16_t>(group.start + word));
    return words;
}

// The checked state of each button, in kPins order.
PinStates GpioPageTest::shownStates() {
    PinStates states{};
    for (std::size_t pin = 0; pin < std::size(kPins); ++pin) states[pin] = button(kPins[pin].button)->isChecked();
    return states;
}

// Clicks the buttons whose state differs, as a person does.
void GpioPageTest::press(const PinStates& states) {
    for (std::size_t pin = 0; pin < std::size(kPins); ++pin) {
        QPushButton* target = button(kPins[pin].button);
        if (target->isChecked() != states[pin]) QTest::mouseClick(target, Qt::LeftButton);
    }
}

// Checks both the checked state and the caption of each button. QVERIFY2 names the failing button
// in its message.
void GpioPageTest::verifyShows(const PinStates& states) {
    for (std::size_t pin = 0; pin < std::size(kPins); ++pin) {
        QPushButton* target = button(kPins[pin].button);
        QVERIFY2(target->isChecked() == states[pin], kPins[pin].button);
        QCOMPARE(target->text(), QString::fromLatin1(states[pin] ? kPins[pin].onCaption : kPins[pin].offCaption));
    }
}

// Called after the setup steps and just before the click under test, so the frame and message
// comparisons that follow see only what that click caused.
void GpioPageTest::clearRecords() {
    m_fixture->messages().clear();
    m_fixture->sim().clearReceivedFrames();
}

// Every label must have a buddy. The comparison expects exactly three labels in the order
// findChildren returns them, and it expects that nothing was sent while the window came up.
void GpioPageTest::formHasItsTextsCaptionsAndBuddies() {
    QCOMPARE(page().findChild<QGroupBox*>()->title(), QStringLiteral("AI1、AI2作GPIO使用"));
    QStringList labels;
    for (QLabel* label : page().findChildren<QLabel*>()) {
        // The label's own text is the failure message, so a label without a buddy is named.
        QVERIFY2(label->buddy() != nullptr, qPrintable(label->text()));
        labels << label->text();
    }
    QCOMPARE(labels, (QStringList{"端口  |   AI1   |   AI2   |   AI3", "方向", "电平"}));
    QCOMPARE(page().findChild<QLabel*>(QStringLiteral("directionRowLabel"))->buddy(), button("ai1DirectionButton"));
    QCOMPARE(page().findChild<QLabel*>(QStringLiteral("levelRowLabel"))->buddy(), button("ai1LevelButton"));
    for (const Pin& pin : kPins) QVERIFY2(button(pin.button)->isCheckable(), pin.button);
    verifyShows(PinStates{});
    QCOMPARE(button("gpioReadButton")->text(), QStringLiteral("读取"));
    QCOMPARE(button("gpioWriteButton")->text(), QStringLiteral("写入"));
    QVERIFY(button("gpioReadButton")->isEnabled());
    QVERIFY(button("gpioWriteButton")->isEnabled());
    QVERIFY(m_fixture->framesReceived().empty());
}

void GpioPageTest::toggleRelabelsWithoutSending_data() {
    QTest::addColumn<int>("pin");
    // One row per pin, named after its button.
    for (std::size_t pin = 0; pin < std::size(kPins); ++pin) QTest::newRow(kPins[pin].button) << static_cast<int>(pin);
}

// A click and the space key alike press and release the button and relabel it; nothing else
// changes and nothing is sent.
void GpioPageTest::toggleRelabelsWithoutSending() {
    QFETCH(int, pin);
    // The port is open so that a send would reach the simulator and be recorded. The empty frame
    // list at the end then shows that nothing went out.
    QVERIFY(m_fixture->openPort());
    QPushButton* target = button(kPins[pin].button);
    PinStates expected{};

    QTest::mouseClick(target, Qt::LeftButton);
    expected[static_cast<std::size_t>(pin)] = true;
    verifyShows(expected);

    target->setFocus();
    QTest::keyClick(target, Qt::Key_Space);
    expected[static_cast<std::size_t>(pin)] = false;
    verifyShows(expected);

    QVERIFY(m_fixture->framesReceived().empty());
    QVERIFY(m_fixture->messages().messages().empty());
}

void GpioPageTest::readShowsWords_data() {
    QTest::addColumn<BlockWords>("a");
    QTest::addColumn<BlockWords>("b");
    QTest::addColumn<PinStates>("shown");  // AI1, AI2, AI3 direction, then AI1, AI2, AI3 level
    // Each row pairs the words of A and B with the six states a read should show, in kPins order.
    // In "mixed", A {1,0,0,1} gives AI1 direction and AI2 level checked, and B {0,0,1,0} gives AI3
    // level checked.
    QTest::newRow("all zero") << BlockWords{0, 0, 0, 0} << BlockWords{0, 0, 0, 0} << PinStates{};
    QTest::newRow("all one") << BlockWords{1, 1, 1, 1} << BlockWords{1, 0, 1, 0}
                             << PinStates{true, true, true, true, true, true};
    QTest::newRow("mixed") << BlockWords{1, 0, 0, 1} << BlockWords{0, 0, 1, 0}
                           << PinStates{true, false, false, false, true, true};
    // Any non-zero word shows checked: 2, 0xFFFF and 0x0100 in A, and 0x8000 and 3 in B, all show
    // checked. The one zero, A word 3 (AI2 level), stays unchecked.
    QTest::newRow("words other than 1 mean output and high")
        << BlockWords{2, 0xFFFF, 0x0100, 0} << BlockWords{0x8000, 0, 3, 0}
        << PinStates{true, true, true, true, false, true};
    // Ones in B words 1 and 3 show nothing, since no button is bound to them.
    QTest::newRow("unused words of block B") << BlockWords{0, 0, 0, 0} << BlockWords{0, 1, 0, 1} << PinStates{};
}

void GpioPageTest::readShowsWords() {
    QFETCH(BlockWords, a);
    QFETCH(BlockWords, b);
    QFETCH(PinStates, shown);
    QVERIFY(m_fixture->openPort());
    press(PinStates{true, true, true, true, true, true});  // the read must release them too
    setBlock(driver::kGpioA, a);
    setBlock(driver::kGpioB, b);
    clearRecords();
    m_fixture->click("gpioReadButton");
    verifyShows(shown);
    QVERIFY(m_fixture->messages().messages().empty());
    // One read per block, A first, and no message on success.
    QCOMPARE(m_fixture->framesReceived(), (std::vector<Frame>{readFrame(driver::kGpioA), readFrame(driver::kGpioB)}));
}

void GpioPageTest::writeSendsBlockBThenA_data() {
    QTest::addColumn<PinStates>("pressed");
    QTest::addColumn<BlockWords>("a");
    QTest::addColumn<BlockWords>("b");
    // All six pressed send ones in every bound word, while B words 1 and 3 go out as 0.
    QTest::newRow("all pressed") << PinStates{true, true, true, true, true, true} << BlockWords{1, 1, 1, 1}
                                 << BlockWords{1, 0, 1, 0};
    QTest::newRow("none pressed") << PinStates{} << BlockWords{0, 0, 0, 0} << BlockWords{0, 0, 0, 0};
    // AI2 direction, AI3 direction and AI1 level pressed: A word 1 and word 2, and B word 0.
    QTest::newRow("mixed") << PinStates{false, true, true, true, false, false} << BlockWords{0, 1, 1, 0}
                           << BlockWords{1, 0, 0, 0};
}

// Without a read first: the buttons as pressed, block B first, no message on success.
void GpioPageTest::writeSendsBlockBThenA() {
    QFETCH(PinStates, pressed);
    QFETCH(BlockWords, a);
    QFETCH(BlockWords, b);
    QVERIFY(m_fixture->openPort());
    // Every register starts at 7, so any word the write did not set would still read 7. Each row
    // expects only 0s and 1s in the simulator afterwards.
    setBlock(driver::kGpioA, {7, 7, 7, 7});
    setBlock(driver::kGpioB, {7, 7, 7, 7});
    press(pressed);
    clearRecords();
    m_fixture->click("gpioWriteButton");
    QCOMPARE(m_fixture->framesReceived(),
             (std::vector<Frame>{writeFrame(driver::kGpioB, b), writeFrame(driver::kGpioA, a)}));
    QVERIFY(m_fixture->messages().messages().empty());
    QCOMPARE(simulatorBlock(driver::kGpioA), a);
    QCOMPARE(simulatorBlock(driver::kGpioB), b);
}

// A pin the driver reports with a word other than 0 and 1 keeps that word; a pin pressed and
// released again is still unchanged.
void GpioPageTest::unchangedWriteSendsWordsAsRead() {
    QVERIFY(m_fixture->openPort());
    // Block A is read as {2,0xFFFF,0,0x0100}: AI1 direction and AI2 direction and AI2 level show
    // checked, and AI1 level shows unchecked.
    setBlock(driver::kGpioA, {2, 0xFFFF, 0, 0x0100});
    // Block B's unbound words 9 and 4 go out as 0 in the write that follows, while its bound words
    // 3 and 0x8000 go back as read.
    setBlock(driver::kGpioB, {3, 9, 0x8000, 4});
    m_fixture->click("gpioReadButton");
    QPushButton* ai1Direction = button("ai1DirectionButton");
    QTest::mouseClick(ai1Direction, Qt::LeftButton);
    QTest::mouseClick(ai1Direction, Qt::LeftButton);
    clearRecords();
    m_fixture->click("gpioWriteButton");
    QCOMPARE(m_fixture->framesReceived(),
             (std::vector<Frame>{writeFrame(driver::kGpioB, {3, 0, 0x8000, 0}),
                                 writeFrame(driver::kGpioA, {2, 0xFFFF, 0, 0x0100})}));

    // A change goes out as 0 or 1.
    QTest::mouseClick(ai1Direction, Qt::LeftButton);
    QTest::mouseClick(button("ai1LevelButton"), Qt::LeftButton);
    clearRecords();
    m_fixture->click("gpioWriteButton");
    QCOMPARE(m_fixture->framesReceived().back(), writeFrame(driver::kGpioA, {0, 0xFFFF, 1, 0x0100}));
    QVERIFY(m_fixture->messages().messages().empty());
}

// fault: an exception code of block B, or 0 for a block B that stays silent.
void GpioPageTest::failedBlockBOnRead_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QStringList>("messages");
    // Exception 2 on B is taken as a driver without AI3 and is not reported. Other failures are
    // reported with one message each.
    QTest::newRow("no AI3 (exception 2)") << 2 << QStringList{};
    QTest::newRow("exception 4") << 4 << QStringList{"操作失败"};
    QTest::newRow("silence") << 0 << QStringList{"通讯超时"};
}

// AI1 and AI2 are filled, AI3 is left as an earlier read showed it.
void GpioPageTest::failedBlockBOnRead() {
    QFETCH(int, fault);
    QFETCH(QStringList, messages);
    QVERIFY(m_fixture->openPort());
    // A first read with B {1,0,1,0} leaves AI3 direction and AI3 level checked. The failed read
    // later has to leave them so, even though B then holds zeros.
    setBlock(driver::kGpioB, {1, 0, 1, 0});
    m_fixture->click("gpioReadButton");
    verifyShows(PinStates{false, false, true, false, false, true});

    setBlock(driver::kGpioA, {1, 0, 0, 1});
    setBlock(driver::kGpioB, {0, 0, 0, 0});
    m_fixture->sim().setRegisterFault(driver::kGpioB.start, driver::kGpioB.count, faultAnswer(fault));
    clearRecords();
    m_fixture->click("gpioReadButton");
    verifyShows(PinStates{true, false, true, false, true, true});
    QCOMPARE(m_fixture->messages().texts(), messages);
}

// The write test uses the same faults and expected messages as the read test.
void GpioPageTest::failedBlockBOnWrite_data() { failedBlockBOnRead_data(); }

// Block A is written all the same; only a failure other than the missing AI3 is told.
void GpioPageTest::failedBlockBOnWrite() {
    QFETCH(int, fault);
    QFETCH(QStringList, messages);
    QVERIFY(m_fixture->openPort());
    m_fixture->sim().setRegisterFault(driver::kGpioB.start, driver::kGpioB.count, faultAnswer(fault));
    // The pressed states give A {1,0,0,1}: AI1 direction and AI2 level. AI3 is pressed only to
    // show that a failed B does not stop A.
    press(PinStates{true, false, true, false, true, false});
    clearRecords();
    m_fixture->click("gpioWriteButton");
    QCOMPARE(simulatorBlock(driver::kGpioA), (BlockWords{1, 0, 0, 1}));
    QCOMPARE(m_fixture->framesReceived().back(), writeFrame(driver::kGpioA, {1, 0, 0, 1}));
    QCOMPARE(m_fixture->messages().texts(), messages);
}

void GpioPageTest::failedBlockAOnReadChangesNothing() {
    QVERIFY(m_fixture->openPort());
    press(PinStates{true, false, false, false, true, false});
    setBlock(driver::kGpioB, {1, 0, 1, 0});
    // On block A the same exception 2 is reported as "非法寄存器地址". This differs from block B, where
    // it passes without a message.
    m_fixture->sim().setRegisterFault(driver::kGpioA.start, driver::kGpioA.count, 2);
    clearRecords();
    m_fixture->click("gpioReadButton");
    QCOMPARE(m_fixture->messages().texts(), QStringList{QStringLiteral("非法寄存器地址")});
    // The states pressed before the read are still shown.
    verifyShows(PinStates{true, false, false, false, true, false});
    QCOMPARE(m_fixture->framesReceived(), std::vector<Frame>{readFrame(driver::kGpioA)});  // block B not read
}

void GpioPageTest::failedBlockAOnWriteIsReportedOnce_data() {
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("message");
    // With the port never opened, the only message is the closed-port one.
    QTest::newRow("port closed") << false << "串口未打开";
    QTest::newRow("block A silent") << true << "通讯超时";
}

void GpioPageTest::failedBlockAOnWriteIsReportedOnce() {
    QFETCH(bool, portOpen);
    QFETCH(QString, message);
    if (portOpen) {
        QVERIFY(m_fixture->openPort());
        // An empty fault makes block A silent while B still answers.
        m_fixture->sim().setRegisterFault(driver::kGpioA.start, driver::kGpioA.count, std::nullopt);
    }
    press(PinStates{true, true, true, true, true, true});
    clearRecords();
    m_fixture->click("gpioWriteButton");
    QCOMPARE(m_fixture->messages().texts(), QStringList{message});
    // All six pressed put {1,0,1,0} in B before A failed, so B keeps it.
    if (portOpen) QCOMPARE(simulatorBlock(driver::kGpioB), (BlockWords{1, 0, 1, 0}));  // B went first
}

QOVA_UI_TEST_MAIN(GpioPageTest)
#include "test_gpio_page.moc"
