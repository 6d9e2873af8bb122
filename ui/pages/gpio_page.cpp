#include "ui/pages/gpio_page.h"

#include "driver/register_fields.h"
#include "ui/common/data_exchange.h"
#include "ui/forms/form_jobs.h"
#include "ui/session/driver_session.h"
#include "ui/session/line_buttons.h"
#include "ui_gpio_page.h"

#include <QFontMetricsF>
#include <QtMath>

#include <algorithm>
#include <optional>

namespace {

namespace gpio_a = driver::gpio_a;
namespace gpio_b = driver::gpio_b;

// A driver without AI3 answers block B with exception 2; that failure is expected and stays
// silent, any other is worth telling.
bool worthReportingForBlockB(ModbusResult result) { return result != 0 && result != ui::kIllegalDataAddress; }

// The word spacing that sets the characters at `from` and `to` of the text `distance` pixels
// apart. It is measured, not counted in blanks: the text engine adds it per gap between words.
qreal wordSpacingFor(QFont font, const QString& text, qsizetype from, qsizetype to, qreal distance) {
    const auto apart = [&text, from, to](const QFont& measured) {
        const QFontMetricsF metrics(measured);
        return metrics.horizontalAdvance(text.left(to)) - metrics.horizontalAdvance(text.left(from));
    };
    const qreal natural = apart(font);
    font.setWordSpacing(1);
    const qreal perPixel = apart(font) - natural;
    return perPixel > 0 ? std::max<qreal>(0, (distance - natural) / perPixel) : 0;
}

}  // namespace

// Block B, then block A, each once the job has begun writing.
struct CGpioPage::PinsWritten {
    std::optional<ModbusResult> blockB;
    std::optional<ModbusResult> blockA;
};

CGpioPage::CGpioPage(ui::DriverSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_ui(std::make_unique<Ui::CGpioPage>()),
      m_lineButtons(new ui::LineButtons(session, this)),
      m_blockA(driver::kGpioA),
      m_blockB(driver::kGpioB) {
    m_ui->setupUi(this);
    bindPins();
    m_lineButtons->add(m_ui->gpioReadButton);
    m_lineButtons->add(m_ui->gpioWriteButton);
    alignHeaderWithPins();
    connectHandlers();
    exchange(false);
}

CGpioPage::~CGpioPage() = default;

// The header "端口  |   AI1   |   AI2   |   AI3" is one text over the grid of buttons: its word
// spacing is widened until the pin names lie as far apart as the button columns, and the row
// labels' column until AI1 stands over its buttons.
void CGpioPage::alignHeaderWithPins() {
    QLabel* header = m_ui->pinHeaderLabel;
    const QString text = header->text();
    const QString firstPin = QStringLiteral("AI1");
    const qsizetype first = text.indexOf(firstPin);
    const qsizetype second = text.indexOf(QStringLiteral("AI2"));
    if (first < 0 || second <= first) return;
    const int buttonWidth = m_ui->ai1DirectionButton->minimumWidth();
    const int spacing = m_ui->gpioLayout->horizontalSpacing();
    QFont font = header->font();
    font.setWordSpacing(wordSpacingFor(font, text, first, second, buttonWidth + spacing));
    header->setFont(font);

    // Where the first button column has to start for AI1 to stand over it; when the row labels
    // need more room, the header moves right instead.
    const QFontMetricsF metrics(font);
    const qreal firstCentre = metrics.horizontalAdvance(text.left(first)) + metrics.horizontalAdvance(firstPin) / 2;
    const int labelColumn = qCeil(firstCentre - spacing - buttonWidth / 2.0);
    const int rowLabels =
        std::max(m_ui->directionRowLabel->sizeHint().width(), m_ui->levelRowLabel->sizeHint().width());
    m_ui->gpioLayout->setColumnMinimumWidth(0, std::max(labelColumn, rowLabels));
    if (rowLabels > labelColumn) header->setIndent(rowLabels - labelColumn);
}

// Toggled fires for a click, the keyboard and accessibility alike; the data exchange holds it
// back while the page redisplays its values.
void CGpioPage::connectHandlers() {
    connect(m_ui->gpioReadButton, &QPushButton::clicked, this, &CGpioPage::OnRead);
    connect(m_ui->gpioWriteButton, &QPushButton::clicked, this, &CGpioPage::OnWrite);
    connect(m_ui->ai1DirectionButton, &QPushButton::toggled, this, &CGpioPage::OnToggleAi1Direction);
    connect(m_ui->ai2DirectionButton, &QPushButton::toggled, this, &CGpioPage::OnToggleAi2Direction);
    connect(m_ui->ai3DirectionButton, &QPushButton::toggled, this, &CGpioPage::OnToggleAi3Direction);
    connect(m_ui->ai1LevelButton, &QPushButton::toggled, this, &CGpioPage::OnToggleAi1Level);
    connect(m_ui->ai2LevelButton, &QPushButton::toggled, this, &CGpioPage::OnToggleAi2Level);
    connect(m_ui->ai3LevelButton, &QPushButton::toggled, this, &CGpioPage::OnToggleAi3Level);
}

void CGpioPage::bindPins() {
    m_blockA.nonZeroCheck(gpio_a::kAi1Direction, m_ui->ai1DirectionButton, m_ai1Dir);
    m_blockA.nonZeroCheck(gpio_a::kAi2Direction, m_ui->ai2DirectionButton, m_ai2Dir);
    m_blockA.nonZeroCheck(gpio_a::kAi1Level, m_ui->ai1LevelButton, m_ai1Level);
    m_blockA.nonZeroCheck(gpio_a::kAi2Level, m_ui->ai2LevelButton, m_ai2Level);
    m_blockB.nonZeroCheck(gpio_b::kAi3Direction, m_ui->ai3DirectionButton, m_ai3Dir);
    m_blockB.nonZeroCheck(gpio_b::kAi3Level, m_ui->ai3LevelButton, m_ai3Level);
}

bool CGpioPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    m_blockA.exchange(dx);
    m_blockB.exchange(dx);
    return dx.ok();
}

void CGpioPage::showDirectionCaption(QAbstractButton* button, int value) {
    button->setText(value != 0 ? QStringLiteral("OUT") : QStringLiteral("IN"));
}

void CGpioPage::showLevelCaption(QAbstractButton* button, int value) {
    button->setText(value != 0 ? QStringLiteral("HIGH") : QStringLiteral("LOW"));
}

void CGpioPage::showAllCaptions() {
    showDirectionCaption(m_ui->ai1DirectionButton, m_ai1Dir);
    showDirectionCaption(m_ui->ai2DirectionButton, m_ai2Dir);
    showDirectionCaption(m_ui->ai3DirectionButton, m_ai3Dir);
    showLevelCaption(m_ui->ai1LevelButton, m_ai1Level);
    showLevelCaption(m_ui->ai2LevelButton, m_ai2Level);
    showLevelCaption(m_ui->ai3LevelButton, m_ai3Level);
}

void CGpioPage::OnToggleAi1Direction() {
    exchange(true);
    showDirectionCaption(m_ui->ai1DirectionButton, m_ai1Dir);
}

void CGpioPage::OnToggleAi2Direction() {
    exchange(true);
    showDirectionCaption(m_ui->ai2DirectionButton, m_ai2Dir);
}

void CGpioPage::OnToggleAi3Direction() {
    exchange(true);
    showDirectionCaption(m_ui->ai3DirectionButton, m_ai3Dir);
}

void CGpioPage::OnToggleAi1Level() {
    exchange(true);
    showLevelCaption(m_ui->ai1LevelButton, m_ai1Level);
}

void CGpioPage::OnToggleAi2Level() {
    exchange(true);
    showLevelCaption(m_ui->ai2LevelButton, m_ai2Level);
}

void CGpioPage::OnToggleAi3Level() {
    exchange(true);
    showLevelCaption(m_ui->ai3LevelButton, m_ai3Level);
}

// A driver without AI3 answers block B with exception 2; a failed block B leaves AI3 as it was.
void CGpioPage::OnRead() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        return ui::readFormsJob(m_session, this, {{&m_blockA}, {&m_blockB, ui::Need::Optional}},
                                [this](const std::vector<ui::GroupRead>& read) {
                                    showAllCaptions();
                                    exchange(false);
                                    if (worthReportingForBlockB(read[1].result)) ui::showResult(this, read[1].result);
                                });
    });
}

void CGpioPage::OnWrite() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        exchange(true);
        // Words 1 and 3 of block B carry nothing and are sent as 0.
        const std::optional<ui::GroupWords> b = m_blockB.take(this, ui::GroupWords{});
        const std::optional<ui::GroupWords> a = m_blockA.take(this);
        if (!a || !b) return std::nullopt;
        return ui::lineJob<PinsWritten>(
            [a = *a, b = *b](ui::LineAccess& line) {
                PinsWritten written;
                if (!line.control().commit()) return written;
                written.blockB = ui::writeGroup(line, driver::kGpioB, b.data());
                written.blockA = ui::writeGroup(line, driver::kGpioA, a.data());
                return written;
            },
            [this](const PinsWritten& written) { showWritten(written); });
    });
}

// One message at most: block A's failure, else block B's when it is not the missing AI3.
void CGpioPage::showWritten(const PinsWritten& written) {
    if (!written.blockA) return;
    if (*written.blockA != Success)
        ui::showResult(this, *written.blockA);
    else if (worthReportingForBlockB(*written.blockB))
        ui::showResult(this, *written.blockB);
}
