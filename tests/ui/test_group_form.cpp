// GroupForm: a configure sends back exactly the word a field was shown from when the person did
// not change the field, whatever an earlier configure took, sends a changed field by its kind's
// rule, and refuses what the register cannot hold without sending anything.
#include "driver/field_codec.h"
#include "support/message_recorder.h"
#include "support/ui_test_main.h"
#include "ui/common/data_exchange.h"
#include "ui/forms/field_refusal.h"
#include "ui/forms/group_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

namespace {

using ui::GroupForm;
using ui::GroupWords;

// The word of a field in the words a take gave, or none when it refused.
std::optional<std::uint16_t> takenWord(const GroupForm& form, const driver::FieldSpec& field, QWidget* window) {
    const std::optional<GroupWords> words = form.take(window);
    if (!words) return std::nullopt;
    return (*words)[field.word];
}

// The window's data exchange over the form: the members into the controls, or back; false when a
// collect refused a field.
bool exchanged(GroupForm& form, QWidget* window, bool collect) {
    ui::DataExchange dx(window, collect);
    form.exchange(dx);
    return dx.ok();
}

// What a binding kind shows for a word, and what it sends for a state other than the one shown.
using Bind = std::function<void(GroupForm&, QWidget* window, int& state)>;

Bind checkOf(void (GroupForm::*kind)(const driver::FieldSpec&, QAbstractButton*, int&)) {
    return [kind](GroupForm& form, QWidget* window, int& state) {
        (form.*kind)(driver::system_a::kLimitSwitches, new QCheckBox(window), state);
    };
}

}  // namespace

Q_DECLARE_METATYPE(Bind)

class TestGroupForm : public QObject {
    Q_OBJECT

private slots:
    void unchangedTextSendsTheWordItWasShownFrom() {
        QWidget window;
        QString value;
        GroupForm form(driver::kSafetyParams);
        form.text(driver::safety::kOverCurrent, new QLineEdit(&window), value);
        GroupWords read{};
        read[driver::safety::kOverCurrent.word] = 1234;  // shown with one decimal: "12.3"
        form.show(read.data());
        QCOMPARE(value, QStringLiteral("12.3"));

        QCOMPARE(takenWord(form, driver::safety::kOverCurrent, &window), std::uint16_t{1234});
        value = QStringLiteral("12.5");
        QCOMPARE(takenWord(form, driver::safety::kOverCurrent, &window), std::uint16_t{1250});
        // Typed back to what was shown: the word that was read, not the one configured since.
        value = QStringLiteral("12.3");
        QCOMPARE(takenWord(form, driver::safety::kOverCurrent, &window), std::uint16_t{1234});
    }

    void refusedTextSendsNothing() {
        uitest::MessageRecorder messages;
        QWidget window;
        auto* edit = new QLineEdit(&window);
        QString value;
        GroupForm form(driver::kSystemParamsA);
        form.text(driver::system_a::kRatedCurrent, edit, value);
        GroupWords read{};
        read[driver::system_a::kRatedCurrent.word] = 500;
        form.show(read.data());
        value = QStringLiteral("700");
        QCOMPARE(form.take(&window), std::nullopt);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("“请填入一个在0和655.35之间的数字。”")});
        QCOMPARE(messages.messages()[0].icon, ui::MessageIcon::Warning);
        value = QStringLiteral("5.00");
        QCOMPARE(takenWord(form, driver::system_a::kRatedCurrent, &window), std::uint16_t{500});
        QCOMPARE(ui::fieldRangePrompt(driver::system_a::kRatedCurrent),
                 QStringLiteral("“请填入一个在0和655.35之间的数字。”"));
        // A field without decimals takes whole numbers only, and its prompt says so.
        QCOMPARE(ui::fieldRangePrompt(driver::system_b::kSelfSpeedThreshold),
                 QStringLiteral("“请填入一个在0和65535之间的整数。”"));
    }

    void comboAndCheckKeepWordsTheyCannotShow() {
        QWidget window;
        auto* combo = new QComboBox(&window);
        combo->addItems({"低", "高", "下降沿", "上升沿"});
        int polarity = -1;
        int limit = 0;
        GroupForm form(driver::kSystemParamsA);
        form.index(driver::system_a::kSq1Polarity, combo, polarity);
        form.check(driver::system_a::kLimitSwitches, new QCheckBox(&window), limit);
        GroupWords read{};
        read[driver::system_a::kSq1Polarity.word] = 7;    // beyond the list: no selection
        read[driver::system_a::kLimitSwitches.word] = 3;  // neither 0 nor 1: shown unchecked
        form.show(read.data());
        QCOMPARE(polarity, 7);
        QCOMPARE(limit, 0);
        QVERIFY(exchanged(form, &window, false));
        QCOMPARE(combo->currentIndex(), -1);
        QVERIFY(exchanged(form, &window, true));
        QCOMPARE(polarity, -1);

        auto taken = [&](const driver::FieldSpec& field) { return (*form.take(&window))[field.word]; };
        QCOMPARE(taken(driver::system_a::kSq1Polarity), std::uint16_t{7});
        QCOMPARE(taken(driver::system_a::kLimitSwitches), std::uint16_t{3});

        polarity = 2;
        limit = 1;
        QCOMPARE(taken(driver::system_a::kSq1Polarity), std::uint16_t{2});
        QCOMPARE(taken(driver::system_a::kLimitSwitches), std::uint16_t{1});

        // Back to no selection and unchecked: the words as read again.
        polarity = -1;
        limit = 0;
        QCOMPARE(taken(driver::system_a::kSq1Polarity), std::uint16_t{7});
        QCOMPARE(taken(driver::system_a::kLimitSwitches), std::uint16_t{3});
    }

    void pairsComeBackWhole() {
        QWidget window;
        QString value;
        GroupForm form(driver::kSignalParams);
        form.text(driver::signal_params::kAnalogGain, new QLineEdit(&window), value);
        GroupWords read{};
        driver::wordsFromFloat(0.123456789f, read.data() + driver::signal_params::kAnalogGain.word);
        form.show(read.data());
        const QString shown = value;  // "%f": six decimals
        QCOMPARE(shown, QStringLiteral("0.123457"));
        value = QStringLiteral("1");
        QCOMPARE(driver::floatFromWords(form.take(&window)->data() + driver::signal_params::kAnalogGain.word), 1.0f);
        value = shown;
        QCOMPARE(driver::floatFromWords(form.take(&window)->data() + driver::signal_params::kAnalogGain.word),
                 0.123456789f);
    }

    // Each kind of check box: the state a word shows, the word itself back while the state is as
    // shown, and the word a changed state sends.
    void checkKindsShowAndSendByTheirRule_data() {
        QTest::addColumn<Bind>("bind");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("sentWhenChanged");
        QTest::newRow("checked at 1: 1") << checkOf(&GroupForm::check) << 1 << 1 << 0;
        QTest::newRow("checked at 1: 2") << checkOf(&GroupForm::check) << 2 << 0 << 1;
        QTest::newRow("non-zero: 2") << checkOf(&GroupForm::nonZeroCheck) << 2 << 1 << 0;
        QTest::newRow("non-zero: 0") << checkOf(&GroupForm::nonZeroCheck) << 0 << 0 << 1;
        QTest::newRow("inverted: 0") << checkOf(&GroupForm::invertedCheck) << 0 << 1 << 1;
        QTest::newRow("inverted: 5") << checkOf(&GroupForm::invertedCheck) << 5 << 0 << 0;
        QTest::newRow("bit 0: 3") << checkOf(&GroupForm::bit0Check) << 3 << 1 << 0;
        QTest::newRow("bit 0: 6") << checkOf(&GroupForm::bit0Check) << 6 << 0 << 1;
    }

    void checkKindsShowAndSendByTheirRule() {
        QFETCH(Bind, bind);
        QFETCH(int, word);
        QWidget window;
        int state = 0;
        GroupForm form(driver::kSystemParamsA);
        bind(form, &window, state);
        GroupWords read{};
        read[driver::system_a::kLimitSwitches.word] = static_cast<std::uint16_t>(word);
        form.show(read.data());
        QTEST(state, "shown");
        QCOMPARE(int{(*form.take(&window))[driver::system_a::kLimitSwitches.word]}, word);
        state = state != 0 ? 0 : 1;
        QTEST(int{(*form.take(&window))[driver::system_a::kLimitSwitches.word]}, "sentWhenChanged");
    }

    // An identifier shows "0x%02X" and takes hexadecimal with an "x" of either case, or decimal.
    void identifierTakesHexadecimalOrDecimal() {
        uitest::MessageRecorder messages;
        QWidget window;
        QString text;
        GroupForm form(driver::kCommParamsB);
        form.identifier(driver::comm_b::kNodeId, new QLineEdit(&window), text);
        GroupWords read{};
        read[driver::comm_b::kNodeId.word] = 0x0A;
        form.show(read.data());
        QCOMPARE(text, QStringLiteral("0x0A"));
        for (const auto& [typed, word] : {std::pair{"0x1f", 31}, std::pair{"0X1F", 31}, std::pair{"31", 31}}) {
            text = QString::fromLatin1(typed);
            QCOMPARE(int{*takenWord(form, driver::comm_b::kNodeId, &window)}, word);
        }
        text = QStringLiteral("-1");
        QCOMPARE(takenWord(form, driver::comm_b::kNodeId, &window), std::nullopt);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("“请填入一个在0和65535之间的整数。”")});
    }

    // The item of a list whose number is the value: the first item when none is; a selection
    // other than the one shown sends its item's number.
    void itemNumberFindsTheItemOfTheValue() {
        QWidget window;
        auto* combo = new QComboBox(&window);
        combo->addItems({"9600 ", "19200", "115200"});
        int item = -1;
        GroupForm form(driver::kCommParamsB);
        form.itemNumber(driver::comm_b::kRs485Baud, combo, item);
        GroupWords read{};
        driver::fieldFromInteger(driver::comm_b::kRs485Baud, 4800, read.data());
        form.show(read.data());
        QCOMPARE(item, 0);
        auto baud = [&] { return driver::fieldInteger(driver::comm_b::kRs485Baud, form.take(&window)->data()); };
        QCOMPARE(baud(), 4800);  // as read while "9600 " stays selected
        item = 2;
        QCOMPARE(baud(), 115200);
        driver::fieldFromInteger(driver::comm_b::kRs485Baud, 115200, read.data());
        form.show(read.data());
        QCOMPARE(item, 2);
        item = 0;
        QCOMPARE(baud(), 9600);
    }

    // A float shows six significant digits; left as shown it gives back the exact value.
    void numberLeftAsShownTakesBackTheExactValue() {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        float kp = 0.0F;
        GroupForm form(driver::kPidParamsA);
        form.floatNumber(driver::pid::kKp, edit, kp, -1, 10);
        GroupWords read{};
        driver::wordsFromFloat(0.1234567F, read.data() + driver::pid::kKp.word);
        form.show(read.data());
        QVERIFY(exchanged(form, &window, false));
        QCOMPARE(edit->text(), QStringLiteral("0.123457"));
        QVERIFY(exchanged(form, &window, true));
        QCOMPARE(kp, 0.1234567F);
        QCOMPARE(driver::floatFromWords(form.take(&window)->data() + driver::pid::kKp.word), 0.1234567F);
        edit->setText(QStringLiteral("0.5"));
        QVERIFY(exchanged(form, &window, true));
        QCOMPARE(driver::floatFromWords(form.take(&window)->data() + driver::pid::kKp.word), 0.5F);
    }

    // A text longer than a person may type, as a read showed it, passes its limit and goes back;
    // typed, it is refused.
    void textShownBeyondItsLimitPassesUnchanged() {
        uitest::MessageRecorder messages;
        QWidget window;
        auto* edit = new QLineEdit(&window);
        QString heartbeat;
        GroupForm form(driver::kCommParamsB);
        form.text(driver::comm_b::kHeartbeat, edit, heartbeat, 4);
        GroupWords read{};
        read[driver::comm_b::kHeartbeat.word] = 10000;
        form.show(read.data());
        QVERIFY(exchanged(form, &window, false));
        QCOMPARE(edit->text(), QStringLiteral("10000"));
        QVERIFY(exchanged(form, &window, true));
        QCOMPARE(int{*takenWord(form, driver::comm_b::kHeartbeat, &window)}, 10000);
        edit->setText(QStringLiteral("10001"));
        QVERIFY(!exchanged(form, &window, true));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("“请填入不多于4个的字符。”")});
    }

    // Words no field is bound to come from the words given (the signal image, zeros), the bound
    // ones from the form.
    void unboundWordsComeFromTheWordsGiven() {
        QWidget window;
        int ai3 = 0;
        GroupForm form(driver::kGpioB);
        form.nonZeroCheck(driver::gpio_b::kAi3Direction, new QCheckBox(&window), ai3);
        const GroupWords read{3, 9, 0x8000, 4};
        form.show(read.data());
        const GroupWords zeros{};
        const GroupWords sent = *form.take(&window, zeros);
        QCOMPARE(sent[0], std::uint16_t{3});
        QCOMPARE(sent[1], std::uint16_t{0});
        QCOMPARE(sent[2], std::uint16_t{0});
        QCOMPARE((*form.take(&window))[1], std::uint16_t{9});
    }
};

QOVA_UI_TEST_MAIN(TestGroupForm)
#include "test_group_form.moc"
