#include "ui/pages/safety_page.h"

#include "driver/register_fields.h"
#include "ui/common/data_exchange.h"
#include "ui/session/driver_session.h"
#include "ui/session/group_jobs.h"
#include "ui/session/line_buttons.h"
#include "ui_safety_page.h"

#include <optional>

struct CSafetyPage::TextField {
    QLineEdit* Ui::CSafetyPage::*edit;
    QString CSafetyPage::*value;
    const driver::FieldSpec* registerField;
    int maxChars;
};

struct CSafetyPage::CheckField {
    QCheckBox* Ui::CSafetyPage::*box;
    int CSafetyPage::*state;
    const driver::FieldSpec* registerField;
};

std::span<const CSafetyPage::TextField> CSafetyPage::textFields() {
    namespace safety = driver::safety;
    static const TextField fields[] = {
        {&Ui::CSafetyPage::overTempOffEdit, &CSafetyPage::m_overTempOff, &safety::kOverTemperature, 5},
        {&Ui::CSafetyPage::overTempLimitEdit, &CSafetyPage::m_overTempLimit, &safety::kOverTemperatureLimit, 5},
        {&Ui::CSafetyPage::overVoltageOffEdit, &CSafetyPage::m_overVoltageOff, &safety::kOverVoltage, 5},
        {&Ui::CSafetyPage::underVoltageOffEdit, &CSafetyPage::m_underVoltageOff, &safety::kUnderVoltage, 5},
        {&Ui::CSafetyPage::overCurrentOffEdit, &CSafetyPage::m_overCurrentOff, &safety::kOverCurrent, 5},
        {&Ui::CSafetyPage::pullDownVoltageEdit, &CSafetyPage::m_pullDownVoltage, &safety::kOverVoltagePulldown, 4},
        {&Ui::CSafetyPage::tempGainEdit, &CSafetyPage::m_tempGain, &safety::kTemperatureK, 6},
        {&Ui::CSafetyPage::tempOffsetEdit, &CSafetyPage::m_tempOffset, &safety::kTemperatureB, 4},
        {&Ui::CSafetyPage::voltGainEdit, &CSafetyPage::m_voltGain, &safety::kVoltageK, 6},
        {&Ui::CSafetyPage::voltOffsetEdit, &CSafetyPage::m_voltOffset, &safety::kVoltageB, 4},
        {&Ui::CSafetyPage::maxOutputPwmEdit, &CSafetyPage::m_maxPwm, &safety::kMaxOutputPwm, 5},
    };
    return fields;
}

std::span<const CSafetyPage::CheckField> CSafetyPage::checkFields() {
    namespace safety = driver::safety;
    static const CheckField fields[] = {
        {&Ui::CSafetyPage::disableAlarmCheck, &CSafetyPage::m_disableAlarm, &safety::kDisableAlarm},
        {&Ui::CSafetyPage::pidDynamicCheck, &CSafetyPage::m_pidDynamic, &safety::kDynamicCurrentPid},
        {&Ui::CSafetyPage::clearOverheatAlarmCheck, &CSafetyPage::m_clearOverheatAlarm, &safety::kClearOverTemperature},
    };
    return fields;
}

namespace {

// The character limit is for what a person types. A text a read showed may be longer (a register
// value the limit was not made for); left as it was shown, it passes and sends back its word.
void limitedText(ui::DataExchange& dx, QLineEdit* edit, QString& value, int maxChars) {
    const bool unchangedSinceShown = dx.collecting() && edit->text() == value;
    dx.text(edit, value, unchangedSinceShown ? 0 : maxChars);
}

}  // namespace

CSafetyPage::CSafetyPage(ui::DriverSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_ui(std::make_unique<Ui::CSafetyPage>()),
      m_lineButtons(new ui::LineButtons(session, this)),
      m_image(driver::kSafetyParams) {
    m_ui->setupUi(this);
    m_lineButtons->add(m_ui->safetyReadButton);
    m_lineButtons->add(m_ui->safetyConfigureButton, false);
    connect(m_ui->safetyReadButton, &QPushButton::clicked, this, &CSafetyPage::OnRead);
    connect(m_ui->safetyConfigureButton, &QPushButton::clicked, this, &CSafetyPage::OnConfigure);
    exchange(false);
}

CSafetyPage::~CSafetyPage() = default;

bool CSafetyPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    for (const TextField& field : textFields())
        limitedText(dx, m_ui.get()->*field.edit, this->*field.value, field.maxChars);
    for (const CheckField& field : checkFields()) dx.checkState(m_ui.get()->*field.box, this->*field.state);
    return dx.ok();
}

void CSafetyPage::OnRead() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        return ui::readGroupJob(m_session, this, driver::kSafetyParams,
                                [this](const ui::GroupWords& words) { showRead(words.data()); });
    });
}

void CSafetyPage::showRead(const std::uint16_t* words) {
    m_image.set(words);
    for (const TextField& field : textFields()) this->*field.value = m_image.showText(*field.registerField);
    for (const CheckField& field : checkFields()) this->*field.state = m_image.showCheck(*field.registerField);
    exchange(false);
    m_lineButtons->setUsable(m_ui->safetyConfigureButton);
}

void CSafetyPage::OnConfigure() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        if (!exchange(true)) return std::nullopt;
        // Every configure starts again from the block as read, so a field that shows the text it
        // was shown from sends back that word, even after an earlier configure sent another one.
        ui::FieldImage outgoing = m_image;
        for (const TextField& field : textFields()) {
            if (!outgoing.takeText(*field.registerField, this->*field.value)) {
                ui::refuseField(this, m_ui.get()->*field.edit, *field.registerField);
                return std::nullopt;
            }
        }
        for (const CheckField& field : checkFields()) outgoing.takeCheck(*field.registerField, this->*field.state);
        ui::GroupWords words{};
        std::copy_n(outgoing.words(), driver::kSafetyParams.count, words.begin());
        return ui::writeGroupJob(m_session, this, driver::kSafetyParams, words);
    });
}
