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

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <optional>
#include <thread>

// Registering these optional types lets QTest::addColumn and QFETCH carry them in data rows.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<std::int32_t>)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

namespace {

// A small form with one field of each kind, as a page would have.
struct Form {
    // Every field is a child of window, so the window deletes them. window is declared first, so
    // it exists before the fields are given it as their parent.
    QWidget window;
    QLineEdit* text = new QLineEdit(&window);
    QComboBox* combo = new QComboBox(&window);
    QCheckBox* check = new QCheckBox(&window);
    QLineEdit* kp = new QLineEdit(&window);
    QLineEdit* td = new QLineEdit(&window);
    QLineEdit* speed = new QLineEdit(&window);
    QLineEdit* accel = new QLineEdit(&window);

    // These members are exchanged with the fields. Their starting values are what the first
    // exchange(false) shows.
    QString textValue = QStringLiteral("1.5");
    // -1 means no item is chosen.
    int comboValue = -1;
    int checkValue = 0;
    float kpValue = 0.02f;
    std::int32_t tdValue = 1;
    std::int32_t speedValue = 0;
    std::uint32_t accelValue = 0;

    // The three items make indices 0 to 2 valid. Index 7 is used in
    // comboWithoutSelectionIsMinusOne as an index with no item.
    Form() {
        combo->addItems({QStringLiteral("自保方式"), QStringLiteral("点动方式"), QStringLiteral("电平方式")});
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* field : std::initializer_list<QWidget*>{text, combo, check, kp, td, speed, accel})
            layout->addWidget(field);
    }
    // With collect false, the members are shown in the fields; with true, the fields are read into
    // the members. The calls run in this order, and a field that fails stops every later field, as
    // failedFieldStopsCollecting shows. The limits here are 4 characters for text, -1 to 10 for kp
    // and 0 to 60000 for speed, while td and accel have no range. ok() reports whether every step
    // succeeded.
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

// One text field of two characters at most, as a page's threshold field.
struct ShortField {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    QString value;

    bool exchange(bool collect) {
        ui::DataExchange dx(&window, collect);
        // The limit of 2 is set as the field's typing limit when shown and is checked again when
        // collecting.
        dx.text(edit, value, 2);
        return dx.ok();
    }
};

// Two exclusive choices shown from one member, each with a handler of the person's choice.
struct Choice {
    QWidget window;
    QRadioButton* first = new QRadioButton(QStringLiteral("first"), &window);
    QRadioButton* second = new QRadioButton(QStringLiteral("second"), &window);
    // A value of 1 means the button is checked. The starting values check the first choice.
    int firstValue = 1;
    int secondValue = 0;

    bool exchange(bool collect) {
        ui::DataExchange dx(&window, collect);
        dx.checkState(first, firstValue);
        dx.checkState(second, secondValue);
        return dx.ok();
    }
};

}  // namespace

// Tests the number parsers, DataExchange in both directions, the message box function and its
// recorder, the bridge from the port's watcher thread, the display text conversion and the slider
// labels.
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
    void longerValueIsShownWholeAndRefusedOnCollecting();
    void typingStopsAtTheLimit_data();
    void typingStopsAtTheLimit();
    void showingRunsNoHandler();
    void showingAChoiceRunsNoHandlerOfTheOthers_data();
    void showingAChoiceRunsNoHandlerOfTheOthers();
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

// Blanks around the number, a plus sign and an exponent are accepted. A decimal comma, two signs,
// inf, nan, and 1e39, which is beyond the largest float, are refused.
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

// 2147483647 is the largest int32 and is accepted, while one more is refused. Fractions and
// hexadecimal are refused.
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

// 4294967295 is the largest uint32 and is accepted. A minus sign is refused, not wrapped.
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
    // Floats are shown with six significant digits: 0.1234567 reads "0.123457".
    QCOMPARE(form.kp->text(), QStringLiteral("0.123457"));
    QCOMPARE(form.td->text(), QStringLiteral("-7"));
    // The unsigned value is shown whole, not as a negative int32.
    QCOMPARE(form.accel->text(), QStringLiteral("4000000000"));
    form.kpValue = 0.02f;
    form.exchange(false);
    // Trailing digits are not padded, so 0.02f reads "0.02".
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
    // An empty recorder means collecting raised no warning box.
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
    // Showing the text sets the field's maximum length to the limit passed to dx.text.
    QCOMPARE(form.text->maxLength(), 4);
    // Text set by the program bypasses the limit the user types against; collecting checks it.
    form.text->setMaxLength(32767);
    form.text->setText(QStringLiteral("12345"));
    // Five characters exceed the limit of 4, so collecting fails with a warning and the member
    // keeps "1.5".
    QVERIFY(!form.exchange(true));
    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("“请填入不多于4个的字符。”")});
    QCOMPARE(form.textValue, QStringLiteral("1.5"));
}

// A value the program shows stays whole even where it is longer than what a person may type: a
// threshold of 100 in a two-character field reads 100, not 10, and is never written back as 10.
void CommonPiecesTest::longerValueIsShownWholeAndRefusedOnCollecting() {
    uitest::MessageRecorder recorder;
    ShortField field;
    field.value = QStringLiteral("100");
    // Showing a value longer than the limit succeeds without a warning and does not cut it.
    QVERIFY(field.exchange(false));
    QCOMPARE(field.edit->text(), QStringLiteral("100"));
    QVERIFY(recorder.messages().empty());

    QVERIFY(!field.exchange(true));
    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("“请填入不多于2个的字符。”")});
    QCOMPARE(field.value, QStringLiteral("100"));
    // The refused text is left selected so the person can retype it.
    QCOMPARE(field.edit->selectedText(), QStringLiteral("100"));

    // A shorter value shown later is shown as it is, and a fitting one is taken.
    field.value = QStringLiteral("7");
    QVERIFY(field.exchange(false));
    QCOMPARE(field.edit->text(), QStringLiteral("7"));
    QVERIFY(field.exchange(true));
    QCOMPARE(field.value, QStringLiteral("7"));
}

void CommonPiecesTest::typingStopsAtTheLimit_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");  // '\b' is Backspace
    QTest::addColumn<QString>("expected");
    // The typing limit is 2. Typing into an empty field keeps "12" and drops the rest. With "100"
    // already shown, a typed 5 is blocked, Backspace gives "10" and then 5 is blocked, and two
    // Backspaces give "1", so 5 makes "15" and 6 is blocked.
    QTest::newRow("empty field") << "" << "12345" << "12";
    QTest::newRow("shown value longer than the limit") << "100" << "5" << "100";
    QTest::newRow("shortened to the limit") << "100" << "\b5" << "10";
    QTest::newRow("shortened below the limit") << "100" << "\b\b56" << "15";
}

void CommonPiecesTest::typingStopsAtTheLimit() {
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    ShortField field;
    field.value = shown;
    field.exchange(false);
    // The cursor is put at the end so Backspace removes the last character and typed keys append.
    field.edit->setCursorPosition(static_cast<int>(shown.size()));
    for (QChar key : typed) {
        if (key == QLatin1Char('\b'))
            QTest::keyClick(field.edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(field.edit, QString(key));
    }
    QCOMPARE(field.edit->text(), expected);
}

// Showing values never runs a handler of a person's change. The handlers here collect every field,
// as the windows' handlers do: run in the middle of showing, they would take the controls not yet
// shown back into their members, and the form would show the old values.
void CommonPiecesTest::showingRunsNoHandler() {
    uitest::MessageRecorder recorder;
    Form form;
    form.exchange(false);
    int handled = 0;
    // A handler counts its runs and then collects every field, as a window's handler would.
    auto collectAll = [&form, &handled] {
        ++handled;
        form.exchange(true);
    };
    // The window is the context object, so these connections end when the window is destroyed.
    connect(form.text, &QLineEdit::textChanged, &form.window, collectAll);
    connect(form.combo, &QComboBox::currentIndexChanged, &form.window, collectAll);
    connect(form.check, &QCheckBox::toggled, &form.window, collectAll);
    connect(form.td, &QLineEdit::textChanged, &form.window, collectAll);

    form.textValue = QStringLiteral("7.5");
    form.comboValue = 2;
    form.checkValue = 1;
    form.kpValue = 0.5f;
    form.tdValue = 42;
    form.speedValue = 1200;
    form.accelValue = 9;
    QVERIFY(form.exchange(false));
    QCOMPARE(handled, 0);
    QCOMPARE(form.text->text(), QStringLiteral("7.5"));
    QCOMPARE(form.combo->currentIndex(), 2);
    QVERIFY(form.check->isChecked());
    QCOMPARE(form.kp->text(), QStringLiteral("0.5"));
    QCOMPARE(form.td->text(), QStringLiteral("42"));
    QCOMPARE(form.speed->text(), QStringLiteral("1200"));
    QCOMPARE(form.accel->text(), QStringLiteral("9"));
    // The members still hold the new values, which shows no handler collected the fields in the
    // middle of showing.
    QCOMPARE(form.tdValue, 42);
    QCOMPARE(form.checkValue, 1);

    // The person's own changes still reach the handlers, by keyboard as by mouse.
    form.check->click();
    QCOMPARE(handled, 1);
    QCOMPARE(form.checkValue, 0);
    // The cursor is at the end, so typing "0" after "42" gives "420", which the handler collects.
    QTest::keyClicks(form.td, QStringLiteral("0"));
    QCOMPARE(handled, 2);
    QCOMPARE(form.tdValue, 420);
    QVERIFY(recorder.messages().empty());
}

// The rows cover radio buttons that are exclusive only as siblings, and the same buttons in an
// exclusive QButtonGroup.
void CommonPiecesTest::showingAChoiceRunsNoHandlerOfTheOthers_data() {
    QTest::addColumn<bool>("inGroup");
    QTest::newRow("auto-exclusive siblings") << false;
    QTest::newRow("exclusive button group") << true;
}

// Checking one choice unchecks the other, whose signal comes from another widget than the one
// shown; the group's own signals come from the group.
void CommonPiecesTest::showingAChoiceRunsNoHandlerOfTheOthers() {
    QFETCH(bool, inGroup);
    Choice choice;
    QButtonGroup group;
    if (inGroup) {
        group.addButton(choice.first);
        group.addButton(choice.second);
    }
    choice.exchange(false);
    QVERIFY(choice.first->isChecked());
    // The spies are made after the first showing, so they count only later signals.
    QSignalSpy firstToggled(choice.first, &QAbstractButton::toggled);
    QSignalSpy secondToggled(choice.second, &QAbstractButton::toggled);
    QSignalSpy groupToggled(&group, &QButtonGroup::buttonToggled);

    choice.firstValue = 0;
    choice.secondValue = 1;
    QVERIFY(choice.exchange(false));
    QVERIFY(!choice.first->isChecked());
    QVERIFY(choice.second->isChecked());
    QCOMPARE(firstToggled.count(), 0);
    QCOMPARE(secondToggled.count(), 0);
    QCOMPARE(groupToggled.count(), 0);

    choice.first->click();  // a person's choice is heard
    QCOMPARE(firstToggled.count(), 1);
    // Clicking the first button also unchecks the second, so both buttons signal once.
    QCOMPARE(secondToggled.count(), 1);
}

// Each row names the field to fill, the text typed into it and the warning expected. Range
// warnings name the bounds, and parse failures have their own prompt.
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
    // accel is last in exchange's order. It is given a new value so that a failure in an earlier
    // field can be seen leaving accelValue at 0.
    form.accel->setText(QStringLiteral("77"));  // after every failing field in the order
    // The map links each row's field name to its widget.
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
    // When accel itself is the failing field, its member is not checked here.
    if (field != "accel") QCOMPARE(form.accelValue, 0u);
}

void CommonPiecesTest::comboWithoutSelectionIsMinusOne() {
    Form form;
    form.comboValue = -1;
    form.exchange(false);
    QCOMPARE(form.combo->currentIndex(), -1);
    // Index 7 names no item, so the combo shows no selection. Collecting then stores -1, not 7.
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
    // Without an icon argument, the box has no icon.
    QCOMPARE(recorder.messages()[0].icon, ui::MessageIcon::None);
    QCOMPARE(recorder.messages()[1].text, QStringLiteral("公司名称:QOVA\n产品代码:TK3"));
}

// Recorders nest: an inner one takes the messages while it lives, and the outer one gets them
// again after it is destroyed.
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
    // Each "\r\n" becomes "\n", text without line breaks passes through unchanged, and an empty
    // input gives an empty QString.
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
        // The message is sent from a separate std::thread, as the port's watcher would send it.
        std::thread watcher([] { showCommMessage("Class CCommPort", "COM1 Call WINAPI SetCommMask Fail"); });
        watcher.join();
        // Right after join nothing has been recorded, because the message waits in the queue for
        // the event loop.
        QVERIFY(recorder.messages().empty());
        // QTRY_COMPARE runs the event loop while it waits for the queued message to be delivered.
        QTRY_COMPARE(recorder.messages().size(), std::size_t{1});
        QCOMPARE(recorder.messages()[0].caption, QStringLiteral("Class CCommPort"));
        QCOMPARE(recorder.messages()[0].text, QStringLiteral("COM1 Call WINAPI SetCommMask Fail"));
    }
    // Without the bridge the port writes to standard error again.
    showCommMessage("Class CCommPort", "to standard error");
    // The short wait lets queued events run, which shows nothing new reaches a box.
    QTest::qWait(50);
    QCOMPARE(recorder.messages().size(), std::size_t{1});
}

// In mode 0 the position is in tenths of a percent, so -500 reads -50.0%. In mode 1 it is in
// hundredths of an ampere, so 150 reads 1.50A. Modes 2 and 3 add a unit line, and mode 4 gives an
// empty label. Each label begins with a space and its two lines are joined by "\r\n".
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
    // The lock PWM label also uses tenths of a percent: 999 reads 99.9% and 255 reads 25.5%.
    QCOMPARE(QString::fromStdString(ui::lockPwmSliderLabel(999)), QStringLiteral(" 999\r\n(99.9%)"));
    QCOMPARE(QString::fromStdString(ui::lockPwmSliderLabel(255)), QStringLiteral(" 255\r\n(25.5%)"));
}

QOVA_UI_TEST_MAIN(CommonPiecesTest)
#include "test_common.moc"
