// The pieces every window reuses: dialog data exchange, the message box function, the bridge
// from the serial port's watcher to a message box, the display form of core texts and the slider
// label texts.
#include "serial/comm_port.h"
#include "support/message_recorder.h"
#include "support/ui_test_main.h"
#include "ui/common/comm_message_box.h"
#include "ui/common/data_exchange.h"
#include "ui/common/display_text.h"
#include "ui/common/message_box.h"
#include "ui/main/slider_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <optional>
#include <thread>

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<std::int32_t>)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

namespace {

// A small form with one field of each kind, as a page would have.
struct Form {
    QWidget window;
    QLineEdit* text = new QLineEdit(&window);
    QComboBox* combo = new QComboBox(&window);
    QCheckBox* check = new QCheckBox(&window);
    QLineEdit* kp = new QLineEdit(&window);
    QLineEdit* td = new QLineEdit(&window);
    QLineEdit* speed = new QLineEdit(&window);
    QLineEdit* accel = new QLineEdit(&window);

    QString textValue = QStringLiteral("1.5");
    int comboValue = -1;
    int checkValue = 0;
    float kpValue = 0.02f;
    std::int32_t tdValue = 1;
    std::int32_t speedValue = 0;
    std::uint32_t accelValue = 0;

    Form() {
        combo->addItems({QStringLiteral("自保方式"), QStringLiteral("点动方式"), QStringLiteral("电平方式")});
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* field : std::initializer_list<QWidget*>{text, combo, check, kp, td, speed, accel})
            layout->addWidget(field);
    }
    bool exchange(bool collect) {
        ui::DataExchange dx(&window, collect);
        dx.text(text, textValue, 4);
        dx.comboIndex(combo, comboValue);
        dx.checkState(check, checkValue);
        dx.floatNumber(kp, kpValue, -1, 10);
        dx.integer(td, tdValue);
        dx.integer(speed, speedValue, 0, 60000);
        dx.unsignedInteger(accel, accelValue);
        return dx.ok();
    }
};

}  // namespace

class CommonPiecesTest : public QObject {
    Q_OBJECT

private slots:
    void floatParsing_data();
    void floatParsing();
    void integerParsing_data();
    void integerParsing();
    void unsignedParsing_data();
    void unsignedParsing();
    void exchangeShowsMembers();
    void exchangeCollectsFields();
    void textLimitIsSetAndCheckedAgain();
    void failedFieldStopsCollecting_data();
    void failedFieldStopsCollecting();
    void comboWithoutSelectionIsMinusOne();
    void messageBoxHasApplicationCaption();
    void messageBoxFunctionIsRestored();
    void coreTextLineBreaksBecomeNewlines();
    void watcherMessageReachesUiThread();
    void sliderLabels_data();
    void sliderLabels();
};

void CommonPiecesTest::floatParsing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");
    QTest::newRow("plain") << "0.02" << std::optional<double>(0.02);
    QTest::newRow("blanks around") << "  -1.5 " << std::optional<double>(-1.5);
    QTest::newRow("plus sign") << "+3" << std::optional<double>(3);
    QTest::newRow("exponent") << "1e3" << std::optional<double>(1000);
    QTest::newRow("empty") << "" << std::optional<double>();
    QTest::newRow("blank") << "   " << std::optional<double>();
    QTest::newRow("trailing letters") << "1.5x" << std::optional<double>();
    QTest::newRow("decimal comma") << "1,5" << std::optional<double>();
    QTest::newRow("two signs") << "+-1" << std::optional<double>();
    QTest::newRow("infinity") << "inf" << std::optional<double>();
    QTest::newRow("not a number") << "nan" << std::optional<double>();
    QTest::newRow("beyond float") << "1e39" << std::optional<double>();
}

void CommonPiecesTest::floatParsing() {
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    QCOMPARE(ui::parseFloatText(text), expected);
}

void CommonPiecesTest::integerParsing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<std::int32_t>>("expected");
    QTest::newRow("plain") << "60000" << std::optional<std::int32_t>(60000);
    QTest::newRow("negative") << " -15 " << std::optional<std::int32_t>(-15);
    QTest::newRow("largest") << "2147483647" << std::optional<std::int32_t>(2147483647);
    QTest::newRow("too large") << "2147483648" << std::optional<std::int32_t>();
    QTest::newRow("fraction") << "1.5" << std::optional<std::int32_t>();
    QTest::newRow("empty") << "" << std::optional<std::int32_t>();
    QTest::newRow("hexadecimal") << "0x10" << std::optional<std::int32_t>();
}

void CommonPiecesTest::integerParsing() {
    QFETCH(QString, text);
    QFETCH(std::optional<std::int32_t>, expected);
    QCOMPARE(ui::parseIntegerText(text), expected);
}

void CommonPiecesTest::unsignedParsing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<std::uint32_t>>("expected");
    QTest::newRow("plain") << "1000" << std::optional<std::uint32_t>(1000);
    QTest::newRow("largest") << "4294967295" << std::optional<std::uint32_t>(4294967295u);
    QTest::newRow("too large") << "4294967296" << std::optional<std::uint32_t>();
    QTest::newRow("negative") << "-1" << std::optional<std::uint32_t>();
    QTest::newRow("empty") << "" << std::optional<std::uint32_t>();
}

void CommonPiecesTest::unsignedParsing() {
    QFETCH(QString, text);
    QFETCH(std::optional<std::uint32_t>, expected);
    QCOMPARE(ui::parseUnsignedText(text), expected);
}

void CommonPiecesTest::exchangeShowsMembers() {
    Form form;
    form.comboValue = 1;
    form.checkValue = 1;
    form.kpValue = 0.1234567f;
    form.tdValue = -7;
    form.accelValue = 4000000000u;
    QVERIFY(form.exchange(false));
    QCOMPARE(form.text->text(), QStringLiteral("1.5"));
    QCOMPARE(form.combo->currentIndex(), 1);
    QVERIFY(form.check->isChecked());
    QCOMPARE(form.kp->text(), QStringLiteral("0.123457"));
    QCOMPARE(form.td->text(), QStringLiteral("-7"));
    QCOMPARE(form.accel->text(), QStringLiteral("4000000000"));
    form.kpValue = 0.02f;
    form.exchange(false);
    QCOMPARE(form.kp->text(), QStringLiteral("0.02"));
}

void CommonPiecesTest::exchangeCollectsFields() {
    uitest::MessageRecorder recorder;
    Form form;
    form.exchange(false);
    form.text->setText(QStringLiteral("2.25"));
    form.combo->setCurrentIndex(2);
    form.check->setChecked(true);
    form.kp->setText(QStringLiteral("-1"));
    form.td->setText(QStringLiteral("250"));
    form.speed->setText(QStringLiteral("60000"));
    form.accel->setText(QStringLiteral("123456"));
    QVERIFY(form.exchange(true));
    QVERIFY(recorder.messages().empty());
    QCOMPARE(form.textValue, QStringLiteral("2.25"));
    QCOMPARE(form.comboValue, 2);
    QCOMPARE(form.checkValue, 1);
    QCOMPARE(form.kpValue, -1.0f);
    QCOMPARE(form.tdValue, 250);
    QCOMPARE(form.speedValue, 60000);
    QCOMPARE(form.accelValue, 123456u);
}

void CommonPiecesTest::textLimitIsSetAndCheckedAgain() {
    uitest::MessageRecorder recorder;
    Form form;
    form.exchange(false);
    QCOMPARE(form.text->maxLength(), 4);
    // Text set by the program bypasses the limit the user types against; collecting checks it.
    form.text->setMaxLength(32767);
    form.text->setText(QStringLiteral("12345"));
    QVERIFY(!form.exchange(true));
    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("“请填入不多于4个的字符。”")});
    QCOMPARE(form.textValue, QStringLiteral("1.5"));
}

void CommonPiecesTest::failedFieldStopsCollecting_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("float out of range") << "kp" << "12" << "“请填入一个在-1和10之间的数字。”";
    QTest::newRow("float empty") << "kp" << "" << "请键入一个数。";
    QTest::newRow("float text") << "kp" << "abc" << "请键入一个数。";
    QTest::newRow("integer fraction") << "td" << "1.5" << "请键入一个整数。";
    QTest::newRow("integer out of range") << "speed" << "60001" << "“请填入一个在0和60000之间的整数。”";
    QTest::newRow("integer below range") << "speed" << "-1" << "“请填入一个在0和60000之间的整数。”";
    QTest::newRow("unsigned negative") << "accel" << "-5" << "“请填入一个正整数。”";
}

// The failing field reports, takes the focus with its text selected, and nothing after it is
// collected: the members keep their values.
void CommonPiecesTest::failedFieldStopsCollecting() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, prompt);
    uitest::MessageRecorder recorder;
    Form form;
    form.exchange(false);
    form.accel->setText(QStringLiteral("77"));  // after every failing field in the order
    const std::map<QString, QLineEdit*> edits = {
        {"kp", form.kp}, {"td", form.td}, {"speed", form.speed}, {"accel", form.accel}};
    QLineEdit* edit = edits.at(field);
    edit->setText(typed);

    QVERIFY(!form.exchange(true));
    QCOMPARE(recorder.messages().size(), std::size_t{1});
    QCOMPARE(recorder.messages()[0].text, prompt);
    QCOMPARE(recorder.messages()[0].icon, ui::MessageIcon::Warning);
    QCOMPARE(form.window.focusWidget(), edit);
    QCOMPARE(edit->selectedText(), typed);
    if (field != "accel") QCOMPARE(form.accelValue, 0u);
}

void CommonPiecesTest::comboWithoutSelectionIsMinusOne() {
    Form form;
    form.comboValue = -1;
    form.exchange(false);
    QCOMPARE(form.combo->currentIndex(), -1);
    form.comboValue = 7;  // no such item: shown as no selection
    form.exchange(false);
    QCOMPARE(form.combo->currentIndex(), -1);
    form.exchange(true);
    QCOMPARE(form.comboValue, -1);
}

void CommonPiecesTest::messageBoxHasApplicationCaption() {
    uitest::MessageRecorder recorder;
    ui::messageBox(nullptr, QStringLiteral("功能暂不可用"));
    ui::messageBox(nullptr, std::string("公司名称:QOVA\r\n产品代码:TK3"));
    QCOMPARE(recorder.messages().size(), std::size_t{2});
    QCOMPARE(recorder.messages()[0].caption, QStringLiteral("QovaDrive"));
    QCOMPARE(recorder.messages()[0].icon, ui::MessageIcon::None);
    QCOMPARE(recorder.messages()[1].text, QStringLiteral("公司名称:QOVA\n产品代码:TK3"));
}

void CommonPiecesTest::messageBoxFunctionIsRestored() {
    uitest::MessageRecorder outer;
    {
        uitest::MessageRecorder inner;
        ui::messageBox(nullptr, QStringLiteral("inner"));
        QCOMPARE(inner.texts(), QStringList{QStringLiteral("inner")});
    }
    ui::messageBox(nullptr, QStringLiteral("outer"));
    QCOMPARE(outer.texts(), QStringList{QStringLiteral("outer")});
}

void CommonPiecesTest::coreTextLineBreaksBecomeNewlines() {
    QCOMPARE(ui::toDisplayText(" 0\r\n(0.0%)"), QStringLiteral(" 0\n(0.0%)"));
    QCOMPARE(ui::toDisplayText("内部温度:"), QStringLiteral("内部温度:"));
    QCOMPARE(ui::toDisplayText(""), QString());
}

// The watcher thread only queues the message; it appears on the user-interface thread, with the
// port's caption, once the event loop runs.
void CommonPiecesTest::watcherMessageReachesUiThread() {
    uitest::MessageRecorder recorder;
    {
        ui::ScopedCommMessageBox bridge;
        std::thread watcher([] { showCommMessage("Class CCommPort", "COM1 Call WINAPI SetCommMask Fail"); });
        watcher.join();
        QVERIFY(recorder.messages().empty());
        QTRY_COMPARE(recorder.messages().size(), std::size_t{1});
        QCOMPARE(recorder.messages()[0].caption, QStringLiteral("Class CCommPort"));
        QCOMPARE(recorder.messages()[0].text, QStringLiteral("COM1 Call WINAPI SetCommMask Fail"));
    }
    // Without the bridge the port writes to standard error again.
    showCommMessage("Class CCommPort", "to standard error");
    QTest::qWait(50);
    QCOMPARE(recorder.messages().size(), std::size_t{1});
}

void CommonPiecesTest::sliderLabels_data() {
    QTest::addColumn<unsigned>("mode");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    QTest::newRow("duty at start") << 0u << 0 << " 0\r\n(0.0%)";
    QTest::newRow("duty negative") << 0u << -500 << " -500\r\n(-50.0%)";
    QTest::newRow("current 0") << 1u << 0 << " 0\r\n(0.00A)";
    QTest::newRow("current 150") << 1u << 150 << " 150\r\n(1.50A)";
    QTest::newRow("commutations") << 2u << 120 << " 120\r\n 次/秒";
    QTest::newRow("rpm") << 3u << 120 << " 120\r\n RPM";
    QTest::newRow("unknown mode") << 4u << 120 << "";
}

void CommonPiecesTest::sliderLabels() {
    QFETCH(unsigned, mode);
    QFETCH(int, position);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(ui::speedSliderLabel(mode, position)), expected);
    QCOMPARE(QString::fromStdString(ui::lockPwmSliderLabel(999)), QStringLiteral(" 999\r\n(99.9%)"));
    QCOMPARE(QString::fromStdString(ui::lockPwmSliderLabel(255)), QStringLiteral(" 255\r\n(25.5%)"));
}

QOVA_UI_TEST_MAIN(CommonPiecesTest)
#include "test_common.moc"
