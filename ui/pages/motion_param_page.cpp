/*
 * The motion-parameter tab: the own PID set, the external PID set, the preset-speed group and the
 * motion group, each bound to page members and read or configured over the session's line. Reads
 * go through readGroups, which makes that group's configure button usable and redisplays the whole
 * page; configures go through configure, which first collects every field of the page and sends
 * nothing if one fails. The maximum feedback frequency is bound into the session's shared state,
 * and motion reads and configures pass RefreshSpeedLimit as their after-success step.
 */
#include "ui/pages/motion_param_page.h"

#include "driver/register_fields.h"
#include "ui/common/data_exchange.h"
#include "ui/forms/form_jobs.h"
#include "ui/session/driver_session.h"
#include "ui/session/line_buttons.h"
#include "ui_motion_param_page.h"

#include <optional>

namespace {

// The own PID set's gains are bound with the range -1..10; the external set's gains are bound with
// no range given here.
constexpr double kSelfPidMin = -1;
constexpr double kSelfPidMax = 10;
// Both preset speeds are bound with the range 0..60000.
constexpr std::int32_t kPresetSpeedMin = 0;
constexpr std::int32_t kPresetSpeedMax = 60000;
// The character limit of the two overload texts.
constexpr int kOverloadChars = 4;

}  // namespace

CMotionParamPage::CMotionParamPage(ui::DriverSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_ui(std::make_unique<Ui::CMotionParamPage>()),
      m_lineButtons(new ui::LineButtons(session, this)),
      m_pidSelf(driver::kPidParamsA),
      m_pidExternal(driver::kPidParamsB),
      m_preset(driver::kPresetSpeed),
      m_motion(driver::kMotionParams) {
    // The widgets exist only after setupUi, so binding them and the first display with
    // exchange(false) must follow it.
    m_ui->setupUi(this);
    bindFields();
    exchange(false);
    connectButtons();
}

// Defaulted here, where the generated Ui::CMotionParamPage is a complete type, so the unique_ptr
// can delete it.
CMotionParamPage::~CMotionParamPage() = default;

void CMotionParamPage::bindFields() {
    namespace pid = driver::pid;
    namespace preset = driver::preset;
    namespace motion = driver::motion;
    m_pidSelf.floatNumber(pid::kKp, m_ui->selfKpEdit, m_selfKp, kSelfPidMin, kSelfPidMax);
    m_pidSelf.floatNumber(pid::kKi, m_ui->selfKiEdit, m_selfKi, kSelfPidMin, kSelfPidMax);
    m_pidSelf.floatNumber(pid::kKd, m_ui->selfKdEdit, m_selfKd, kSelfPidMin, kSelfPidMax);
    m_pidSelf.integer(pid::kTd, m_ui->selfTdEdit, m_selfTd);
    m_pidExternal.floatNumber(pid::kKp, m_ui->extKpEdit, m_extKp);
    m_pidExternal.floatNumber(pid::kKi, m_ui->extKiEdit, m_extKi);
    m_pidExternal.floatNumber(pid::kKd, m_ui->extKdEdit, m_extKd);
    m_pidExternal.integer(pid::kTd, m_ui->extTdEdit, m_extTd);
    m_preset.index(preset::kMode, m_ui->presetModeCombo, m_presetMode);
    m_preset.index(preset::kTrigger, m_ui->triggerModeCombo, m_triggerMode);
    m_preset.integer(preset::kForwardSpeed, m_ui->forwardSpeedEdit, m_forwardSpeed, kPresetSpeedMin, kPresetSpeedMax);
    m_preset.integer(preset::kReverseSpeed, m_ui->reverseSpeedEdit, m_reverseSpeed, kPresetSpeedMin, kPresetSpeedMax);
    m_motion.unsignedInteger(motion::kAcceleration, m_ui->accelEdit, m_accel);
    m_motion.unsignedInteger(motion::kDeceleration, m_ui->decelEdit, m_decel);
    // Bound to the session's shared value rather than a page member, so exchanges read and write
    // that shared state directly.
    m_motion.integer(motion::kMaxFeedbackFrequency, m_ui->maxFeedbackFreqEdit, m_session.shared().maxFeedbackFrequency);
    m_motion.text(motion::kOverloadMultiple, m_ui->overloadMultipleEdit, m_overloadMultiple, kOverloadChars);
    m_motion.text(motion::kOverloadTime, m_ui->overloadSecondsEdit, m_overloadSeconds, kOverloadChars);
}

void CMotionParamPage::connectButtons() {
    // Each group's "配置" once its own read has succeeded.
    for (QAbstractButton* read : {m_ui->readPidButton, m_ui->readPresetButton, m_ui->readMotionButton})
        m_lineButtons->add(read);
    for (QAbstractButton* configure :
         {m_ui->configurePidButton, m_ui->configurePresetButton, m_ui->configureMotionButton})
        m_lineButtons->add(configure, false);
    connect(m_ui->readPidButton, &QAbstractButton::clicked, this, &CMotionParamPage::OnReadPid);
    connect(m_ui->configurePidButton, &QAbstractButton::clicked, this, &CMotionParamPage::OnConfigurePid);
    connect(m_ui->readPresetButton, &QAbstractButton::clicked, this, &CMotionParamPage::OnReadPresetSpeed);
    connect(m_ui->configurePresetButton, &QAbstractButton::clicked, this, &CMotionParamPage::OnConfigurePresetSpeed);
    connect(m_ui->readMotionButton, &QAbstractButton::clicked, this, &CMotionParamPage::OnReadMotion);
    connect(m_ui->configureMotionButton, &QAbstractButton::clicked, this, &CMotionParamPage::OnConfigureMotion);
}

// The fields are collected in this order and the first that fails is the one reported.
bool CMotionParamPage::exchange(bool collect) {
    namespace pid = driver::pid;
    namespace preset = driver::preset;
    namespace motion = driver::motion;
    ui::DataExchange dx(this, collect);
    // This order, not the binding order, decides which bad field is reported: if the own Kd and
    // the forward speed both fail, the Kd prompt is the one shown, and the external set comes only
    // after the motion ramps.
    m_pidSelf.exchange(dx, pid::kKd);
    m_pidSelf.exchange(dx, pid::kKi);
    m_pidSelf.exchange(dx, pid::kKp);
    m_pidSelf.exchange(dx, pid::kTd);
    m_preset.exchange(dx, preset::kMode);
    m_preset.exchange(dx, preset::kReverseSpeed);
    m_preset.exchange(dx, preset::kForwardSpeed);
    m_preset.exchange(dx, preset::kTrigger);
    m_motion.exchange(dx, motion::kAcceleration);
    m_motion.exchange(dx, motion::kDeceleration);
    m_pidExternal.exchange(dx, pid::kTd);
    m_pidExternal.exchange(dx, pid::kKd);
    m_pidExternal.exchange(dx, pid::kKi);
    m_pidExternal.exchange(dx, pid::kKp);
    m_motion.exchange(dx, motion::kOverloadMultiple);
    m_motion.exchange(dx, motion::kOverloadTime);
    m_motion.exchange(dx, motion::kMaxFeedbackFrequency);
    // False when a field failed; configure then makes no job.
    return dx.ok();
}

// A driver without the external set answers exception 2: the own set is shown all the same, and
// the external set's fields stay as they were.
void CMotionParamPage::OnReadPid() {
    // The own set is read first; both sets share the PID configure button, made usable once this
    // read succeeds.
    readGroups({{&m_pidSelf}, {&m_pidExternal, ui::Need::Optional}}, m_ui->configurePidButton);
}

// The external set first: a driver without it refuses, and then neither set is written.
void CMotionParamPage::OnConfigurePid() { configure({&m_pidExternal, &m_pidSelf}); }

// Only the preset group is read; its configure button becomes usable after it.
void CMotionParamPage::OnReadPresetSpeed() { readGroups({{&m_preset}}, m_ui->configurePresetButton); }

void CMotionParamPage::OnConfigurePresetSpeed() { configure({&m_preset}); }

// In the self-measured closed-loop mode the slider's limit is the maximum feedback frequency: a
// successful read or configure reads it again.
void CMotionParamPage::OnReadMotion() {
    readGroups({{&m_motion}}, m_ui->configureMotionButton, ui::AfterSuccess::RefreshSpeedLimit);
}

void CMotionParamPage::OnConfigureMotion() { configure({&m_motion}, ui::AfterSuccess::RefreshSpeedLimit); }

// A read redisplays every field of the page, the other groups' from the values held; its group's
// "配置" becomes usable.
void CMotionParamPage::readGroups(std::vector<ui::FormToRead> forms, QAbstractButton* configure,
                                  ui::AfterSuccess after) {
    // The form list is moved into the action so it outlives this call; configure and after are
    // captured by value.
    m_session.request(this, [this, forms = std::move(forms), configure, after]() -> std::optional<ui::LineJob> {
        return ui::readFormsJob(
            m_session, this, forms,
            [this, configure](const std::vector<ui::GroupRead>&) {
                // The per-group results are not looked at here: the callback only makes the
                // group's configure button usable and redisplays all fields from the members.
                m_lineButtons->setUsable(configure);
                exchange(false);
            },
            after);
    });
}

// Every "配置" of the page collects all three groups first.
void CMotionParamPage::configure(std::vector<const ui::GroupForm*> forms, ui::AfterSuccess after) {
    m_session.request(this, [this, forms = std::move(forms), after]() -> std::optional<ui::LineJob> {
        // A bad value in any group, even one not being configured, returns nullopt, so no line job
        // is made.
        if (!exchange(true)) return std::nullopt;
        return ui::configureFormsJob(m_session, this, forms, after);
    });
}
