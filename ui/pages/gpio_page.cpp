#include "ui/pages/gpio_page.h"

#include "ui/common/data_exchange.h"
#include "ui_gpio_page.h"

CGpioPage::CGpioPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::CGpioPage>()) {
    m_ui->setupUi(this);
    exchange(false);
}

CGpioPage::~CGpioPage() = default;

bool CGpioPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    return dx.ok();
}
