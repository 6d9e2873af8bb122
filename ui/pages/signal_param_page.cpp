#include "ui/pages/signal_param_page.h"

#include "ui/common/data_exchange.h"
#include "ui/forms/form_jobs.h"
#include "ui/session/driver_session.h"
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
      m_form(driver::kSignalParams) {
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
    m_form.index(s::kInputSignalType, m_ui->inputTypeCombo, m_inputType);
    m_form.text(s::kInputDeadband, m_ui->ignoreBelowEdit, m_ignoreBelow);
    m_form.text(s::kPotMin, m_ui->potMinEdit, m_potMin);
    m_form.text(s::kPotMax, m_ui->potMaxEdit, m_potMax);
    m_form.text(s::kAnalogGain, m_ui->analogGainEdit, m_analogGain);
    m_form.text(s::kAnalogOffset, m_ui->analogOffsetEdit, m_analogOffset);
    m_form.index(s::kDigitalSignalType, m_ui->digitalTypeCombo, m_digitalType);
    m_form.index(s::kDigitalPolarity, m_ui->digitalPolarityCombo, m_digitalPolarity);
    m_form.text(s::kLogicThreshold, m_ui->logicThresholdEdit, m_logicThreshold);
    m_form.text(s::kPulseMultiplier, m_ui->pulseRateEdit, m_pulseRate);
    m_form.index(s::kFeedbackDevice, m_ui->feedbackDeviceCombo, m_feedbackDevice);
    m_form.text(s::kPulsesPerRevolution, m_ui->pulsesPerRevEdit, m_pulsesPerRev);
    m_form.text(s::kFeedbackVoltageRatio, m_ui->feedbackRatioEdit, m_feedbackRatio);
    m_form.text(s::kMaxSpeed, m_ui->maxSpeedEdit, m_maxSpeed);
    m_form.index(s::kVoOutputType, m_ui->voOutputCombo, m_voOutput);
    m_form.check(s::kAlwaysMeasureSpeed, m_ui->alwaysMeasureSpeedCheck, m_alwaysMeasureSpeed);
}

bool CSignalParamPage::exchange(bool collect) {
    // Showing a read is no change of the input type by a person.
    const QSignalBlocker blocker(collect ? nullptr : m_ui->inputTypeCombo);
    ui::DataExchange dx(this, collect);
    m_form.exchange(dx);
    return dx.ok();
}

// A successful read or configure reads the set-point's limit again.
void CSignalParamPage::OnRead() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        return ui::readFormsJob(
            m_session, this, {{&m_form}},
            [this](const std::vector<ui::GroupRead>& read) {
                std::copy_n(read[0].words.begin(), ui::kSignalImageWords, m_session.shared().signalImage.begin());
                exchange(false);
                m_lineButtons->setUsable(m_ui->signalConfigureButton);
            },
            ui::AfterSuccess::RefreshSpeedLimit);
    });
}

// The configure leaves the shared image as it is.
void CSignalParamPage::OnConfigure() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        if (!exchange(true)) return std::nullopt;
        // Words the page does not show (8..11, the system page's block B) go as the image holds them.
        ui::GroupWords image{};
        const ui::SignalImage& shared = m_session.shared().signalImage;
        std::copy(shared.begin(), shared.end(), image.begin());
        const std::optional<ui::GroupWords> words = m_form.take(this, image);
        if (!words) return std::nullopt;
        return ui::writeGroupsJob(m_session, this, {{&driver::kSignalParams, *words}},
                                  ui::AfterSuccess::RefreshSpeedLimit);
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
