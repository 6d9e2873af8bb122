#pragma once
// The “安全保护” tab page: the safety parameter block.
// The main window creates it once and shows it in its tab control; the form's fields and
// handlers belong to the page's own work and are not laid out yet.
#include <QWidget>

#include <memory>

namespace Ui {
class CSafetyPage;
}

class CSafetyPage : public QWidget {
    Q_OBJECT

public:
    explicit CSafetyPage(QWidget* parent = nullptr);
    ~CSafetyPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

private:
    std::unique_ptr<Ui::CSafetyPage> m_ui;
};
