#pragma once
// The “访问对象字典” tool window: expedited SDO uploads and downloads of any object.
// The main window creates it once, hidden, and shows it centred over itself by its menu command;
// closing only hides it, so what it shows survives until it is opened again. Its fields and
// handlers belong to the window's own work and are not laid out yet.
#include <QDialog>

#include <memory>

namespace Ui {
class CObjDictDlg;
}

class CObjDictDlg : public QDialog {
    Q_OBJECT

public:
    explicit CObjDictDlg(QWidget* parent = nullptr);
    ~CObjDictDlg() override;

    bool exchange(bool collect);

private:
    std::unique_ptr<Ui::CObjDictDlg> m_ui;
};
