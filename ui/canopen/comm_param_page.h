#pragma once
// The “通讯参数” tab page: the communication blocks and the CANopen PDO/SYNC list.
// The main window creates it once and shows it in its tab control; the form's fields and
// handlers belong to the page's own work and are not laid out yet.
#include <QWidget>

#include <memory>

namespace Ui {
class CCommParamPage;
}

class CCommParamPage : public QWidget {
    Q_OBJECT

public:
    explicit CCommParamPage(QWidget* parent = nullptr);
    ~CCommParamPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

private:
    std::unique_ptr<Ui::CCommParamPage> m_ui;
};
