#pragma once
// The main window: the connection panel, the real-time status with its frame echo, the motor
// controls, the device information, the six parameter pages in a tab control, the menu and the
// two tool windows. The window's transactions run as jobs of its driver session (m_session), so the
// window never waits on the line.
#include "driver/status_format.h"
#include "driver/modbus_master.h"
#include "ui/canopen/comm_param_page.h"
#include "ui/canopen/obj_dict_dlg.h"
#include "ui/main/config_transfer.h"
#include "ui/main/finishing_note.h"
#include "ui/pages/gpio_page.h"
#include "ui/pages/motion_param_page.h"
#include "ui/pages/safety_page.h"
#include "ui/pages/signal_param_page.h"
#include "ui/pages/sys_param_page.h"
#include "ui/session/driver_session.h"
#include "ui/tools/plot_dlg.h"
#include "ui/tools/register_dlg.h"

#include <QDialog>
#include <QIcon>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;

namespace Ui {
class CDemoDlg;
}

class CDemoDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kVersionMajor = 1;
    static constexpr int kVersionMinor = 3;
    static constexpr int kTimerPeriodMs = 100;
    static constexpr std::size_t kAddressBits = 7;
    static constexpr int kLockPwmMax = 999;
    static constexpr int kLockPwmInitial = 255;

    explicit CDemoDlg(QWidget* parent = nullptr);
    ~CDemoDlg() override;

    // The master, its line thread, the slave address, the CANopen objects and the register groups
    // the pages share (the set-point slider follows them); destroyed after every page and tool
    // window, its line thread stopped before any of them goes.
    ui::DriverSession m_session;
    CSysParamPage m_sysParamPage;
    CSignalParamPage m_signalPage;
    CGpioPage m_gpioPage;
    CMotionParamPage m_motionPage;
    CSafetyPage m_safetyPage;
    CRegisterDlg m_registerDlg;
    CCommParamPage m_commPage;
    CObjDictDlg m_objDictDlg;
    CPlotDlg m_plotDlg;

    // Shows the members in the controls (collect false) or reads the controls into them.
    bool exchange(bool collect);
    void enableMotorButtons(bool enable);
    void updateSlaveAddress();
    void updateSliderLabels();
    // The set-point's range -limit..limit for the speed-control mode of the shared system block
    // A; an unchanged range keeps the set-point, a changed one returns it to 0.
    void setSpeedSliderRange();
    // Reads the limit of modes 2 and 3 from the driver again (a failed read leaves the range as
    // it is) and sets the range, as a job of the window. The pages do the same inside their own
    // jobs after a read or configure of the system, signal or motion block.
    void refreshSpeedSliderRange();
    void showPage(int index);

    // "QOVA-TK3示例程序 1.03", the window title and the first line of the About message.
    static std::string versionText();

    // Every way of closing the window ends here: the close box, Esc, "退出(&Q)" and the note
    // shown while a write sequence finishes.
    void done(int result) override;

public slots:
    void OnOpenPort();
    void OnAddressBit();
    void OnTimer();
    void OnAutoUpdate();
    void OnRun();
    void OnStop();
    void OnLock();
    void OnRelease();
    void OnHScroll();
    void OnReadInfo();
    void OnOemInfo();
    void OnTabSelChange(int index);
    void OnLoadConfig();    // "载入配置(&L)"
    void OnExportConfig();  // "导出配置(&E)"
    void OnExit();
    void OnAboutMenu();
    // The About box entry of the window's own context menu, which stands in for the system menu.
    void OnAboutBox();
    void OnRegisterTool();
    void OnObjDictTool();
    void OnPlotTool();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void initDialog();
    void collectControls();
    void fillLineChoices();
    void showPortDevices();
    void connectHandlers();
    void addAboutBoxEntry();
    void addPage(QWidget* page, const QString& title);
    void showCentred(QWidget* toolWindow);
    QSize frameSizeOf(const QWidget* toolWindow) const;
    void echoFrame(const std::vector<std::uint8_t>& frame, QLineEdit* edit);
    void pollRealtimeStatus();
    void showRealtimeStatus(ModbusResult result, const std::vector<std::uint16_t>& status);
    void reportIfFailed(ModbusResult result);
    // Sends one motor command as an action of the window, with the value of its slider (0 without
    // one); a failure is shown in a message box.
    using MotorCommand = std::function<ModbusResult(CModbusMaster&, int address, int value)>;
    void sendMotorCommand(const QSlider* slider, MotorCommand command);
    // The buttons that use the line follow the window's busy state and the motor buttons' own.
    void updateLineButtons();
    void finishClosing();
    QString finishingText() const;

    std::unique_ptr<Ui::CDemoDlg> m_ui;
    std::vector<QWidget*> m_pages;
    QTabWidget* m_tab = nullptr;
    QComboBox* m_baudCombo = nullptr;
    QSlider* m_speedSlider = nullptr;
    QSlider* m_lockPwmSlider = nullptr;
    int m_portIndex = 0;
    int m_baudIndex = 0;
    std::array<int, kAddressBits> m_addressBits{};
    int m_autoUpdate = 0;
    int m_parityIndex = 2;
    QIcon m_hIcon;

    std::array<QCheckBox*, kAddressBits> m_addressBoxes{};
    std::array<QLabel*, driver::kStatusFieldCount> m_statusValues{};
    std::array<QLabel*, driver::kDeviceInfoFieldCount> m_deviceInfoValues{};
    QAction* m_aboutBoxAction = nullptr;
    int m_timerId = 0;
    bool m_motorButtonsEnabled = false;
    // Closing: not asked yet, waiting for a write sequence to end (the note shows it), or done.
    enum class Closing { No, Finishing, Done };
    Closing m_closing = Closing::No;
    int m_closeResult = QDialog::Rejected;
    // Shown while a write sequence ends before the window closes; a child of the window.
    ui::FinishingNote* m_finishingNote = nullptr;
    // "载入配置" and "导出配置"; a child of the window.
    ui::ConfigTransfer* m_configTransfer = nullptr;
};
