#include "ui/pages/signal_param_page.h"

#include "ui/common/data_exchange.h"
#include "ui/session/driver_session.h"
#include "ui/session/group_jobs.h"
#include "ui/session/line_buttons.h"
#include "ui_signal_param_page.h"

#include <QSignalBlocker>

#include <optional>

namespace {

// Items of "输入信号类型": the pulse inputs need a digital signal level, the others none.
constexpr int kPwmInput = 2;
constexpr int kFrequencyInput = 3;
// Items of "数字信号类型".
constexpr int kSwitchContact = 0;  // "开关量"
constexpr int kLevel3V3 = 1;       // "0/3.3V"

bool isPulseInput(int inputType) { return inputType == kPwmInput || inputType == kFrequencyInput; }

// Below PWM: 电位器, 模拟量, or no selection.
bool isLevelInput(int inputType) { return inputType < kPwmInput; }

}  // namespace

CSignalParamPage::CSignalParamPage(ui::DriverSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_ui(std::make_unique<Ui::CSignalParamPage>()),
      m_lineButtons(new ui::LineButtons(session, this)),
      m_shown(driver::kSignalParams) {
    m_ui->setupUi(this);
    m_digitalTypeCombo = m_ui->digitalTypeCombo;
    bindFields();
    exchange(false);
    m_lineButtons->add(m_ui->signalReadButton);
    m_lineButtons->add(m_ui->signalConfigureButton, false);
    connect(m_ui->signalReadButton, &QAbstractButton::clicked, this, &CSignalParamPage::OnRead);
    connect(m_ui->signalConfigureButton, &QAbstractButton::clicked, this, &CSignalParamPage::OnConfigure);
    // A person's change only: the page's own redisplay blocks the combo's signals.
    connect(m_ui->inputTypeCombo, &QComboBox::currentIndexChanged, this, &CSignalParamPage::OnInputTypeChange);
}

CSignalParamPage::~CSignalParamPage() = default;

void CSignalParamPage::bindFields() {
    namespace s = driver::signal_params;
    m_fields.index(s::kInputSignalType, m_ui->inputTypeCombo, m_inputType);
    m_fields.text(s::kInputDeadband, m_ui->ignoreBelowEdit, m_ignoreBelow);
    m_fields.text(s::kPotMin, m_ui->potMinEdit, m_potMin);
    m_fields.text(s::kPotMax, m_ui->potMaxEdit, m_potMax);
    m_fields.text(s::kAnalogGain, m_ui->analogGainEdit, m_analogGain);
    m_fields.text(s::kAnalogOffset, m_ui->analogOffsetEdit, m_analogOffset);
    m_fields.index(s::kDigitalSignalType, m_ui->digitalTypeCombo, m_digitalType);
    m_fields.index(s::kDigitalPolarity, m_ui->digitalPolarityCombo, m_digitalPolarity);
    m_fields.text(s::kLogicThreshold, m_ui->logicThresholdEdit, m_logicThreshold);
    m_fields.text(s::kPulseMultiplier, m_ui->pulseRateEdit, m_pulseRate);
    m_fields.index(s::kFeedbackDevice, m_ui->feedbackDeviceCombo, m_feedbackDevice);
    m_fields.text(s::kPulsesPerRevolution, m_ui->pulsesPerRevEdit, m_pulsesPerRev);
    m_fields.text(s::kFeedbackVoltageRatio, m_ui->feedbackRatioEdit, m_feedbackRatio);
    m_fields.text(s::kMaxSpeed, m_ui->maxSpeedEdit, m_maxSpeed);
    m_fields.index(s::kVoOutputType, m_ui->voOutputCombo, m_voOutput);
    m_fields.check(s::kAlwaysMeasureSpeed, m_ui->alwaysMeasureSpeedCheck, m_alwaysMeasureSpeed);
}

bool CSignalParamPage::exchange(bool collect) {
    // Showing a read is no change of the input type by a person.
    const QSignalBlocker blocker(collect ? nullptr : m_ui->inputTypeCombo);
    ui::DataExchange dx(this, collect);
    m_fields.exchange(dx);
    return dx.ok();
}

// A successful read or configure reads the set-point's limit again.
void CSignalParamPage::OnRead() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        return ui::readGroupJob(
            m_session, this, driver::kSignalParams, [this](const ui::GroupWords& words) { showRead(words); },
            ui::AfterSuccess::RefreshSpeedLimit);
    });
}

void CSignalParamPage::showRead(const ui::GroupWords& words) {
    std::copy_n(words.begin(), ui::kSignalImageWords, m_session.shared().signalImage.begin());
    m_shown.set(words.data());
    m_fields.show(m_shown);
    exchange(false);
    m_lineButtons->setUsable(m_ui->signalConfigureButton);
}

// The configure leaves the shared image as it is.
void CSignalParamPage::OnConfigure() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        // Words the page does not show (8..11, the system page's block B) go as the image holds them.
        ui::GroupWords words{};
        const ui::SignalImage& image = m_session.shared().signalImage;
        std::copy(image.begin(), image.end(), words.begin());
        if (!exchange(true)) return std::nullopt;
        ui::FieldImage taken = m_shown;
        if (!m_fields.take(taken, this)) return std::nullopt;
        m_fields.copyWords(taken.words(), words.data());
        return ui::writeGroupJob(m_session, this, driver::kSignalParams, words, ui::AfterSuccess::RefreshSpeedLimit);
    });
}

// Keeps the digital signal type consistent with the input type: a pulse input needs a signal
// level, a potentiometer or analogue input has none. Only the combo box changes; the value
// follows at the next collect.
void CSignalParamPage::OnInputTypeChange() {
    const int previous = m_inputType;
    exchange(true);
    if (isPulseInput(m_inputType) && isLevelInput(previous) && m_digitalType == kSwitchContact)
        m_digitalTypeCombo->setCurrentIndex(kLevel3V3);
    else if (isLevelInput(m_inputType) && isPulseInput(previous) && m_digitalType > kSwitchContact)
        m_digitalTypeCombo->setCurrentIndex(kSwitchContact);
}
