#pragma once
// The “读写寄存器” tool window: one 16-bit, 32-bit or float holding register, read or written raw
// with the Modbus transactions themselves, as actions of the driver session.
// The main window creates it once, hidden, and shows it centred over itself by its menu command;
// closing only hides it, so what it shows survives until it is opened again.
//
// Two rows: the write row sends the hexadecimal value field (the decimal field is an aid to fill
// it, converted by the chosen type when either field is left or the type changes); the read row
// shows what it read in both forms. A 32-bit value occupies two registers, high half first.
// Enter in a field ends its edit and presses no button: only a button sends anything.
#include "modbus/modbus_result.h"
#include "ui/common/focus_leave.h"
#include "ui/session/driver_session.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace Ui {
class CRegisterDlg;
}

class CRegisterDlg : public QDialog {
    Q_OBJECT

public:
    explicit CRegisterDlg(ui::DriverSession& session, QWidget* parent = nullptr);
    ~CRegisterDlg() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true).
    bool exchange(bool collect);

    // What the last write and read used, as parsed.
    std::uint16_t lastWriteAddress() const { return m_writeAddress; }
    std::int32_t lastWriteValue() const { return m_writeValue; }
    std::uint16_t lastReadAddress() const { return m_readAddress; }
    std::int32_t lastReadValue() const { return m_readValue; }

public slots:
    void OnWriteRegister();
    void OnReadRegister();
    void OnWriteValueEdited();    // hexadecimal to decimal
    void OnWriteDecimalEdited();  // decimal to hexadecimal, also when the write type changes
    void OnWriteAddressEdited();
    void OnReadAddressEdited();

private:
    void connectHandlers();
    void finishPendingEdits();
    void reportIfFailed(ModbusResult result);
    std::optional<ui::LineJob> writeJob();
    std::optional<ui::LineJob> readJob();

    ui::DriverSession& m_session;
    std::unique_ptr<Ui::CRegisterDlg> m_ui;
    ui::FocusLeaveHandlers m_focusLeave;  // gone before the dialog hides itself in its destructor

    QString m_writeAddressText;
    QString m_writeValueText;
    QString m_writeDecimalText;
    int m_writeType = 0;
    QString m_readAddressText;
    QString m_readValueText;
    QString m_readDecimalText;
    int m_readType = 0;

    std::uint16_t m_writeAddress = 0;
    std::int32_t m_writeValue = 0;
    std::uint16_t m_readAddress = 0;
    std::int32_t m_readValue = 0;
};
