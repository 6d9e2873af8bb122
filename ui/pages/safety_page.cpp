#include "ui/pages/safety_page.h"

#include "ui/common/data_exchange.h"
#include "ui_safety_page.h"

CSafetyPage::CSafetyPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::CSafetyPage>()) {
    m_ui->setupUi(this);
    exchange(false);
}

CSafetyPage::~CSafetyPage() = default;

bool CSafetyPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    return dx.ok();
}
