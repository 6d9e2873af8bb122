#pragma once
// The “运动参数” tab page: the PID sets, the preset speeds and the motion block.
// The main window creates it once and shows it in its tab control; the form's fields and
// handlers belong to the page's own work and are not laid out yet.
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class CMotionParamPage;
}

class CMotionParamPage : public QWidget {
    Q_OBJECT

public:
    explicit CMotionParamPage(QWidget* parent = nullptr);
    ~CMotionParamPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

    // Maximum feedback frequency of the motion block (its words 4-5). Besides this page,
    // refreshSpeedSliderRange writes it in speed-control mode 2 and takes it as the slider limit.
    std::int32_t m_maxFeedbackFreq = 0;

private:
    std::unique_ptr<Ui::CMotionParamPage> m_ui;
};
