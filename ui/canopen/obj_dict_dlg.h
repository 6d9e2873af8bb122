#pragma once
// The “访问对象字典” tool window: expedited SDO uploads and downloads of any object through the
// driver's tunnel, as actions of the driver session. It shows the SDO frame it sent, the one it
// got back and what that reply says; an abort is such a reading, not a failure.
// The main window creates it once, hidden, and shows it centred over itself by its menu command;
// closing only hides it, so what it shows survives until it is opened again.
// Enter in a field ends its edit and presses no button: only a button sends anything.
#include "driver/sdo.h"
#include "ui/common/focus_leave.h"
#include "ui/session/driver_session.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class CObjDictDlg;
}

class CObjDictDlg : public QDialog {
    Q_OBJECT

public:
    explicit CObjDictDlg(ui::DriverSession& session, QWidget* parent = nullptr);
    ~CObjDictDlg() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true).
    bool exchange(bool collect);

public slots:
    void OnOperate();
    void OnCommandChanged();
    void OnDecimalEdited();  // decimal to hexadecimal
    void OnDataEdited();     // hexadecimal to decimal
    void OnSubindexEdited();
    void OnIndexEdited();

private:
    void connectHandlers();
    void enableDataFields();
    void finishPendingEdits();
    std::optional<ui::LineJob> operateJob();
    void showTransfer(ModbusResult result, const SdoBlock& reply);

    ui::DriverSession& m_session;
    std::unique_ptr<Ui::CObjDictDlg> m_ui;
    ui::FocusLeaveHandlers m_focusLeave;  // gone before the dialog hides itself in its destructor

    int m_commandIndex = 0;
    QString m_indexText;
    QString m_subindexText;
    QString m_dataText;
    QString m_decimalText;
    QString m_sentText;
    QString m_replyText;
    QString m_readingText;
    SdoBlock m_reply;
};
