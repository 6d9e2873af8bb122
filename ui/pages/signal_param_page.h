#pragma once
// The “信号参数” tab page: the signal parameter block.
// The main window creates it once and shows it in its tab control; the form's fields and
// handlers belong to the page's own work and are not laid out yet.
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ui {
class CSignalParamPage;
}

class CSignalParamPage : public QWidget {
    Q_OBJECT

public:
    explicit CSignalParamPage(QWidget* parent = nullptr);
    ~CSignalParamPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

    static constexpr std::size_t kImageWords = 24;
    // The page's image of the signal block, the layout readSignalParams fills. Words 4-5 hold the
    // maximum speed, the slider limit of speed-control mode 3 (3000 until the driver is read);
    // the system page stores its block B in words 8-11.
    std::array<std::uint16_t, kImageWords> m_signalImage{};

private:
    std::unique_ptr<Ui::CSignalParamPage> m_ui;
};
