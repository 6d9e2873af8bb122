#pragma once
// The “读写寄存器” tool window: one 16-bit, 32-bit or float holding register, read or written raw.
// The main window creates it once, hidden, and shows it centred over itself by its menu command;
// closing only hides it, so what it shows survives until it is opened again. Its fields and
// handlers belong to the window's own work and are not laid out yet.
#include <QDialog>

#include <memory>

namespace Ui {
class CRegisterDlg;
}

class CRegisterDlg : public QDialog {
    Q_OBJECT

public:
    explicit CRegisterDlg(QWidget* parent = nullptr);
    ~CRegisterDlg() override;

    bool exchange(bool collect);

private:
    std::unique_ptr<Ui::CRegisterDlg> m_ui;
};
