// FieldImage: a configure sends back exactly the word a field was shown from when the person did
// not change the field, whatever an earlier configure took, and refuses what the register cannot
// hold without touching the words.
#include "ui/common/field_image.h"

#include <QTest>

#include <array>

namespace {

using Words = std::array<std::uint16_t, driver::kMaxGroupWords>;

class TestFieldImage : public QObject {
    Q_OBJECT

private slots:
    void unchangedTextSendsTheWordItWasShownFrom() {
        ui::FieldImage image(driver::kSafetyParams);
        Words read{};
        read[driver::safety::kOverCurrent.word] = 1234;  // shown with one decimal: "12.3"
        image.set(read.data());
        QCOMPARE(image.showText(driver::safety::kOverCurrent), QStringLiteral("12.3"));

        QVERIFY(image.takeText(driver::safety::kOverCurrent, QStringLiteral("12.3")));
        QCOMPARE(image.words()[driver::safety::kOverCurrent.word], std::uint16_t{1234});
        QVERIFY(image.takeText(driver::safety::kOverCurrent, QStringLiteral("12.5")));
        QCOMPARE(image.words()[driver::safety::kOverCurrent.word], std::uint16_t{1250});
        // Typed back to what was shown: the word that was read, not the one configured since.
        QVERIFY(image.takeText(driver::safety::kOverCurrent, QStringLiteral("12.3")));
        QCOMPARE(image.words()[driver::safety::kOverCurrent.word], std::uint16_t{1234});
    }

    void refusedTextLeavesTheWordsAlone() {
        ui::FieldImage image(driver::kSystemParamsA);
        Words read{};
        read[driver::system_a::kRatedCurrent.word] = 500;
        image.set(read.data());
        image.showText(driver::system_a::kRatedCurrent);
        QVERIFY(!image.takeText(driver::system_a::kRatedCurrent, QStringLiteral("700")));
        QCOMPARE(image.words()[driver::system_a::kRatedCurrent.word], std::uint16_t{500});
        QCOMPARE(ui::fieldRangePrompt(driver::system_a::kRatedCurrent),
                 QStringLiteral("“请填入一个在0和655.35之间的数字。”"));
        // A field without decimals takes whole numbers only, and its prompt says so.
        QCOMPARE(ui::fieldRangePrompt(driver::system_b::kSelfSpeedThreshold),
                 QStringLiteral("“请填入一个在0和65535之间的整数。”"));
    }

    void comboAndCheckKeepWordsTheyCannotShow() {
        ui::FieldImage image(driver::kSystemParamsA);
        Words read{};
        read[driver::system_a::kSq1Polarity.word] = 7;    // beyond the list: no selection
        read[driver::system_a::kLimitSwitches.word] = 3;  // neither 0 nor 1: shown unchecked
        image.set(read.data());
        QCOMPARE(image.showIndex(driver::system_a::kSq1Polarity), 7);
        QCOMPARE(image.showCheck(driver::system_a::kLimitSwitches), 0);

        image.takeIndex(driver::system_a::kSq1Polarity, -1);
        image.takeCheck(driver::system_a::kLimitSwitches, 0);
        QCOMPARE(image.words()[driver::system_a::kSq1Polarity.word], std::uint16_t{7});
        QCOMPARE(image.words()[driver::system_a::kLimitSwitches.word], std::uint16_t{3});

        image.takeIndex(driver::system_a::kSq1Polarity, 2);
        image.takeCheck(driver::system_a::kLimitSwitches, 1);
        QCOMPARE(image.words()[driver::system_a::kSq1Polarity.word], std::uint16_t{2});
        QCOMPARE(image.words()[driver::system_a::kLimitSwitches.word], std::uint16_t{1});

        // Back to no selection and unchecked: the words as read again.
        image.takeIndex(driver::system_a::kSq1Polarity, -1);
        image.takeCheck(driver::system_a::kLimitSwitches, 0);
        QCOMPARE(image.words()[driver::system_a::kSq1Polarity.word], std::uint16_t{7});
        QCOMPARE(image.words()[driver::system_a::kLimitSwitches.word], std::uint16_t{3});
    }

    void pairsComeBackWhole() {
        ui::FieldImage image(driver::kSignalParams);
        Words read{};
        driver::wordsFromFloat(0.123456789f, read.data() + driver::signal_params::kAnalogGain.word);
        image.set(read.data());
        const QString shown = image.showText(driver::signal_params::kAnalogGain);  // "%f": six decimals
        QCOMPARE(shown, QStringLiteral("0.123457"));
        QVERIFY(image.takeText(driver::signal_params::kAnalogGain, QStringLiteral("1")));
        QVERIFY(image.takeText(driver::signal_params::kAnalogGain, shown));
        QCOMPARE(driver::floatFromWords(image.words() + driver::signal_params::kAnalogGain.word), 0.123456789f);
    }
};

}  // namespace

QTEST_GUILESS_MAIN(TestFieldImage)
#include "test_field_image.moc"
