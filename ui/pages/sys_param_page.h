#pragma once
// The “系统参数” tab page: the system parameter blocks A and B.
// The main window creates it once and shows it in its tab control; the form's fields and
// handlers belong to the page's own work and are not laid out yet.
#include <QWidget>

#include <memory>

namespace Ui {
class CSysParamPage;
}

class CSysParamPage : public QWidget {
    Q_OBJECT

public:
    explicit CSysParamPage(QWidget* parent = nullptr);
    ~CSysParamPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

private:
    std::unique_ptr<Ui::CSysParamPage> m_ui;
};
