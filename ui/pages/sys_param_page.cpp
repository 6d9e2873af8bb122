#include "ui/pages/sys_param_page.h"

#include "driver/modbus_master.h"
#include "ui/common/data_exchange.h"
#include "ui/main/demo_dlg.h"
#include "ui/pages/page_driver.h"
#include "ui_sys_param_page.h"

#include <algorithm>

namespace {

constexpr int kStallSecondsChars = 5;
constexpr int kAnalogRangeChars = 5;
constexpr int kSelfSpeedThresholdChars = 2;

}  // namespace

CSysParamPage::CSysParamPage(QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::CSysParamPage>()),
      m_blockA(driver::kSystemParamsA),
      m_blockB(driver::kSystemParamsB) {
    m_ui->setupUi(this);
    bindFields();
    exchange(false);
    connect(m_ui->sysReadButton, &QAbstractButton::clicked, this, &CSysParamPage::OnRead);
    connect(m_ui->sysConfigureButton, &QAbstractButton::clicked, this, &CSysParamPage::OnConfigure);
}

CSysParamPage::~CSysParamPage() = default;

void CSysParamPage::bindFields() {
    namespace a = driver::system_a;
    namespace b = driver::system_b;
    m_blockAFields.index(a::kSpeedControlMode, m_ui->speedModeCombo, m_speedMode);
    m_blockAFields.text(a::kRatedCurrent, m_ui->ratedCurrentEdit, m_ratedCurrent);
    m_blockAFields.text(a::kWorkingCurrent, m_ui->workCurrentEdit, m_workCurrent);
    m_blockAFields.text(a::kBrakeCurrent, m_ui->brakeCurrentEdit, m_brakeCurrent);
    m_blockAFields.text(a::kStallDelay, m_ui->stallSecondsEdit, m_stallSeconds, kStallSecondsChars);
    m_blockAFields.check(a::kLimitSwitches, m_ui->limitEnableCheck, m_limitEnable);
    m_blockAFields.index(a::kSq1Polarity, m_ui->sq1PolarityCombo, m_sq1Polarity);
    m_blockAFields.index(a::kSq2Polarity, m_ui->sq2PolarityCombo, m_sq2Polarity);
    m_blockAFields.text(a::kAccelerationBuffer, m_ui->accelBufferEdit, m_accelBuffer);
    m_blockAFields.text(a::kDecelerationBuffer, m_ui->decelBufferEdit, m_decelBuffer);
    m_blockBFields.text(b::kAnalogMin, m_ui->analogMinEdit, m_analogMin, kAnalogRangeChars);
    m_blockBFields.text(b::kAnalogMax, m_ui->analogMaxEdit, m_analogMax, kAnalogRangeChars);
    m_blockBFields.text(b::kSelfSpeedThreshold, m_ui->selfSpeedThresholdEdit, m_selfSpeedThreshold,
                        kSelfSpeedThresholdChars);
    m_blockBFields.check(b::kFourQuadrant, m_ui->fourQuadrantCheck, m_fourQuadrant);
}

bool CSysParamPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    m_blockAFields.exchange(dx);
    m_blockBFields.exchange(dx);
    return dx.ok();
}

// Block B is registers 0x0070..0x0073, words 8..11 of the signal block that starts at 0x0068; a
// later configure of the signal page sends what is stored here.
void CSysParamPage::storeBlockBInSignalImage(const std::uint16_t* blockB) const {
    auto& signalImage = ui::mainDialog().m_signalPage.m_signalImage;
    const unsigned offset = driver::kSystemParamsB.start - driver::kSignalParams.start;
    std::copy(blockB, blockB + driver::kSystemParamsB.count, signalImage.begin() + offset);
}

void CSysParamPage::OnRead() {
    if (!exchange(true)) return;
    CDemoDlg& mainDialog = ui::mainDialog();

    // Block B first. A driver without it answers exception 2: the page shows zeros then, but
    // they are not the driver's values and must not reach the signal page's image.
    ui::GroupWords blockB{};
    ModbusResult result = ui::master().readSystemParamsB(ui::slaveAddress(), blockB.data());
    if (result == 0) {
        storeBlockBInSignalImage(blockB.data());
    } else if (result == ui::kIllegalDataAddress) {
        blockB.fill(0);
    } else {
        return ui::showResult(this, result);
    }

    ui::GroupWords blockA{};
    result = ui::master().readSystemParamsA(ui::slaveAddress(), blockA.data());
    if (result != 0) return ui::showResult(this, result);

    std::copy_n(blockA.begin(), mainDialog.m_sysParamCache.size(), mainDialog.m_sysParamCache.begin());
    refreshSpeedSliderRange();
    m_blockB.set(blockB.data());
    m_blockBFields.show(m_blockB);
    m_blockA.set(blockA.data());
    m_blockAFields.show(m_blockA);
    exchange(false);
    mainDialog.enableMotorButtons(true);
    m_ui->sysConfigureButton->setEnabled(true);
}

void CSysParamPage::OnConfigure() {
    if (!exchange(true)) return;

    // Both blocks are checked before the first is written: a refused field sends nothing.
    ui::FieldImage blockB = m_blockB;
    if (!m_blockBFields.take(blockB, this)) return;
    ui::FieldImage blockA = m_blockA;
    if (!m_blockAFields.take(blockA, this)) return;
    // The driver keeps the acceleration buffer a second time in word 9.
    std::uint16_t* wordsA = blockA.words();
    wordsA[driver::system_a::kAccelerationBufferCopy.word] = wordsA[driver::system_a::kAccelerationBuffer.word];

    ModbusResult result = ui::master().writeSystemParamsB(ui::slaveAddress(), blockB.words());
    if (result == 0) storeBlockBInSignalImage(blockB.words());
    // A driver without block B still takes block A; its result is the one reported.
    if (result == 0 || result == ui::kIllegalDataAddress) {
        result = ui::master().writeSystemParamsA(ui::slaveAddress(), wordsA);
        if (result == 0) {
            CDemoDlg& mainDialog = ui::mainDialog();
            std::copy_n(wordsA, mainDialog.m_sysParamCache.size(), mainDialog.m_sysParamCache.begin());
            refreshSpeedSliderRange();
        }
    }
    ui::showResult(this, result);
}
