#pragma once
// The “GPIO调试” tab page: the AI pins of GPIO blocks A and B.
// The main window creates it once and shows it in its tab control; the form's fields and
// handlers belong to the page's own work and are not laid out yet.
#include <QWidget>

#include <memory>

namespace Ui {
class CGpioPage;
}

class CGpioPage : public QWidget {
    Q_OBJECT

public:
    explicit CGpioPage(QWidget* parent = nullptr);
    ~CGpioPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

private:
    std::unique_ptr<Ui::CGpioPage> m_ui;
};
