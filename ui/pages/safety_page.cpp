/*
 * Binds each of the fourteen safety controls to a member and to a field of one register-group
 * form, then moves values between controls, members and that form. The constructor binds the
 * fields before it registers the buttons and shows the members, so the first display already goes
 * through the form. A read runs as a session job; on success it redisplays the block and makes
 * "配置" usable. A configure first collects and validates every control, and it sends nothing if any
 * field is refused.
 */
#include "ui/pages/safety_page.h"

#include "driver/register_fields.h"
#include "ui/common/data_exchange.h"
#include "ui/forms/form_jobs.h"
#include "ui/session/driver_session.h"
#include "ui/session/line_buttons.h"
#include "ui_safety_page.h"

#include <optional>

namespace {

// Characters a person may type in each field.
constexpr int kThresholdChars = 5;
constexpr int kPullDownChars = 4;
constexpr int kGainChars = 6;
constexpr int kOffsetChars = 4;

}  // namespace

CSafetyPage::CSafetyPage(ui::DriverSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_ui(std::make_unique<Ui::CSafetyPage>()),
      m_lineButtons(new ui::LineButtons(session, this)),
      m_form(driver::kSafetyParams) {
    // setupUi must run before bindFields, because the bindings take the controls it creates.
    m_ui->setupUi(this);
    bindFields();
    m_lineButtons->add(m_ui->safetyReadButton);
    // "配置" starts unusable; the success handler of OnRead makes it usable.
    m_lineButtons->add(m_ui->safetyConfigureButton, false);
    connect(m_ui->safetyReadButton, &QPushButton::clicked, this, &CSafetyPage::OnRead);
    connect(m_ui->safetyConfigureButton, &QPushButton::clicked, this, &CSafetyPage::OnConfigure);
    // Shows the members' starting values: empty texts and unchecked boxes.
    exchange(false);
}

CSafetyPage::~CSafetyPage() = default;

// The texts in the order of the form, then the three switches.
void CSafetyPage::bindFields() {
    namespace safety = driver::safety;
    m_form.text(safety::kOverTemperature, m_ui->overTempOffEdit, m_overTempOff, kThresholdChars);
    m_form.text(safety::kOverTemperatureLimit, m_ui->overTempLimitEdit, m_overTempLimit, kThresholdChars);
    m_form.text(safety::kOverVoltage, m_ui->overVoltageOffEdit, m_overVoltageOff, kThresholdChars);
    m_form.text(safety::kUnderVoltage, m_ui->underVoltageOffEdit, m_underVoltageOff, kThresholdChars);
    m_form.text(safety::kOverCurrent, m_ui->overCurrentOffEdit, m_overCurrentOff, kThresholdChars);
    m_form.text(safety::kOverVoltagePulldown, m_ui->pullDownVoltageEdit, m_pullDownVoltage, kPullDownChars);
    m_form.text(safety::kTemperatureK, m_ui->tempGainEdit, m_tempGain, kGainChars);
    m_form.text(safety::kTemperatureB, m_ui->tempOffsetEdit, m_tempOffset, kOffsetChars);
    m_form.text(safety::kVoltageK, m_ui->voltGainEdit, m_voltGain, kGainChars);
    m_form.text(safety::kVoltageB, m_ui->voltOffsetEdit, m_voltOffset, kOffsetChars);
    m_form.text(safety::kMaxOutputPwm, m_ui->maxOutputPwmEdit, m_maxPwm, kThresholdChars);
    m_form.check(safety::kDisableAlarm, m_ui->disableAlarmCheck, m_disableAlarm);
    m_form.check(safety::kDynamicCurrentPid, m_ui->pidDynamicCheck, m_pidDynamic);
    m_form.check(safety::kClearOverTemperature, m_ui->clearOverheatAlarmCheck, m_clearOverheatAlarm);
}

// One DataExchange spans the whole form, so ok() is false when any of the fourteen fields fails.
bool CSafetyPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    m_form.exchange(dx);
    return dx.ok();
}

void CSafetyPage::OnRead() {
    // The read takes nothing from the controls, so it runs even while a field holds text that
    // would not validate.
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        return ui::readFormsJob(m_session, this, {{&m_form}}, [this](const std::vector<ui::GroupRead>&) {
            exchange(false);
            m_lineButtons->setUsable(m_ui->safetyConfigureButton);
        });
    });
}

// Every configure starts again from the block as read, so a field that shows the text it was
// shown from sends back that word, even after an earlier configure sent another one.
void CSafetyPage::OnConfigure() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        // An empty optional starts no job, so a refused field sends nothing to the driver.
        if (!exchange(true)) return std::nullopt;
        return ui::configureFormsJob(m_session, this, {&m_form});
    });
}
