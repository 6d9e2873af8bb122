#include "ui/pages/motion_param_page.h"

#include "driver/field_codec.h"
#include "ui/common/data_exchange.h"
#include "ui/pages/bound_fields.h"
#include "ui/session/driver_session.h"
#include "ui/session/line_buttons.h"
#include "ui_motion_param_page.h"

#include <optional>

namespace {

constexpr double kSelfPidMin = -1;
constexpr double kSelfPidMax = 10;
constexpr std::int32_t kPresetSpeedMin = 0;
constexpr std::int32_t kPresetSpeedMax = 60000;
constexpr int kOverloadChars = 4;

struct PidSet {
    float* kp;
    float* ki;
    float* kd;
    std::int32_t* td;
};

void showPid(const std::uint16_t* words, const PidSet& set) {
    namespace pid = driver::pid;
    *set.kp = static_cast<float>(driver::fieldValue(pid::kKp, words));
    *set.ki = static_cast<float>(driver::fieldValue(pid::kKi, words));
    *set.kd = static_cast<float>(driver::fieldValue(pid::kKd, words));
    *set.td = static_cast<std::int32_t>(driver::fieldInteger(pid::kTd, words));
}

// The collect has made every float finite, so no field is refused.
ui::GroupWords pidWords(const PidSet& set) {
    namespace pid = driver::pid;
    ui::GroupWords words{};
    driver::fieldFromFloat(pid::kKp, *set.kp, words.data());
    driver::fieldFromFloat(pid::kKi, *set.ki, words.data());
    driver::fieldFromFloat(pid::kKd, *set.kd, words.data());
    driver::fieldFromInteger(pid::kTd, *set.td, words.data());
    return words;
}

}  // namespace

CMotionParamPage::CMotionParamPage(ui::DriverSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_ui(std::make_unique<Ui::CMotionParamPage>()),
      m_lineButtons(new ui::LineButtons(session, this)),
      m_preset(driver::kPresetSpeed),
      m_motion(driver::kMotionParams) {
    m_ui->setupUi(this);
    m_shownFloats = {
        {m_ui->selfKpEdit, &m_selfKp, {}, 0}, {m_ui->selfKiEdit, &m_selfKi, {}, 0},
        {m_ui->selfKdEdit, &m_selfKd, {}, 0}, {m_ui->extKpEdit, &m_extKp, {}, 0},
        {m_ui->extKiEdit, &m_extKi, {}, 0},   {m_ui->extKdEdit, &m_extKd, {}, 0},
    };
    exchange(false);
    connectButtons();
}

CMotionParamPage::~CMotionParamPage() = default;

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
    ui::DataExchange dx(this, collect);
    dx.floatNumber(m_ui->selfKdEdit, m_selfKd, kSelfPidMin, kSelfPidMax);
    dx.floatNumber(m_ui->selfKiEdit, m_selfKi, kSelfPidMin, kSelfPidMax);
    dx.floatNumber(m_ui->selfKpEdit, m_selfKp, kSelfPidMin, kSelfPidMax);
    dx.integer(m_ui->selfTdEdit, m_selfTd);
    dx.comboIndex(m_ui->presetModeCombo, m_presetMode);
    dx.integer(m_ui->reverseSpeedEdit, m_reverseSpeed, kPresetSpeedMin, kPresetSpeedMax);
    dx.integer(m_ui->forwardSpeedEdit, m_forwardSpeed, kPresetSpeedMin, kPresetSpeedMax);
    dx.comboIndex(m_ui->triggerModeCombo, m_triggerMode);
    dx.unsignedInteger(m_ui->accelEdit, m_accel);
    dx.unsignedInteger(m_ui->decelEdit, m_decel);
    dx.integer(m_ui->extTdEdit, m_extTd);
    dx.floatNumber(m_ui->extKdEdit, m_extKd);
    dx.floatNumber(m_ui->extKiEdit, m_extKi);
    dx.floatNumber(m_ui->extKpEdit, m_extKp);
    ui::exchangeLimitedText(dx, m_ui->overloadMultipleEdit, m_overloadMultiple, kOverloadChars);
    ui::exchangeLimitedText(dx, m_ui->overloadSecondsEdit, m_overloadSeconds, kOverloadChars);
    dx.integer(m_ui->maxFeedbackFreqEdit, m_session.shared().maxFeedbackFrequency);
    if (collect)
        restoreUnchangedFloats();
    else
        rememberShownFloats();
    return dx.ok();
}

void CMotionParamPage::rememberShownFloats() {
    for (ShownFloat& shown : m_shownFloats) {
        shown.text = shown.edit->text();
        shown.shownValue = *shown.value;
    }
}

// Also after a failed collect: the floats it took before stopping would otherwise keep the
// rounded value of their text, and a later redisplay would make that the shown value.
void CMotionParamPage::restoreUnchangedFloats() {
    for (const ShownFloat& shown : m_shownFloats)
        if (shown.edit->text() == shown.text) *shown.value = shown.shownValue;
}

// A driver without the external set answers exception 2: the own set is shown all the same.
void CMotionParamPage::OnReadPid() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        return ui::readGroupsJob(m_session, this, {{&driver::kPidParamsA}, {&driver::kPidParamsB, ui::Need::Optional}},
                                 [this](const std::vector<ui::GroupRead>& read) { showPidRead(read[0], read[1]); });
    });
}

// The external set's failure is not reported; its fields stay as they were.
void CMotionParamPage::showPidRead(const ui::GroupRead& self, const ui::GroupRead& external) {
    showPid(self.words.data(), {&m_selfKp, &m_selfKi, &m_selfKd, &m_selfTd});
    if (external.ok()) showPid(external.words.data(), {&m_extKp, &m_extKi, &m_extKd, &m_extTd});
    m_lineButtons->setUsable(m_ui->configurePidButton);
    exchange(false);
}

// The external set first: a driver without it refuses, and then neither set is written.
void CMotionParamPage::OnConfigurePid() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        if (!exchange(true)) return std::nullopt;
        return ui::writeGroupsJob(
            m_session, this,
            {{&driver::kPidParamsB, pidWords({&m_extKp, &m_extKi, &m_extKd, &m_extTd})},
             {&driver::kPidParamsA, pidWords({&m_selfKp, &m_selfKi, &m_selfKd, &m_selfTd})}});
    });
}

void CMotionParamPage::OnReadPresetSpeed() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        return ui::readGroupJob(m_session, this, driver::kPresetSpeed,
                                [this](const ui::GroupWords& words) { showPresetRead(words); });
    });
}

void CMotionParamPage::showPresetRead(const ui::GroupWords& words) {
    namespace preset = driver::preset;
    m_preset.set(words.data());
    m_presetMode = m_preset.showIndex(preset::kMode);
    m_triggerMode = m_preset.showIndex(preset::kTrigger);
    m_forwardSpeed = static_cast<std::int32_t>(driver::fieldInteger(preset::kForwardSpeed, words.data()));
    m_reverseSpeed = static_cast<std::int32_t>(driver::fieldInteger(preset::kReverseSpeed, words.data()));
    exchange(false);
    m_lineButtons->setUsable(m_ui->configurePresetButton);
}

void CMotionParamPage::OnConfigurePresetSpeed() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        if (!exchange(true)) return std::nullopt;
        namespace preset = driver::preset;
        // A combo box left without a selection (its word lies beyond the list) sends the word read.
        ui::FieldImage words = m_preset;
        words.takeIndex(preset::kMode, m_presetMode);
        words.takeIndex(preset::kTrigger, m_triggerMode);
        // Validated to 0..60000, so both fit their registers.
        driver::fieldFromInteger(preset::kForwardSpeed, m_forwardSpeed, words.words());
        driver::fieldFromInteger(preset::kReverseSpeed, m_reverseSpeed, words.words());
        ui::GroupWords sent{};
        std::copy_n(words.words(), driver::kPresetSpeed.count, sent.begin());
        return ui::writeGroupJob(m_session, this, driver::kPresetSpeed, sent);
    });
}

// In the self-measured closed-loop mode the slider's limit is the maximum feedback frequency: a
// successful read or configure reads it again.
void CMotionParamPage::OnReadMotion() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        return ui::readGroupJob(
            m_session, this, driver::kMotionParams, [this](const ui::GroupWords& words) { showMotionRead(words); },
            ui::AfterSuccess::RefreshSpeedLimit);
    });
}

void CMotionParamPage::showMotionRead(const ui::GroupWords& words) {
    namespace motion = driver::motion;
    m_motion.set(words.data());
    m_accel = static_cast<std::uint32_t>(driver::fieldInteger(motion::kAcceleration, words.data()));
    m_decel = static_cast<std::uint32_t>(driver::fieldInteger(motion::kDeceleration, words.data()));
    m_session.shared().maxFeedbackFrequency =
        static_cast<std::int32_t>(driver::fieldInteger(motion::kMaxFeedbackFrequency, words.data()));
    m_overloadMultiple = m_motion.showText(motion::kOverloadMultiple);
    m_overloadSeconds = m_motion.showText(motion::kOverloadTime);
    exchange(false);
    m_lineButtons->setUsable(m_ui->configureMotionButton);
}

void CMotionParamPage::OnConfigureMotion() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        if (!exchange(true)) return std::nullopt;
        namespace motion = driver::motion;
        ui::FieldImage words = m_motion;
        driver::fieldFromInteger(motion::kAcceleration, m_accel, words.words());
        driver::fieldFromInteger(motion::kDeceleration, m_decel, words.words());
        driver::fieldFromInteger(motion::kMaxFeedbackFrequency, m_session.shared().maxFeedbackFrequency, words.words());
        if (!words.takeText(motion::kOverloadMultiple, m_overloadMultiple)) {
            ui::refuseField(this, m_ui->overloadMultipleEdit, motion::kOverloadMultiple);
            return std::nullopt;
        }
        if (!words.takeText(motion::kOverloadTime, m_overloadSeconds)) {
            ui::refuseField(this, m_ui->overloadSecondsEdit, motion::kOverloadTime);
            return std::nullopt;
        }
        ui::GroupWords sent{};
        std::copy_n(words.words(), driver::kMotionParams.count, sent.begin());
        return ui::writeGroupJob(m_session, this, driver::kMotionParams, sent, ui::AfterSuccess::RefreshSpeedLimit);
    });
}
