// The main window's construction and start-up, its tab control, menu, About boxes and tool
// windows. The connection panel, the status poll, the motor controls and the device information
// live in the demo_dlg_*.cpp files beside this one.
#include "ui/main/demo_dlg.h"

#include "platform/line_choices.h"
#include "platform/port_names.h"
#include "platform/str_format.h"
#include "ui/common/data_exchange.h"
#include "ui/common/display_text.h"
#include "ui/common/enter_key.h"
#include "ui/common/message_box.h"
#include "ui/main/about_dlg.h"
#include "ui_demo_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMetaObject>
#include <QSlider>
#include <QTabWidget>
#include <QTimerEvent>

// Resources of a static library are registered by hand; outside any namespace, as Qt requires.
static void registerQovaResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(qova);
        return true;
    }();
    (void)registered;
}

namespace {

// The second line of both About texts: the rights notice naming the maker.
constexpr const char* kRightsNotice = "版权所有 (C) 2024 QOVA";

}  // namespace

CDemoDlg::CDemoDlg(QWidget* parent)
    : QDialog(parent),
      m_sysParamPage(m_session),
      m_signalPage(m_session),
      m_gpioPage(m_session),
      m_motionPage(m_session),
      m_safetyPage(m_session),
      m_registerDlg(m_session, this),
      m_commPage(m_session),
      m_objDictDlg(m_session, this),
      m_plotDlg(m_session, this),
      m_ui((registerQovaResources(), std::make_unique<Ui::CDemoDlg>())),
      m_hIcon(QStringLiteral(":/qova/qova_icon.png")),
      m_configTransfer(new ui::ConfigTransfer(m_session, this)) {
    initDialog();
}

CDemoDlg::~CDemoDlg() {
    if (m_timerId != 0) killTimer(m_timerId);
    // The line thread ends (a running job after its current transaction) and is joined before any
    // window goes: no job touches what is destroyed below.
    m_session.close(true);
}

std::string CDemoDlg::versionText() {
    return platform::strprintf("QOVA-TK3示例程序 %d.%02d", kVersionMajor, kVersionMinor);
}

void CDemoDlg::initDialog() {
    m_ui->setupUi(this);
    layout()->setMenuBar(m_ui->menuBar);
    collectControls();
    showPortDevices();
    exchange(false);
    connectHandlers();
    addAboutBoxEntry();
    setWindowIcon(m_hIcon);

    addPage(&m_sysParamPage, QStringLiteral("系统参数"));
    addPage(&m_motionPage, QStringLiteral("运动参数"));
    addPage(&m_signalPage, QStringLiteral("信号参数"));
    addPage(&m_commPage, QStringLiteral("通讯参数"));
    addPage(&m_gpioPage, QStringLiteral("GPIO调试"));
    addPage(&m_safetyPage, QStringLiteral("安全保护"));
    showPage(0);
    ui::keepEnterInFields(this);  // the window's own buttons and its pages'

    // The tool windows exist from now on, hidden until their menu command (they were never shown).
    m_registerDlg.setWindowIcon(m_hIcon);
    m_objDictDlg.setWindowIcon(m_hIcon);
    m_plotDlg.setWindowIcon(m_hIcon);

    enableMotorButtons(false);
    m_lockPwmSlider->setRange(0, kLockPwmMax);
    m_lockPwmSlider->setValue(kLockPwmInitial);
    m_speedSlider->setRange(-ui::kDutyCycleLimit, ui::kDutyCycleLimit);
    m_speedSlider->setValue(0);
    updateSliderLabels();

    m_timerId = startTimer(kTimerPeriodMs);
    setWindowTitle(QString::fromStdString(versionText()));
}

namespace {

// WenQuanYi Micro Hei maps "℃" to an empty glyph, so the value fields take their Latin letters,
// digits and signs from DejaVu Sans and only the Chinese from WenQuanYi.
void useValueFont(QLabel* value) {
    QFont font = value->font();
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    value->setFont(font);
}

// Values in both scripts, one and two lines: the tallest a value label ever shows.
const QString kOneLineSample = QStringLiteral("-0.0℃高");
const QString kTwoLineSample = QStringLiteral(" 0\n 次/秒");

// Chinese glyphs come from a font taller than the Latin one: a row whose value turns Chinese
// ("高", "通讯超时") would grow by a pixel, and the window with it, never to shrink again. Each
// value label gets at once the height of a value in both scripts.
void holdRowHeight(QLabel* value, const QString& tallestSample) {
    const QString shown = value->text();
    value->setText(tallestSample);
    value->setMinimumHeight(value->sizeHint().height());
    value->setText(shown);
}

}  // namespace

// The baud rates and parity choices of the connection panel come from the table the command-line
// tool scans, so that both offer the same settings.
void CDemoDlg::fillLineChoices() {
    for (const int baud : platform::kListedBaudRates) m_baudCombo->addItem(QString::number(baud));
    for (const platform::ParityChoice& choice : platform::kParityChoices)
        m_ui->parityCombo->addItem(ui::toDisplayText(choice.label));
}

// The control wrappers and the field tables the handlers work through.
void CDemoDlg::collectControls() {
    m_tab = m_ui->tabWidget;
    m_baudCombo = m_ui->baudCombo;
    fillLineChoices();
    m_speedSlider = m_ui->speedSlider;
    m_lockPwmSlider = m_ui->lockPwmSlider;
    m_addressBoxes = {m_ui->addressBit1, m_ui->addressBit2, m_ui->addressBit3, m_ui->addressBit4,
                      m_ui->addressBit5, m_ui->addressBit6, m_ui->addressBit7};
    // "从站地址:" names the seven boxes as one field: the focus it gives goes to the first box.
    m_ui->addressBoxes->setFocusPolicy(Qt::TabFocus);
    m_ui->addressBoxes->setFocusProxy(m_ui->addressBit1);
    holdRowHeight(m_ui->speedValueLabel, kTwoLineSample);
    holdRowHeight(m_ui->lockPwmValueLabel, kTwoLineSample);

    using driver::StatusField;
    auto status = [this](StatusField field, QLabel* caption, QLabel* value) {
        const auto index = static_cast<std::size_t>(field);
        caption->setText(ui::toDisplayText(driver::statusFieldLabel(field)));
        useValueFont(value);
        holdRowHeight(value, kOneLineSample);
        m_statusValues[index] = value;
    };
    status(StatusField::OutputPwm, m_ui->outputPwmLabel, m_ui->outputPwmValue);
    status(StatusField::OutputCurrent, m_ui->outputCurrentLabel, m_ui->outputCurrentValue);
    status(StatusField::In1Voltage, m_ui->in1VoltageLabel, m_ui->in1VoltageValue);
    status(StatusField::In2Voltage, m_ui->in2VoltageLabel, m_ui->in2VoltageValue);
    status(StatusField::In3Voltage, m_ui->in3VoltageLabel, m_ui->in3VoltageValue);
    status(StatusField::DifferentialVoltage, m_ui->differentialVoltageLabel, m_ui->differentialVoltageValue);
    status(StatusField::Sq1Level, m_ui->sq1LevelLabel, m_ui->sq1LevelValue);
    status(StatusField::Sq2Level, m_ui->sq2LevelLabel, m_ui->sq2LevelValue);
    status(StatusField::In3Level, m_ui->in3LevelLabel, m_ui->in3LevelValue);
    status(StatusField::CommutationFrequency, m_ui->commutationFrequencyLabel, m_ui->commutationFrequencyValue);
    status(StatusField::In1Pulse, m_ui->in1PulseLabel, m_ui->in1PulseValue);
    status(StatusField::In2Pulse, m_ui->in2PulseLabel, m_ui->in2PulseValue);
    status(StatusField::MotorSpeed, m_ui->motorSpeedLabel, m_ui->motorSpeedValue);
    status(StatusField::InputVoltage, m_ui->inputVoltageLabel, m_ui->inputVoltageValue);
    status(StatusField::Temperature, m_ui->temperatureLabel, m_ui->temperatureValue);
    status(StatusField::ErrorState, m_ui->errorStateLabel, m_ui->errorStateValue);

    using driver::DeviceInfoField;
    auto info = [this](DeviceInfoField field, QLabel* caption, QLabel* value) {
        const auto index = static_cast<std::size_t>(field);
        caption->setText(ui::toDisplayText(driver::deviceInfoFieldLabel(field)));
        useValueFont(value);
        holdRowHeight(value, kOneLineSample);
        m_deviceInfoValues[index] = value;
    };
    info(DeviceInfoField::DeviceId, m_ui->deviceIdLabel, m_ui->deviceIdValue);
    info(DeviceInfoField::Version, m_ui->versionLabel, m_ui->versionValue);
    info(DeviceInfoField::Model, m_ui->modelLabel, m_ui->modelValue);
    info(DeviceInfoField::PwmResolution, m_ui->pwmResolutionLabel, m_ui->pwmResolutionValue);
    info(DeviceInfoField::PwmFrequency, m_ui->pwmFrequencyLabel, m_ui->pwmFrequencyValue);
    info(DeviceInfoField::MaxCurrent, m_ui->maxCurrentLabel, m_ui->maxCurrentValue);
    info(DeviceInfoField::CurrentResolution, m_ui->currentResolutionLabel, m_ui->currentResolutionValue);
}

// A person's change of a box reaches its handler by its state signal, which mouse, keyboard and
// assistive technology (the Toggle action) all send; exchange(false) holds it back while it shows.
void CDemoDlg::connectHandlers() {
    connect(m_ui->openPortButton, &QPushButton::clicked, this, &CDemoDlg::OnOpenPort);
    for (QCheckBox* box : m_addressBoxes) connect(box, &QCheckBox::toggled, this, &CDemoDlg::OnAddressBit);
    connect(m_ui->autoUpdateCheck, &QCheckBox::toggled, this, &CDemoDlg::OnAutoUpdate);
    connect(m_ui->runButton, &QPushButton::clicked, this, &CDemoDlg::OnRun);
    connect(m_ui->stopButton, &QPushButton::clicked, this, &CDemoDlg::OnStop);
    connect(m_ui->lockButton, &QPushButton::clicked, this, &CDemoDlg::OnLock);
    connect(m_ui->releaseButton, &QPushButton::clicked, this, &CDemoDlg::OnRelease);
    connect(m_speedSlider, &QSlider::valueChanged, this, &CDemoDlg::OnHScroll);
    connect(m_lockPwmSlider, &QSlider::valueChanged, this, &CDemoDlg::OnHScroll);
    connect(m_ui->readInfoButton, &QPushButton::clicked, this, &CDemoDlg::OnReadInfo);
    connect(m_ui->oemInfoButton, &QPushButton::clicked, this, &CDemoDlg::OnOemInfo);
    connect(m_tab, &QTabWidget::currentChanged, this, &CDemoDlg::OnTabSelChange);
    connect(m_ui->loadConfigAction, &QAction::triggered, this, &CDemoDlg::OnLoadConfig);
    connect(m_ui->exportConfigAction, &QAction::triggered, this, &CDemoDlg::OnExportConfig);
    connect(m_ui->exitAction, &QAction::triggered, this, &CDemoDlg::OnExit);
    connect(m_ui->aboutAction, &QAction::triggered, this, &CDemoDlg::OnAboutMenu);
    connect(m_ui->registerToolAction, &QAction::triggered, this, &CDemoDlg::OnRegisterTool);
    connect(m_ui->objDictToolAction, &QAction::triggered, this, &CDemoDlg::OnObjDictTool);
    connect(m_ui->plotToolAction, &QAction::triggered, this, &CDemoDlg::OnPlotTool);
    // The plot window's offer to turn the poll on checks the box as a person would.
    connect(&m_plotDlg, &CPlotDlg::pollingRequested, this, [this] { m_ui->autoUpdateCheck->setChecked(true); });
    connect(&m_session, &ui::DriverSession::busyChanged, this, [this](QObject* owner) {
        if (owner == this) updateLineButtons();
    });
    connect(&m_session, &ui::DriverSession::lineFreed, this, [this] {
        if (m_closing == Closing::Finishing) finishClosing();
    });
    connect(&m_session, &ui::DriverSession::speedLimitRefreshed, this, &CDemoDlg::setSpeedSliderRange);
    connect(&m_sysParamPage, &CSysParamPage::blocksRead, this, [this] { enableMotorButtons(true); });
}

// Linux windows have no system menu to append to: the entry goes into a small context menu of
// the window itself, opened by a right click on the dialog background.
void CDemoDlg::addAboutBoxEntry() {
    m_aboutBoxAction = new QAction(QStringLiteral("关于 QovaDrive(&A)..."), this);
    m_aboutBoxAction->setObjectName(QStringLiteral("aboutBoxAction"));
    connect(m_aboutBoxAction, &QAction::triggered, this, &CDemoDlg::OnAboutBox);
    addAction(m_aboutBoxAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Each COM number's device as the item's tooltip: /dev/ttyS{n-1} or what the command line mapped.
void CDemoDlg::showPortDevices() {
    QComboBox* ports = m_ui->portCombo;
    for (int index = 0; index < ports->count(); ++index) {
        const std::string device = platform::devicePathForPort(static_cast<unsigned>(index + 1));
        ports->setItemData(index, QString::fromStdString(device), Qt::ToolTipRole);
    }
}

bool CDemoDlg::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    dx.comboIndex(m_ui->portCombo, m_portIndex);
    dx.comboIndex(m_baudCombo, m_baudIndex);
    dx.comboIndex(m_ui->parityCombo, m_parityIndex);
    for (std::size_t bit = 0; bit < kAddressBits; ++bit) dx.checkState(m_addressBoxes[bit], m_addressBits[bit]);
    dx.checkState(m_ui->autoUpdateCheck, m_autoUpdate);
    return dx.ok();
}

void CDemoDlg::addPage(QWidget* page, const QString& title) {
    if (page == nullptr || title.isEmpty()) return;
    m_tab->insertTab(static_cast<int>(m_pages.size()), page, title);
    m_pages.push_back(page);
}

// The tab control keeps exactly its current page visible.
void CDemoDlg::showPage(int index) {
    if (index >= 0 && index < static_cast<int>(m_pages.size())) m_tab->setCurrentIndex(index);
}

void CDemoDlg::OnTabSelChange(int) { showPage(m_tab->currentIndex()); }

void CDemoDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timerId)
        OnTimer();
    else
        QDialog::timerEvent(event);
}

// A driver's whole configuration in the JSON file of the command line's config save and load.
void CDemoDlg::OnLoadConfig() { m_configTransfer->loadConfiguration(); }
void CDemoDlg::OnExportConfig() { m_configTransfer->exportConfiguration(); }

// The same as the close box: the modal run ends once the event loop gets to it.
void CDemoDlg::OnExit() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

// A write sequence that has begun to change the device runs to its end, its outcome shown,
// before the window closes: ended halfway it would leave the device half changed (a PDO valid with
// no mapping). The note says so; closing the note, or the window again, closes at once. A read
// ends after its current transaction and the window closes at once. The window's thread never
// waits on the line here: the line thread is joined when the window is destroyed.
void CDemoDlg::done(int result) {
    switch (m_closing) {
    case Closing::No:
        m_closeResult = result;
        if (m_session.requestClose(false)) break;
        m_closing = Closing::Finishing;
        m_finishingNote = new ui::FinishingNote(this, finishingText());
        connect(m_finishingNote, &QDialog::rejected, this, &CDemoDlg::reject);
        m_finishingNote->showOver(this);
        return;
    case Closing::Finishing:
        m_session.requestClose(true);
        break;
    case Closing::Done: m_closeResult = result; break;
    }
    finishClosing();
}

void CDemoDlg::finishClosing() {
    m_closing = Closing::Done;
    if (m_finishingNote != nullptr) m_finishingNote->hide();
    QDialog::done(m_closeResult);
}

// What the note says is finishing: the window whose write sequence runs.
QString CDemoDlg::finishingText() const {
    const QObject* owner = m_session.runningOwner();
    if (owner == &m_commPage.m_pdoEditDlg) return QStringLiteral("正在完成PDO配置…");
    if (owner == &m_commPage.m_syncEditDlg) return QStringLiteral("正在完成SYNC配置…");
    if (owner == &m_registerDlg) return QStringLiteral("正在完成寄存器写入…");
    if (owner == &m_objDictDlg) return QStringLiteral("正在完成对象字典写入…");
    if (owner == &m_plotDlg) return QStringLiteral("正在完成阶跃测试，停止电机…");
    return QStringLiteral("正在完成参数写入…");
}

void CDemoDlg::OnAboutMenu() {
    ui::messageBox(this, versionText() + "\r\n" + kRightsNotice);
}

void CDemoDlg::OnAboutBox() {
    CAboutDlg about(this);
    about.exec();
}

void CDemoDlg::OnRegisterTool() { showCentred(&m_registerDlg); }

void CDemoDlg::OnObjDictTool() { showCentred(&m_objDictDlg); }

void CDemoDlg::OnPlotTool() { showCentred(&m_plotDlg); }

// A window that was never shown has no frame yet: the window manager decorates it like the main
// window, so its frame will be as wide as the main window's.
QSize CDemoDlg::frameSizeOf(const QWidget* toolWindow) const {
    const QSize frameSize = toolWindow->frameGeometry().size();
    if (frameSize != toolWindow->size()) return frameSize;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    return toolWindow->size().grownBy(frame);
}

// Centres the tool window over the main window, keeping its size, and shows it; it is neither
// recreated nor reset.
void CDemoDlg::showCentred(QWidget* toolWindow) {
    // A window never sized takes its layout's size when it is first shown, as show() would do it;
    // settled now, so that the centring uses the size the window is shown with.
    if (!toolWindow->testAttribute(Qt::WA_Resized)) toolWindow->adjustSize();
    const QRect main = frameGeometry();
    const QSize tool = frameSizeOf(toolWindow);
    const int left = main.left() + (main.width() - tool.width()) / 2;
    const int top = main.top() + (main.height() - tool.height()) / 2;
    toolWindow->move(left, top);
    toolWindow->show();
    toolWindow->raise();
    toolWindow->activateWindow();
}
